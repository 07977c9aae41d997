// The cases of tests/processor/ProcessorRealtimeSwitchTest.cpp through the built VST3, as a live
// host plays it: a delay, a reverb and a pitch follower switched on by automation in real time come
// in from the first block after the plug-in's work off the audio thread, in the dip a switch lands
// in, while this process's message thread (the host's) is blocked for the whole render; a bounce
// without a new preparation plays the delay from its block; and the tail the host reads follows
// what plays. The plug-in's work off the
// audio thread shows through the VST3 only as the tail it reports (a delay or reverb rings once its
// memory is mapped): the renders wait for that (the pitch follower's render switches a delay on in
// the next block to show it).
#include "host/Vst3Bundle.h"
#include "support/RealtimeSwitchScenarios.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace varn::test;
namespace sw = varn::test::switching;

namespace
{
/** Waits until the instance reports the tail of a delay or reverb, as a host reads it: the
    worker has mapped what the values switched on. The default rig's own ring (its cabinet's
    response) is a few hundredths of a second. */
bool waitForATail(juce::AudioProcessor& instance)
{
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (! (instance.getTailLengthSeconds() > 0.2))
    {
        if (std::chrono::steady_clock::now() > giveUpAt)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

/** Counts the host's notices of a change from the plug-in (a component restart arrives as one). */
struct HostNotices final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override { ++count; }
    std::atomic<int> count { 0 };
};

class Vst3RealtimeSwitch : public Vst3BundleTest
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> instance(bool offline = false) const
    {
        return makeInstance(sw::sampleRate, sw::blockSize, offline);
    }
};
} // namespace

TEST_F(Vst3RealtimeSwitch, ModulesSwitchedOnByAutomationPlayFromTheFirstBlockAfterTheWorkersPass)
{
    auto probe = instance();
    ASSERT_NE(probe, nullptr);
    const auto modules = sw::modulesToSwitch(*probe);
    // The delay switched on one block later shows, through its tail, when the pitch follower's
    // memory is mapped too: the worker maps the memory the newest values need in one pass, in the
    // engine's module order, where the pitch follower comes before the delays and reverbs, and a
    // later switch in a later pass. The marker must have nothing mapped before its switch: a
    // reverb with its mix up has its space mapped ahead, so its tail shows at once, whether or not
    // the pitch follower's pass is done. Both renders wait for the marker's tail, so that it comes
    // in at the same point in each.
    const std::vector<AutomationPoint> marker { { 0, "Delay Mix", 0.3f }, { sw::switchAt + sw::blockSize, "Delay 1 Enabled", 1.0f } };
    for (const auto& module : modules)
    {
        SCOPED_TRACE(module.what);
        const bool showsATail = std::string(module.what) != "pitch follower";
        const auto referenceAutomation = showsATail ? module.settings : sw::joined(module.settings, marker);
        const int waitAfter = showsATail ? sw::switchAt : sw::switchAt + sw::blockSize;
        auto plain = instance();
        ASSERT_NE(plain, nullptr);
        bool markerMapped = true;
        const auto reference = renderWithAutomation(*plain, sw::guitar(), BlockPattern::fixed(sw::blockSize), referenceAutomation,
                                                    [&](int start) {
                                                        if (! showsATail && start == waitAfter + sw::blockSize)
                                                            markerMapped = waitForATail(*plain);
                                                    });
        ASSERT_TRUE(markerMapped) << "the reference reported no tail within a minute";
        // A fresh instance: its memory for the module has never been mapped.
        auto switched = instance();
        ASSERT_NE(switched, nullptr);
        bool workDone = true;
        const auto rendered = sw::renderOnAnAudioThread(*switched, sw::joined(referenceAutomation, module.switches),
                                                        [&](int start) {
                                                            if (start == waitAfter + sw::blockSize)
                                                                workDone = waitForATail(*switched);
                                                        });
        ASSERT_TRUE(workDone) << "the plug-in reported no tail within a minute";
        // The pitch follower's memory was mapped by the block after the wait at the latest, so
        // the dip it comes in at starts there at the latest: it is heard from that dip's silent
        // point on (as the output fades in again from silence, a sample or two dozen later).
        const int fadeLength = static_cast<int>(0.0075 * sw::sampleRate);
        const int heardFrom = showsATail ? waitAfter + sw::blockSize : waitAfter + sw::blockSize + fadeLength;
        sw::expectHeardFromBlock(reference, rendered, sw::switchAt, heardFrom, module.what);
    }
}

TEST_F(Vst3RealtimeSwitch, RealTimeThenOfflineWithoutAPreparePlaysTheDelayFromTheBlockThatCarriesIt)
{
    auto probe = instance();
    ASSERT_NE(probe, nullptr);
    const auto delay = sw::modulesToSwitch(*probe).front();
    auto offline = instance(true);
    ASSERT_NE(offline, nullptr);
    const auto reference = renderWithAutomation(*offline, sw::guitar(), BlockPattern::fixed(sw::blockSize),
                                                sw::joined(delay.settings, delay.switches));

    // The bounce's automation switches the delay on.
    {
        auto realTime = instance();
        ASSERT_NE(realTime, nullptr);
        const auto rendered = renderWithAutomation(*realTime, sw::guitar(), BlockPattern::fixed(sw::blockSize),
                                                   sw::joined(delay.settings, delay.switches), [&](int start) {
                                                       if (start == sw::switchAt - sw::blockSize)
                                                           realTime->setNonRealtime(true);
                                                   });
        EXPECT_EQ(firstDifferenceBetween(reference, rendered), static_cast<int>(sw::guitar().size()))
            << "the bounce is not the delay switched on at its block";
    }

    // The delay was switched on while the host played in real time: the bounce switches it on
    // from its first block (the dry signal fades from its first sample, into the dip the delay
    // comes in at).
    auto dryInstance = instance();
    ASSERT_NE(dryInstance, nullptr);
    const auto dry = renderWithAutomation(*dryInstance, sw::guitar(), BlockPattern::fixed(sw::blockSize), delay.settings);
    auto realTime = instance();
    ASSERT_NE(realTime, nullptr);
    const int bounceAt = sw::switchAt + sw::blockSize;
    const auto rendered = renderWithAutomation(*realTime, sw::guitar(), BlockPattern::fixed(sw::blockSize),
                                               sw::joined(delay.settings, delay.switches), [&](int start) {
                                                   if (start == bounceAt)
                                                       realTime->setNonRealtime(true);
                                               });
    std::vector<std::vector<float>> fromBounce(2), dryFromBounce(2);
    for (size_t ch = 0; ch < 2; ++ch)
    {
        fromBounce[ch].assign(rendered[ch].begin() + bounceAt, rendered[ch].end());
        dryFromBounce[ch].assign(dry[ch].begin() + bounceAt, dry[ch].end());
    }
    EXPECT_EQ(firstDifferenceBetween(dryFromBounce, fromBounce), 0) << "the bounce starts dry";
}

TEST_F(Vst3RealtimeSwitch, TheTailTheHostReadsFollowsAReverbSwitchedOnAndOffWithoutANotice)
{
    // A VST3 host hears of a tail only through a restart of the plug-in, which would cut every
    // echo: the tail is answered whenever the host asks, and nothing is posted for it.
    auto plugin = instance();
    ASSERT_NE(plugin, nullptr);
    const double dry = plugin->getTailLengthSeconds();
    EXPECT_GT(dry, 0.0) << "the default rig's cabinet rings";
    EXPECT_LT(dry, 0.2);
    HostNotices notices;
    plugin->addListener(&notices);

    juce::AudioBuffer<float> buffer(2, sw::blockSize);
    juce::MidiBuffer midi;
    const auto playUntilTail = [&](auto&& reached) {
        // The values reach the plug-in with a block; its worker maps what they switch on.
        const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (! reached(plugin->getTailLengthSeconds()) && std::chrono::steady_clock::now() < giveUpAt)
        {
            buffer.clear();
            plugin->processBlock(buffer, midi);
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        }
        return reached(plugin->getTailLengthSeconds());
    };

    findParameterNamed(*plugin, "Reverb Mix")->setValueNotifyingHost(0.5f);
    findParameterNamed(*plugin, "Reverb Size")->setValueNotifyingHost(1.0f);
    findParameterNamed(*plugin, "Reverb 1 Enabled")->setValueNotifyingHost(1.0f);
    EXPECT_TRUE(playUntilTail([](double tail) { return tail > 3.0; })) << "the reverb switched on does not ring";

    findParameterNamed(*plugin, "Reverb 1 Enabled")->setValueNotifyingHost(0.0f);
    EXPECT_TRUE(playUntilTail([dry](double tail) { return tail == dry; })) << "the reverb switched off still rings";
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(notices.count.load(), 0) << "the host was notified of a tail change";
    plugin->removeListener(&notices);
}
