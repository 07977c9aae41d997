/*
 * Checks that audio processing makes no heap allocation when nearly the whole rig is switched on.
 * busyRig supplies the configuration both tests start from. One test runs whole-engine blocks
 * while a second thread keeps calling configure on the same engine; the other drives the fixed
 * nodes one by one, outside the engine's own routing. In both, buffers and input are prepared
 * before the counter starts, so the count covers the process call.
 */
#include "AllocationCounter.h"
#include "processor/AmpEngineTestRig.h"
#include "processor/ModulationDestinations.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace ampengine_test;

namespace
{
ParameterSnapshot busyRig()
{
    // Fields not set here keep the ParameterSnapshot defaults. Modulation destinations are looked
    // up by name, so the slots don't depend on the order of the destination table.
    ParameterSnapshot s;
    s.gateEnabled = s.pitchEnabled = s.compEnabled = s.wahEnabled = s.boostEnabled = true;
    s.fuzzEnabled = s.driveEnabled = s.chorusEnabled = s.phaserEnabled = s.flangerEnabled = true;
    s.tremoloEnabled = s.delayEnabled = s.reverbEnabled = s.delay2Enabled = s.reverb2Enabled = true;
    s.postEqEnabled = s.stereoEnabled = s.subOctaveEnabled = s.formantEnabled = s.microPitchEnabled = true;
    s.tamerHighEnabled = s.synthEnabled = s.widenerEnabled = true;
    s.delay2Mix = s.reverb2Mix = 0.3f;
    s.postEq250Hz = -4.0f;
    s.postEq4kHz = 5.0f;
    s.widthSpread = 0.7f;
    s.widthHaas = 0.4f;
    s.msBalance = -0.2f;
    s.msSideAir = 0.3f;
    s.tamerDepth = 0.5f;
    s.cabType = 5;
    s.oversampleFactor = 8;
    s.delaySync = s.tremoloSync = true;
    // LFO 1 moves the preamp gain, the delay mix and the post stages on every block.
    s.modSlots[0] = ModulationSlot { 1, varn::getModulationDestinationIndex("preampGain"), 0.5f };
    s.modSlots[1] = ModulationSlot { 1, varn::getModulationDestinationIndex("delayMix"), 0.3f };
    // The suite's shelf and the EQ's bands are redesigned on the audio thread as these move.
    s.modSlots[2] = ModulationSlot { 1, varn::getModulationDestinationIndex("msSideAir"), 0.4f };
    s.modSlots[3] = ModulationSlot { 1, varn::getModulationDestinationIndex("widthSpread"), 0.2f };
    s.modSlots[4] = ModulationSlot { 1, varn::getModulationDestinationIndex("postEq1kHz"), 0.5f };
    s.modLfo1Rate = 5.0f;
    return s;
}
} // namespace

TEST(AmpEngineRealtime, BlocksAllocateNothingWhileAnotherThreadConfigures)
{
    for (const double sampleRate : { 44100.0, 48000.0 })
    {
        auto engine = makeEngine(sampleRate, 512, busyRig());
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer(2, 512);

        std::atomic<bool> stop { false };
        std::thread mover([&] {
            auto s = busyRig();
            // The different moduli make the ramps jump back at different steps: at step 400
            // preampGain falls from 0.699 to 0.3 while driveGain is still climbing through 0.6.
            for (int step = 0; ! stop; ++step)
            {
                s.preampGain = 0.3f + 0.001f * static_cast<float>(step % 400);
                s.masterPan = 0.5f * std::sin(0.01f * static_cast<float>(step));
                s.driveGain = 0.2f + 0.001f * static_cast<float>(step % 500);
                s.delayTime = 200.0f + static_cast<float>(step % 300);
                s.tremoloRate = 2.0f + 0.01f * static_cast<float>(step % 100);
                engine->configure(s, 100.0f + static_cast<float>(step % 40));
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });

        long long allocations = 0;
        // Blocks run unpaced against a mover that sleeps 2 ms per step, so how many configurations
        // land among them depends on the machine.
        for (int block = 0; block < 1000; ++block)
        {
            fillSine(buffer, 196.0f, sampleRate, 0.3f, block * 512);
            const varn::test::ScopedAllocationCounter counter;
            // The last argument is nonzero on every hundredth block only: block 0 passes 90, block
            // 100 passes 92 (100 % 7 is 2), and the blocks between pass 0.
            engine->process(buffer, midi, true, block * 0.02, block % 100 == 0 ? 90.0f + block % 7 : 0.0f);
            allocations += counter.getCount();
        }
        stop = true;
        // The mover uses stop and engine by reference, so it must be joined before this iteration
        // destroys them.
        mover.join();
        EXPECT_EQ(allocations, 0) << sampleRate;
    }
}

TEST(AmpEngineRealtime, EveryFixedNodeProcessesWithoutAllocating)
{
    auto engine = makeEngine(48000.0, 512, busyRig());
    juce::MidiBuffer midi;
    for (const auto& [id, node] : engine->getFixedNodes())
    {
        // Clears whatever bypass state the configuration left, so that the count covers the node
        // at work.
        node->setBypassed(false);
        long long allocations = 0;
        for (int block = 0; block < 20; ++block)
        {
            // Inputs are cleared for each block and only input 0 is refilled. The sine's phase
            // runs on across blocks: block 2 starts at sample 1024.
            node->clearInputs();
            auto* input = node->getInputBuffer(0);
            for (int ch = 0; ch < input->getNumChannels(); ++ch)
                for (int i = 0; i < 512; ++i)
                    input->setSample(ch, i, 0.3f * std::sin(0.03f * static_cast<float>(block * 512 + i)));
            const varn::test::ScopedAllocationCounter counter;
            node->process(512, midi, 120.0f, 0.0);
            allocations += counter.getCount();
        }
        EXPECT_EQ(allocations, 0) << id;
    }
}
