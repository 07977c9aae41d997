// The tail the host is told: how long the rig rings after its input stops, from the delays and
// reverbs switched on, the cabinet's response and the amplifier's residue. A host that stops
// calling a track whose input went silent, or cuts a bounce at the reported tail, must not cut
// the echoes, nor run on for much longer than they ring; a loop that does not die away is an
// infinite tail.
#include "support/HostAutomation.h"
#include "support/PluckedGuitarSignal.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

using namespace varn::test;

namespace
{
constexpr double tailRate = 48000.0;
constexpr int tailBlock = 512;
const float minus90dB = std::pow(10.0f, -90.0f / 20.0f);

struct TailSetting
{
    const char* id;
    float value;
};

/** Seconds from the end of one second of guitar to the last output sample above -90 dBFS,
    rendered offline through the processor's rig (at most `longest` seconds after the input). The
    guitar peaks at -6 dBFS; `inputGain` 2 plays it at full scale. */
double measuredDecay(KordoAudioProcessor& processor, double longest, float inputGain = 1.0f)
{
    auto input = PluckedGuitarSignal::make(tailRate, 1.0);
    for (auto& x : input)
        x *= inputGain;
    const int inputLength = static_cast<int>(input.size());
    const int total = inputLength + static_cast<int>(longest * tailRate);
    juce::AudioBuffer<float> buffer(2, tailBlock);
    juce::MidiBuffer midi;
    int lastLoud = inputLength;
    for (int start = 0; start < total; start += tailBlock)
    {
        buffer.clear();
        for (int i = 0; i < tailBlock && start + i < inputLength; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample(ch, i, input[static_cast<size_t>(start + i)]);
        processor.processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < tailBlock; ++i)
                if (std::abs(buffer.getSample(ch, i)) > minus90dB)
                    lastLoud = std::max(lastLoud, start + i);
    }
    return (lastLoud - inputLength) / tailRate;
}

std::unique_ptr<KordoAudioProcessor> rigWith(const std::vector<TailSetting>& settings)
{
    auto processor = makeProcessor();
    for (const auto& s : settings)
        setParameterValue(*processor, s.id, s.value);
    processor->setNonRealtime(true);
    processor->setRateAndBufferSizeDetails(tailRate, tailBlock);
    processor->prepareToPlay(tailRate, tailBlock);
    return processor;
}
} // namespace

/** Renders the case and checks the tail told against the decay measured to -90 dBFS: never
    shorter, and at most twice as long (or a tenth of a second longer, for a rig that rings
    briefly); a ring that outlasts the 30 s cap is told as infinite, and only a long one is. */
static void expectTailCoversDecay(const char* what, const std::vector<TailSetting>& settings, float inputGain = 1.0f)
{
    SCOPED_TRACE(what);
    auto processor = rigWith(settings);
    const double told = processor->getTailLengthSeconds();
    const double decay = measuredDecay(*processor, std::isfinite(told) ? std::min(35.0, told * 2.5 + 1.0) : 35.0, inputGain);
    std::cout << "[ tail     ] " << what << ": told " << told << " s, rings " << decay << " s to -90 dBFS" << std::endl;
    if (decay >= 30.0)
    {
        EXPECT_EQ(told, std::numeric_limits<double>::infinity()) << "a ring past the cap told as finite";
        return;
    }
    if (! std::isfinite(told))
    {
        EXPECT_GE(decay, 15.0) << "an infinite tail told for a short ring";
        return;
    }
    EXPECT_GE(told, decay);
    EXPECT_LE(told, std::max(2.0 * decay, decay + 0.1));
}

TEST(ProcessorTail, TheDefaultRigAndEveryCabinetPathRingAsTold)
{
    // The cabinet's response and the amplifier's residue ring with nothing else on, played at
    // the guitar's level and at full scale.
    for (const float gain : { 1.0f, 2.0f })
    {
        SCOPED_TRACE("input gain " + std::to_string(gain));
        expectTailCoversDecay("the default rig", {}, gain);
        expectTailCoversDecay("no cabinet", { { "cabType", 0.0f } }, gain);
        expectTailCoversDecay("two microphones", { { "dualMicEnabled", 1.0f } }, gain);
        expectTailCoversDecay("another cabinet", { { "cabType", 12.0f } }, gain);
        expectTailCoversDecay("the acoustic body", { { "targetProfile", 7.0f }, { "profileDepth", 1.0f } }, gain);
    }
}

TEST(ProcessorTail, FollowsEveryValueAtOnceAndNeverAsksTheHostToRestart)
{
    // The tail is worked out whenever the host asks, from the values as they stand and what
    // plays: a reverb switched on rings once its memory is mapped, its size moves the tail at
    // once, and switching it off ends it at once. Nothing is posted for the host (a VST3 host
    // hears of a tail only through a restart of the plug-in, which would cut every echo).
    auto processor = rigWith({});
    const double dry = processor->getTailLengthSeconds();
    EXPECT_GT(dry, 0.0) << "the cabinet rings";
    setParameterValue(*processor, "reverbMix", 0.4f);
    setParameterValue(*processor, "reverbSize", 0.5f);
    setParameterValue(*processor, "reverbEnabled", 1.0f);
    ASSERT_TRUE(processor->engine.waitForWorker());
    const double reverb = processor->getTailLengthSeconds();
    EXPECT_GT(reverb, 0.5);
    setParameterValue(*processor, "reverbSize", 1.0f);
    EXPECT_GT(processor->getTailLengthSeconds(), reverb) << "a larger room did not ring longer";
    setParameterValue(*processor, "reverbEnabled", 0.0f);
    EXPECT_EQ(processor->getTailLengthSeconds(), dry);
    ASSERT_TRUE(processor->engine.waitForWorker());
    EXPECT_FALSE(processor->isUpdatePending()) << "a tail change alone asked the message thread to tell the host";
}

TEST(ProcessorTail, ARingPastTheCapIsInfinite)
{
    // A delay whose feedback barely lets it die away is still at -59 dBFS after 40 s.
    expectTailCoversDecay("a delay at feedback 0.95", { { "delayEnabled", 1.0f }, { "delayMix", 0.5f },
                                                         { "delayTime", 500.0f }, { "delayFeedback", 0.95f } });
}

TEST(ProcessorTail, TheTailToldCoversTheMeasuredDecayAndAtMostTwiceIt)
{
    // The default rig with a long delay, a large reverb, and both.
    const std::vector<TailSetting> longDelay { { "delayEnabled", 1.0f }, { "delayMix", 0.5f }, { "delayTime", 900.0f },
                                               { "delayFeedback", 0.7f } };
    const std::vector<TailSetting> largeReverb { { "reverbEnabled", 1.0f }, { "reverbMix", 0.5f }, { "reverbSize", 1.0f },
                                                 { "reverbType", 1.0f } };
    auto both = longDelay;
    both.insert(both.end(), largeReverb.begin(), largeReverb.end());
    expectTailCoversDecay("a long delay", longDelay);
    expectTailCoversDecay("a large reverb", largeReverb);
    expectTailCoversDecay("both", both);
}

TEST(ProcessorTail, EveryDelayCharacterAndReverbSpaceAtItsExtremes)
{
    const char* const characters[] = { "Digital", "Analog", "Tape", "Ping-Pong", "Crystal", "Reverse", "Lo-Fi", "Multi-Tap" };
    for (int type = 0; type < 8; ++type)
        for (const float feedback : { 0.0f, 0.4f, 0.8f })
        {
            const auto what = juce::String(characters[type]) + " delay, feedback " + juce::String(feedback);
            expectTailCoversDecay(what.toRawUTF8(), { { "delayEnabled", 1.0f }, { "delayMix", 0.5f }, { "delayTime", 300.0f },
                                                      { "delayFeedback", feedback }, { "delayType", static_cast<float>(type) } });
        }
    const char* const spaces[] = { "Spring", "Plate", "Room", "Hall", "Crystal", "Cloud", "Non-Linear" };
    for (int type = 0; type < 7; ++type)
        for (const float size : { 0.0f, 0.5f, 1.0f })
        {
            const auto what = juce::String(spaces[type]) + " reverb, size " + juce::String(size);
            expectTailCoversDecay(what.toRawUTF8(), { { "reverbEnabled", 1.0f }, { "reverbMix", 0.5f }, { "reverbSize", size },
                                                      { "reverbType", static_cast<float>(type) } });
        }
}
