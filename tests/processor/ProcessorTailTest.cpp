// The tail the host is told: how long the rig rings after its input stops, from the delays and
// reverbs switched on. A host that stops calling a track whose input went silent, or cuts a bounce
// at the reported tail, must not cut the echoes, nor run on for much longer than they ring.
#include "support/HostAutomation.h"
#include "support/PluckedGuitarSignal.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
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
    rendered offline through the processor's rig (at most `longest` seconds after the input). */
double measuredDecay(KordoAudioProcessor& processor, double longest)
{
    const auto input = PluckedGuitarSignal::make(tailRate, 1.0);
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

TEST(ProcessorTail, NoneWhileNoDelayOrReverbIsOn)
{
    auto processor = rigWith({});
    EXPECT_EQ(processor->getTailLengthSeconds(), 0.0);
    // Switched on and off again: the host hears of each change.
    setParameterValue(*processor, "reverbMix", 0.4f);
    setParameterValue(*processor, "reverbEnabled", 1.0f);
    ASSERT_TRUE(processor->engine.waitForWorker());
    EXPECT_GT(processor->getTailLengthSeconds(), 0.5);
    EXPECT_TRUE(processor->isUpdatePending()) << "the message thread was not asked to tell the host";
    setParameterValue(*processor, "reverbEnabled", 0.0f);
    ASSERT_TRUE(processor->engine.waitForWorker());
    EXPECT_EQ(processor->getTailLengthSeconds(), 0.0);
}

/** Renders the case and checks the tail told against the decay measured to -90 dBFS: never
    shorter, at most twice as long. A loop that rings past the 30 s the host is told at most is
    only held to the second half. */
static void expectTailCoversDecay(const char* what, const std::vector<TailSetting>& settings)
{
    SCOPED_TRACE(what);
    auto processor = rigWith(settings);
    const double told = processor->getTailLengthSeconds();
    const double decay = measuredDecay(*processor, std::min(35.0, told * 2.5 + 1.0));
    std::cout << "[ tail     ] " << what << ": told " << told << " s, rings " << decay << " s to -90 dBFS" << std::endl;
    if (told < 30.0)
    {
        EXPECT_GE(told, decay);
    }
    EXPECT_LE(told, 2.0 * decay);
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
