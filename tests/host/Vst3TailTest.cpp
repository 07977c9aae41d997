// The tail a VST3 host reads, and what it is asked for: the built VST3 answers with the current
// ring whenever the host asks (after activation, as hosts do), never shorter than the rig rings
// to -90 dBFS nor longer by more than half, and infinite for a ring that outlasts 30 s; and automation that moves delay times
// and reverb sizes and switches them on and off never asks the host to restart the plug-in while
// the latency stays (a restart deactivates and prepares it again, which cuts every echo). A
// latency change does restart it, which shows the count below sees restarts.
#include "host/Vst3Bundle.h"
#include "support/HostAutomation.h"
#include "support/PluckedGuitarSignal.h"
#include "support/ProcessorTestSupport.h"
#include "support/RingAfterGuitar.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

// Named, so that its helpers meet no other file's in a unity batch.
namespace vst3_tail_test
{
namespace
{
using varn::test::AutomationPoint;
using varn::test::BlockPattern;
using varn::test::findParameterNamed;
using varn::test::stateWithSettings;

constexpr double rate = 48000.0;
constexpr int hostBlock = 256;

/** The host's component handler as JUCE's VST3 hosting passes it on: each restart of the
    component reaches the instance's listeners as a change of program and parameter info. */
struct RestartCount final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.programChanged && details.parameterInfoChanged)
            ++restarts;
    }
    std::atomic<int> restarts { 0 };
};

void pumpMessages(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

class Vst3Tail : public varn::test::Vst3BundleTest
{
};
} // namespace

TEST_F(Vst3Tail, TheTailReadAfterActivationCoversTheRingAndIsInfinitePastTheCap)
{
    // Told at least as long as the rig rings and at most half again as long (or a tenth of a
    // second longer, for a rig that rings briefly) where the ring ends before the 30 s cap, the
    // largest Hall and Cloud Pad, which ring for most of it, included; infinite past the cap.
    struct Case
    {
        const char* what;
        juce::MemoryBlock rig;
        bool outlastsTheCap;
    };
    const auto reverb = [](float type, float size) {
        return stateWithSettings({ { "reverbEnabled", 1.0f }, { "reverbMix", 0.5f }, { "reverbType", type }, { "reverbSize", size } });
    };
    const Case cases[] = {
        { "the default rig", stateWithSettings({}), false },
        { "a large hall", reverb(3.0f, 0.6f), false },
        { "the largest hall", reverb(3.0f, 1.0f), false },
        { "the largest cloud pad", reverb(5.0f, 1.0f), false },
        { "a delay at feedback 0.95",
          stateWithSettings({ { "delayEnabled", 1.0f }, { "delayMix", 0.5f }, { "delayTime", 500.0f }, { "delayFeedback", 0.95f } }),
          true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto instance = makeInstance(rate, hostBlock, true, &c.rig);
        ASSERT_NE(instance, nullptr);
        const double told = instance->getTailLengthSeconds();
        const double ring = varn::test::ringAfterGuitar(*instance, rate, hostBlock,
                                                        c.outlastsTheCap || ! std::isfinite(told) ? 31.0 : std::min(31.0, 2.0 * told + 1.0));
        std::cout << "[ tail     ] " << c.what << ": the host reads " << told << " s, the rig rings " << ring << " s" << std::endl;
        if (c.outlastsTheCap)
        {
            EXPECT_GE(ring, 30.0) << "the case rings shorter than it should";
            EXPECT_EQ(told, std::numeric_limits<double>::infinity());
        }
        else
        {
            EXPECT_GT(ring, 0.0);
            EXPECT_LT(ring, 30.0) << "the case rings longer than it should";
            EXPECT_GE(told, ring);
            EXPECT_LE(told, std::max(1.5 * ring, ring + 0.1)) << "an infinite tail, or one far longer than the ring";
        }
    }
}

TEST_F(Vst3Tail, AutomationOfDelaysAndReverbsNeverRestartsThePluginWhileTheLatencyStays)
{
    auto instance = makeInstance(rate, hostBlock);
    ASSERT_NE(instance, nullptr);
    RestartCount count;
    instance->addListener(&count);
    const int latency = instance->getLatencySamples();

    // Four seconds: delay times and reverb sizes ramp every 50 ms, the delays and reverbs switch
    // on and off every half second, as a player's automation lanes do.
    std::vector<AutomationPoint> lanes { { 0, "Delay Mix", 0.4f }, { 0, "Reverb Mix", 0.4f },
                                         { 0, "Delay Feedback", 0.6f }, { 0, "Reverb 2 Mix", 0.3f } };
    const int length = static_cast<int>(4.0 * rate);
    for (int at = 0, step = 0; at < length; at += 2400, ++step)
    {
        const float ramp = static_cast<float>(at) / static_cast<float>(length);
        lanes.push_back({ at, "Delay Time (ms)", 0.05f + 0.9f * ramp });
        lanes.push_back({ at, "Delay 2 Time (ms)", 0.95f - 0.9f * ramp });
        lanes.push_back({ at, "Reverb Size", ramp });
        lanes.push_back({ at, "Reverb 2 Size", 1.0f - ramp });
        if (step % 10 == 0)
        {
            const float on = (step / 10) % 2 == 0 ? 1.0f : 0.0f;
            lanes.push_back({ at, "Delay 1 Enabled", on });
            lanes.push_back({ at, "Reverb 1 Enabled", 1.0f - on });
            lanes.push_back({ at, "Delay 2 Enabled", on });
            lanes.push_back({ at, "Reverb 2 Enabled", on });
        }
    }
    for (const auto& point : lanes)
        ASSERT_NE(findParameterNamed(*instance, point.name), nullptr) << point.name;
    const auto guitar = varn::test::PluckedGuitarSignal::make(rate, length / rate);
    int blocks = 0;
    varn::test::renderWithAutomation(*instance, guitar, BlockPattern::fixed(hostBlock), lanes, [&](int) {
        // The host's message thread runs between blocks: what the plug-in posts for it arrives.
        if (++blocks % 8 == 0)
            pumpMessages(1);
    });
    pumpMessages(200);
    EXPECT_EQ(instance->getLatencySamples(), latency);
    EXPECT_EQ(count.restarts.load(), 0) << "the plug-in asked the host to restart it while its latency stayed";

    // A latency that moves does restart it.
    findParameterNamed(*instance, "Oversampling")->setValueNotifyingHost(0.0f);
    juce::AudioBuffer<float> buffer(2, hostBlock);
    juce::MidiBuffer midi;
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (count.restarts.load() == 0 && std::chrono::steady_clock::now() < giveUpAt)
    {
        buffer.clear();
        instance->processBlock(buffer, midi);
        pumpMessages(5);
    }
    EXPECT_GT(count.restarts.load(), 0) << "a new latency restarted nothing";
    EXPECT_NE(instance->getLatencySamples(), latency);
    instance->removeListener(&count);
}
} // namespace vst3_tail_test
