// The tail a VST3 host reads, and what it is asked for: the built VST3 answers with the current
// ring whenever the host asks (after activation, as hosts do), never shorter than the rig rings
// to -90 dBFS and infinite for a ring that outlasts 30 s; and automation that moves delay times
// and reverb sizes and switches them on and off never asks the host to restart the plug-in while
// the latency stays (a restart deactivates and prepares it again, which cuts every echo). A
// latency change does restart it, which shows the count below sees restarts.
#include "host/Vst3Bundle.h"
#include "support/HostAutomation.h"
#include "support/PluckedGuitarSignal.h"
#include "support/ProcessorTestSupport.h"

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

/** Seconds from the end of a second of guitar to the last output sample above -90 dBFS, at most
    `longest`. */
double ringAfterGuitar(juce::AudioProcessor& instance, double longest)
{
    const auto guitar = varn::test::PluckedGuitarSignal::make(rate, 1.0);
    const auto length = static_cast<long long>(guitar.size());
    const float minus90dB = std::pow(10.0f, -90.0f / 20.0f);
    juce::AudioBuffer<float> buffer(2, hostBlock);
    juce::MidiBuffer midi;
    long long lastLoud = length;
    for (long long start = 0; start < length + static_cast<long long>(longest * rate); start += hostBlock)
    {
        buffer.clear();
        for (int i = 0; i < hostBlock && start + i < length; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample(ch, i, guitar[static_cast<size_t>(start + i)]);
        instance.processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < hostBlock; ++i)
                if (std::abs(buffer.getSample(ch, i)) > minus90dB)
                    lastLoud = std::max(lastLoud, start + i);
    }
    return static_cast<double>(lastLoud - length) / rate;
}

class Vst3Tail : public varn::test::Vst3BundleTest
{
};
} // namespace

TEST_F(Vst3Tail, TheTailReadAfterActivationCoversTheRingAndIsInfinitePastTheCap)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock rig;
        bool outlastsTheCap;
    };
    const Case cases[] = {
        { "the default rig", stateWithSettings({}), false },
        { "a large hall",
          stateWithSettings({ { "reverbEnabled", 1.0f }, { "reverbMix", 0.5f }, { "reverbType", 3.0f }, { "reverbSize", 0.6f } }),
          false },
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
        const double ring = ringAfterGuitar(*instance, c.outlastsTheCap ? 31.0 : std::min(31.0, 2.0 * told + 1.0));
        std::cout << "[ tail     ] " << c.what << ": the host reads " << told << " s, the rig rings " << ring << " s" << std::endl;
        if (c.outlastsTheCap)
        {
            EXPECT_GE(ring, 30.0) << "the case rings shorter than it should";
            EXPECT_EQ(told, std::numeric_limits<double>::infinity());
        }
        else
        {
            EXPECT_GT(ring, 0.0);
            EXPECT_GE(told, ring);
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
