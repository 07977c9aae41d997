// A delay, a reverb or a pitch follower switched on by host automation in real time comes in from
// the first block after the engine's worker has mapped its memory, in the dip every switch lands
// in: the value wakes the worker from the audio thread, with the message thread blocked for the
// whole render, and no block maps memory itself. A reverb set up while off (its mix up) has its
// space mapped before the switch and comes in from the block that carries it, the worker held
// back. And a host that switches to offline rendering without preparing again plays a change from
// the block that carries it, also one taken while it played in real time.
// tests/host/Vst3RealtimeSwitchTest.cpp runs the same through the built VST3; how long a listener
// waits for the worker is bench/RealtimeSwitchBench.cpp's.
#include "support/ProcessorTestSupport.h"
#include "support/RealtimeSwitchScenarios.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace varn::test;
namespace sw = varn::test::switching;

namespace
{
std::unique_ptr<KordoAudioProcessor> realTimeInstance()
{
    return preparedProcessor(sw::sampleRate, sw::blockSize, false);
}
} // namespace

TEST(ProcessorRealtimeSwitch, ModulesSwitchedOnByAutomationPlayFromTheFirstBlockAfterTheWorkersPass)
{
    // The worker's pass is held back from the block before the switch on (the worker's earlier
    // work done first), for a few blocks past it: those play as before, and the first block after
    // the pass plays the module, whenever the pass comes; a module whose memory its settings had
    // mapped plays from the switch on.
    constexpr int heldBlocks = 4;
    auto probe = realTimeInstance();
    for (const auto& module : sw::modulesToSwitch(*probe))
    {
        SCOPED_TRACE(module.what);
        auto plain = realTimeInstance();
        const auto reference = renderWithAutomation(*plain, sw::guitar(), BlockPattern::fixed(sw::blockSize), module.settings);
        // A fresh instance: its memory for the module has never been mapped.
        auto instance = realTimeInstance();
        auto& engine = instance->engine;
        std::unique_lock<std::mutex> workerHeld;
        std::uint64_t wakesBeforeTheSwitch = 0, wakesWithTheSwitch = 0;
        bool servedInTime = true;
        const int passAt = sw::switchAt + heldBlocks * sw::blockSize;
        const auto rendered = sw::renderOnAnAudioThread(*instance, sw::joined(module.settings, module.switches), [&](int start) {
            if (start == sw::switchAt - sw::blockSize)
            {
                servedInTime = engine.waitForWorker(60000);
                workerHeld = engine.pauseWorker();
                wakesBeforeTheSwitch = engine.getWorkerWakeCount();
            }
            if (start == sw::switchAt)
                wakesWithTheSwitch = engine.getWorkerWakeCount();
            if (start == passAt)
            {
                workerHeld.unlock();
                servedInTime = engine.waitForWorker(60000) && servedInTime;
            }
        });
        ASSERT_TRUE(servedInTime) << "the worker's pass did not end within a minute";
        EXPECT_GT(wakesWithTheSwitch, wakesBeforeTheSwitch) << "the value switching it on did not wake the worker";
        if (module.readyBeforeTheSwitch)
            sw::expectHeardFromBlock(reference, rendered, sw::switchAt, sw::switchAt, module.what);
        else
            sw::expectHeardFromBlock(reference, rendered, passAt, passAt, module.what);
        EXPECT_EQ(engine.getBlockStructuralChangeCount(), 0) << "a block in real time mapped memory";
    }
}

TEST(ProcessorRealtimeSwitch, RealTimeThenOfflineWithoutAPreparePlaysTheDelayFromTheBlockThatCarriesIt)
{
    // The bounce's automation switches the delay on: the same, to the bit, as a bounce offline
    // from the start.
    auto probe = realTimeInstance();
    const auto delay = sw::modulesToSwitch(*probe).front();
    auto offline = preparedProcessor(sw::sampleRate, sw::blockSize, true);
    const auto reference = renderWithAutomation(*offline, sw::guitar(), BlockPattern::fixed(sw::blockSize),
                                                sw::joined(delay.settings, delay.switches));
    auto instance = realTimeInstance();
    const auto rendered = renderWithAutomation(*instance, sw::guitar(), BlockPattern::fixed(sw::blockSize),
                                               sw::joined(delay.settings, delay.switches), [&](int start) {
                                                   if (start == sw::switchAt - sw::blockSize)
                                                       instance->setNonRealtime(true); // no prepare follows
                                               });
    EXPECT_EQ(firstDifferenceBetween(reference, rendered), static_cast<int>(sw::guitar().size()))
        << "the bounce is not the delay switched on at its block";
}

TEST(ProcessorRealtimeSwitch, AChangeTakenInRealTimePlaysFromTheBouncesFirstBlock)
{
    // The host switched the delay on while it played in real time, then bounces without preparing
    // again, before the worker may have had its turn: whatever the worker did by then, the bounce
    // switches the delay on from its first block, in the dip a switch lands in: the dry signal
    // fades from the bounce's first sample, and the delay plays from the dip's silent point, a
    // fade's length in.
    auto probe = realTimeInstance();
    const auto delay = sw::modulesToSwitch(*probe).front();
    auto dry = realTimeInstance();
    const auto reference = renderWithAutomation(*dry, sw::guitar(), BlockPattern::fixed(sw::blockSize), delay.settings);
    for (const int takenBefore : { 1, 8 })
    {
        SCOPED_TRACE("taken " + std::to_string(takenBefore) + " real-time blocks before the bounce");
        auto instance = realTimeInstance();
        auto* delayNode = instance->engine.getFixedNodes().at("delay");
        bool playingAfterTheDip = false;
        const int bounceAt = sw::switchAt + takenBefore * sw::blockSize;
        // The first block start after the block holding the dip's silent point.
        const int fadeLength = static_cast<int>(0.0075 * sw::sampleRate);
        const int afterTheDip = bounceAt + (fadeLength / sw::blockSize + 1) * sw::blockSize;
        const auto rendered = renderWithAutomation(*instance, sw::guitar(), BlockPattern::fixed(sw::blockSize),
                                                   sw::joined(delay.settings, delay.switches), [&](int start) {
                                                       if (start == bounceAt)
                                                           instance->setNonRealtime(true);
                                                       if (start == afterTheDip)
                                                           playingAfterTheDip = ! delayNode->isBypassed();
                                                   });
        EXPECT_TRUE(playingAfterTheDip) << "the bounce left the delay bypassed past its first dip";
        std::vector<std::vector<float>> fromBounce(2), dryFromBounce(2);
        for (size_t ch = 0; ch < 2; ++ch)
        {
            fromBounce[ch].assign(rendered[ch].begin() + bounceAt, rendered[ch].end());
            dryFromBounce[ch].assign(reference[ch].begin() + bounceAt, reference[ch].end());
        }
        EXPECT_EQ(firstDifferenceBetween(dryFromBounce, fromBounce), 0) << "the bounce starts dry";
    }
}
