// No routing and no setting can make the plug-in hurt anyone's ears: feedback loops patched on the
// routing page settle instead of growing, and the output never goes beyond +6 dBFS, with the
// limiter node switched off or left out of the routing.
#include "engine/DefaultSignalChain.h"
#include "support/GuitarRender.h"
#include "support/PluckedGuitarSignal.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace varn::test;

namespace output_safety
{
constexpr double rate = 48000.0;

float decibels(float level)
{
    return 20.0f * std::log10(std::max(level, 1.0e-9f));
}

/** Peak and RMS of both channels over each whole second of a render. */
struct Seconds
{
    std::vector<float> peakDb, rmsDb;
};

Seconds perSecond(const std::vector<std::vector<float>>& render)
{
    Seconds s;
    const size_t second = static_cast<size_t>(rate);
    for (size_t start = 0; start + second <= render[0].size(); start += second)
    {
        float peak = 0.0f;
        double squares = 0.0;
        for (const auto& channel : render)
            for (size_t i = start; i < start + second; ++i)
            {
                peak = std::max(peak, std::abs(channel[i]));
                squares += static_cast<double>(channel[i]) * channel[i];
            }
        s.peakDb.push_back(decibels(peak));
        s.rmsDb.push_back(decibels(static_cast<float>(std::sqrt(squares / (2.0 * second)))));
    }
    return s;
}

const float ceilingDb = decibels(AmpEngine::outputCeiling);

/** The default chain with the micro-pitch doubler's cable to the first delay replaced. */
juce::String defaultChainWith(const juce::String& extraCables)
{
    juce::String cables;
    const auto& ids = Kordo::Engine::defaultChainNodeIds;
    for (size_t i = 0; i + 1 < ids.size(); ++i)
        if (juce::String(ids[i]) != "micro_pitch")
            cables << "[\"" << ids[i] << "\",0,\"" << ids[i + 1] << "\",0],";
    return "[" + cables + extraCables + "]";
}

TEST(ProcessorOutputSafety, FeedbackLoopsWithTheLimiterOffSettleAtOrBelowSixDecibels)
{
    struct Case
    {
        const char* name;
        const char* utilityNodes;
        juce::String cables;
    };
    const Case cases[] {
        // The delay's output comes back to its own input through a mixer.
        { "delay loop", R"([{"type":"mixer","id":"util_mixer_0000100f"}])",
          defaultChainWith(R"(["micro_pitch",0,"util_mixer_0000100f",0],["util_mixer_0000100f",0,"delay",0],
                              ["delay2",0,"util_mixer_0000100f",1])") },
        // A path that never meets the limiter: master_in, a mixer and a mult feeding the mixer back.
        { "mixer and mult loop", R"([{"type":"mixer","id":"util_mixer_0000100f"},{"type":"mult","id":"util_mult_0000100f"}])",
          R"([["master_in",0,"util_mixer_0000100f",1],["util_mixer_0000100f",0,"util_mult_0000100f",0],
              ["util_mult_0000100f",0,"util_mixer_0000100f",0],["util_mult_0000100f",1,"master_out",0]])" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto processor = makeProcessor();
        setParameterValue(*processor, "masterLimiter", 0.0f);
        processor->apvts.state.setProperty("utility_nodes", c.utilityNodes, nullptr);
        processor->apvts.state.setProperty("signal_graph", c.cables, nullptr);

        const auto seconds = perSecond(renderGuitar(*processor, rate, 128, 10.0));
        ASSERT_EQ(seconds.peakDb.size(), 10u);
        const float loudest = *std::max_element(seconds.peakDb.begin(), seconds.peakDb.end());
        EXPECT_LE(loudest, ceilingDb + 1.0e-3f);
        // Settled: the last second is no louder than the loudest of the seconds before it.
        EXPECT_LE(seconds.rmsDb[9], *std::max_element(seconds.rmsDb.begin() + 1, seconds.rmsDb.begin() + 9) + 1.0f);
        EXPECT_GT(seconds.rmsDb[9], -60.0f) << "the loop still plays";
        std::printf("[ loop ] %s: peak after 2 s %.1f dBFS, after 10 s %.1f dBFS\n", c.name,
                    static_cast<double>(seconds.peakDb[1]), static_cast<double>(seconds.peakDb[9]));
    }
}

TEST(ProcessorOutputSafety, TheOutputNeverPassesSixDecibelsAtAnyBlockSize)
{
    // As hot as the rig goes: a 20 dB boost straight to the output, +12 dB master, no limiter.
    for (const int block : { 1, 7, 128, 512 })
    {
        SCOPED_TRACE(block);
        auto processor = makeProcessor();
        for (const auto& [id, value] : { std::pair<const char*, float> { "masterLimiter", 0.0f }, { "boostEnabled", 1.0f },
                                         { "boostGain", 20.0f }, { "outGain", 12.0f } })
            setParameterValue(*processor, id, value);
        processor->apvts.state.setProperty(
            "signal_graph", R"([["master_in",0,"boost",0],["boost",0,"rig_trim",0],["rig_trim",0,"master_out",0]])", nullptr);

        prepareAndSettle(*processor, rate, 512, 100);
        juce::MidiBuffer midi;

        const auto guitar = PluckedGuitarSignal::make(rate, 0.5);
        float loudest = 0.0f;
        for (size_t start = 0; start + static_cast<size_t>(block) <= guitar.size(); start += static_cast<size_t>(block))
        {
            juce::AudioBuffer<float> piece(2, block);
            for (int ch = 0; ch < 2; ++ch)
                piece.copyFrom(ch, 0, guitar.data() + start, block);
            processor->processBlock(piece, midi);
            for (int ch = 0; ch < 2; ++ch)
                loudest = std::max(loudest, piece.getMagnitude(ch, 0, block));
        }
        EXPECT_LE(loudest, AmpEngine::outputCeiling);
        EXPECT_GT(loudest, 0.9f * AmpEngine::outputCeiling) << "the rig reaches the ceiling";
    }
}
} // namespace output_safety
