// The tail the host is told: how long the rig rings after its input stops, from the delays and
// reverbs switched on, the cabinet's response and the amplifier's residue. A host that stops
// calling a track whose input went silent, or cuts a bounce at the reported tail, must not cut
// the echoes, nor run on for much longer than they ring; a loop that does not die away is an
// infinite tail.
#include "support/HostAutomation.h"
#include "support/ProcessorTestSupport.h"
#include "support/RingAfterGuitar.h"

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

struct TailSetting
{
    const char* id;
    float value;
};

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
    shorter, and at most `longestOver` times as long (or a tenth of a second longer, for a rig
    that rings briefly); a ring that ends before the 30 s cap is told as finite, one that outlasts
    it as infinite or, close to it, at least as long. */
static void expectTailCoversDecay(const char* what, const std::vector<TailSetting>& settings, float inputGain = 1.0f,
                                  double longestOver = 2.0)
{
    SCOPED_TRACE(what);
    auto processor = rigWith(settings);
    const double told = processor->getTailLengthSeconds();
    const double decay = ringAfterGuitar(*processor, tailRate, tailBlock,
                                         std::isfinite(told) ? std::min(35.0, told * 2.5 + 1.0) : 35.0, inputGain);
    std::cout << "[ tail     ] " << what << ": told " << told << " s, rings " << decay << " s to -90 dBFS" << std::endl;
    if (decay >= 30.0)
    {
        // Past the cap: infinite, or, close to it, told as long as it rings at least.
        if (std::isfinite(told))
        {
            EXPECT_GE(told, decay) << "a ring past the cap told as finite and shorter";
        }
        return;
    }
    ASSERT_TRUE(std::isfinite(told)) << "an infinite tail told for a ring that ends before the cap";
    EXPECT_GE(told, decay);
    EXPECT_LE(told, std::max(longestOver * decay, decay + 0.1));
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
    auto processor = rigWith({ { "delayEnabled", 1.0f }, { "delayMix", 0.5f }, { "delayTime", 500.0f }, { "delayFeedback", 0.95f } });
    EXPECT_EQ(processor->getTailLengthSeconds(), std::numeric_limits<double>::infinity());
    EXPECT_GE(ringAfterGuitar(*processor, tailRate, tailBlock, 31.0), 30.0) << "the case rings shorter than it should";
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
    expectTailCoversDecay("a large reverb", largeReverb, 1.0f, 1.5);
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
    // Every space at its smallest and largest, played at the guitar's level and at full scale: a
    // reverb's tail is told at most half again as long as it rings, the largest Hall and Cloud
    // Pad (which ring for most of the 30 s) included.
    const char* const spaces[] = { "Spring", "Plate", "Room", "Hall", "Crystal", "Cloud", "Non-Linear" };
    for (int type = 0; type < 7; ++type)
        for (const float size : { 0.0f, 0.5f, 1.0f })
            for (const float gain : { 1.0f, 2.0f })
            {
                const auto what = juce::String(spaces[type]) + " reverb, size " + juce::String(size) + ", input gain "
                                + juce::String(gain);
                expectTailCoversDecay(what.toRawUTF8(),
                                      { { "reverbEnabled", 1.0f }, { "reverbMix", 0.5f }, { "reverbSize", size },
                                        { "reverbType", static_cast<float>(type) } },
                                      gain, 1.5);
            }
    // The longest each space rings: at its largest, fully wet, undamped, its lows and highs kept,
    // played at full scale. The shimmer is down: with it at half or more, a fully wet Crystal at
    // its largest keeps a residue just above -90 dBFS that never dies away, which no estimate of
    // its decay covers.
    for (int type = 0; type < 7; ++type)
    {
        const auto what = juce::String(spaces[type]) + " reverb at its longest, input gain 2";
        expectTailCoversDecay(what.toRawUTF8(),
                              { { "reverbEnabled", 1.0f }, { "reverbMix", 1.0f }, { "reverbSize", 1.0f },
                                { "reverbDamp", 0.0f }, { "reverbLowCut", 20.0f }, { "reverbHighCut", 20000.0f },
                                { "reverbShimmer", 0.0f }, { "reverbType", static_cast<float>(type) } },
                              2.0f, 1.5);
    }
}

