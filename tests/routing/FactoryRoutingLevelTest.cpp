// The two factory routings split the signal into two parallel branches and mix them back: they
// must come out as loud as the default serial chain, not 6 dB louder.
#include "support/GuitarRender.h"
#include "support/ProcessorTestSupport.h"
#include "engine/SignalGraph.h"
#include "ui/routing/PatchController.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace varn::test;
using Kordo::UI::Backside::PatchController;

namespace factory_level
{
/** Pink noise (Paul Kellet's economy filter over a fixed white sequence) at about -20 dBFS RMS. */
std::vector<float> pinkNoise(int length)
{
    juce::Random random(1234);
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
    std::vector<float> noise(static_cast<size_t>(length));
    for (auto& sample : noise)
    {
        const float white = random.nextFloat() * 2.0f - 1.0f;
        b0 = 0.99765f * b0 + white * 0.0990460f;
        b1 = 0.96300f * b1 + white * 0.2965164f;
        b2 = 0.57000f * b2 + white * 1.0526913f;
        sample = 0.05f * (b0 + b1 + b2 + white * 0.1848f);
    }
    return noise;
}

/** RMS in dB of both output channels over the last three of four seconds of pink noise. */
float pinkNoiseLevel(KordoAudioProcessor& processor)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    prepareAndSettle(processor, rate, block, 100);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;

    const auto noise = pinkNoise(static_cast<int>(4 * rate));
    double squares = 0.0;
    size_t counted = 0;
    for (size_t start = 0; start + block <= noise.size(); start += block)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, noise.data() + start, block);
        processor.processBlock(buffer, midi);
        if (start < static_cast<size_t>(rate))
            continue;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                squares += static_cast<double>(buffer.getSample(ch, i)) * buffer.getSample(ch, i);
        counted += 2 * block;
    }
    return static_cast<float>(10.0 * std::log10(squares / static_cast<double>(counted)));
}

TEST(FactoryRoutingLevel, ParallelRoutingsPlayAsLoudAsTheDefaultChain)
{
    auto reference = makeProcessor();
    const float defaultLevel = pinkNoiseLevel(*reference);
    EXPECT_LT(defaultLevel, -10.0f);
    EXPECT_GT(defaultLevel, -60.0f);

    // Either way of applying them: Replace All, and Only Affected on the default rig, which brings
    // the routing's mult and mixer along. The signal reaches the output through them.
    struct Routing
    {
        const char* name;
        const char* mult;
        const char* mixer;
    };
    for (const auto& [name, mult, mixer] : { Routing { "Parallel Reverbs", "util_mult_reverb", "util_mixer_reverb" },
                                             Routing { "Parallel Delays", "util_mult_delay", "util_mixer_delay" } })
        for (const bool onlyAffected : { false, true })
        {
            SCOPED_TRACE(juce::String(name) + (onlyAffected ? ", only affected" : ", replace all"));
            auto processor = makeProcessor();
            PatchController controller(processor->apvts, processor->presetManager.get());
            ASSERT_TRUE(controller.applyRoutingPreset(name, onlyAffected));
            const float level = pinkNoiseLevel(*processor);
            EXPECT_NEAR(level, defaultLevel, 1.0f);
            for (const auto* id : { mult, mixer })
            {
                auto* node = processor->engine.graph.getNode(id);
                ASSERT_NE(node, nullptr) << id;
                EXPECT_GT(node->getPeakLevel(0), 0.01f) << id << " carries the signal";
            }
            std::printf("[ level ] default %.1f dB, %s (%s) %.1f dB\n", static_cast<double>(defaultLevel), name,
                        onlyAffected ? "only affected" : "replace all", static_cast<double>(level));
        }
}
} // namespace factory_level
