// The real-time guard during the events a player causes while the host plays: a preset-style
// state restore with its fade, a routing rebuild, cabinet and dual-microphone response loads, an
// oversampling change and parameters moving at 100 Hz. Blocks run on an audio thread of their
// own while the message thread causes the event over and over; on the audio thread nothing may
// allocate, free, wait on a lock or take a page fault. How long the worst block takes is measured in bench/.
#include "realtime/AllocationCounter.h"
#include "realtime/PageFaultCounter.h"
#include "support/ProcessorRigs.h"
#include "support/ProcessorTestSupport.h"
#include "tests/dsp/CabinetTestKit.h"

#include "engine/DefaultSignalChain.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace
{
using varn::test::ScopedAllocationCounter;
using varn::test::ScopedLockCounter;

constexpr double eventRate = 48000.0;
constexpr int eventBlock = 128;
// Blocks the audio thread must play after each event before the next one is caused, so that
// every event overlaps real blocks however slowly a loaded or instrumented machine runs them.
constexpr int blocksPerEvent = 11;

struct EventRun
{
    int blocks = 0;
    long long allocations = 0;
    long long frees = 0;
    long long lockWaits = 0;
    long long pageFaults = 0;
    int silentBlocks = 0; // all zero although the input is a steady tone
};

/** Plays a steady tone through the processor on an audio thread while the message thread runs
    event(i) for i = 0 .. repeats - 1, gapMs apart, pumping messages in between. */
EventRun runDuringEvents(KordoAudioProcessor& processor, int repeats, int gapMs, const std::function<void(int)>& event)
{
    processor.setRateAndBufferSizeDetails(eventRate, eventBlock);
    processor.prepareToPlay(eventRate, eventBlock);

    juce::AudioBuffer<float> buffer(2, eventBlock);
    juce::MidiBuffer midi;
    double phase = 0.0;
    auto playOneBlock = [&] {
        for (int i = 0; i < eventBlock; ++i)
        {
            const float v = 0.1f * static_cast<float>(std::sin(phase));
            phase += juce::MathConstants<double>::twoPi * 196.0 / eventRate;
            buffer.setSample(0, i, v);
            buffer.setSample(1, i, v);
        }
        processor.processBlock(buffer, midi);
    };

    // Settle: responses reach their convolvers and the ramps arrive before anything is counted.
    for (int round = 0; round < 4; ++round)
    {
        for (int b = 0; b < 50; ++b)
            playOneBlock();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
    }

    EventRun run;
    std::atomic<bool> done { false };
    std::atomic<int> blocksPlayed { 0 };
    std::thread audio([&] {
        // A thread's first block maps the stack it reaches; every later one must find it mapped.
        playOneBlock();
        ScopedAllocationCounter allocations;
        ScopedLockCounter locks;
        const varn::test::ScopedPageFaultCounter faults;
        while (! done.load())
        {
            playOneBlock();
            ++run.blocks;
            blocksPlayed.fetch_add(1);
            if (buffer.getMagnitude(0, 0, eventBlock) == 0.0f && buffer.getMagnitude(1, 0, eventBlock) == 0.0f)
                ++run.silentBlocks;
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        run.allocations = allocations.getCount();
        run.frees = allocations.getFreeCount();
        run.lockWaits = locks.getCount();
        run.pageFaults = faults.getCount();
    });

    for (int i = 0; i < repeats; ++i)
    {
        const int target = blocksPlayed.load() + blocksPerEvent;
        event(i);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(gapMs);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (blocksPlayed.load() < target && std::chrono::steady_clock::now() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        if (blocksPlayed.load() < target)
        {
            ADD_FAILURE() << "the audio thread played no block for 60 s after event " << i;
            break;
        }
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
    done.store(true);
    audio.join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
    return run;
}

void expectRealtimeSafe(const EventRun& run)
{
    EXPECT_GT(run.blocks, 100); // every caller causes at least 10 events
    EXPECT_EQ(run.allocations, 0) << "allocations on the audio thread";
    EXPECT_EQ(run.frees, 0) << "frees on the audio thread";
    EXPECT_EQ(run.lockWaits, 0) << "lock waits on the audio thread";
    if (varn::test::ScopedPageFaultCounter::countsOnlyTheProgramsPages())
    {
        EXPECT_EQ(run.pageFaults, 0) << "page faults on the audio thread";
    }
}

juce::MemoryBlock stateOf(const std::function<void(KordoAudioProcessor&)>& setUp)
{
    auto source = varn::test::makeProcessor();
    setUp(*source);
    juce::MemoryBlock block;
    source->getStateInformation(block);
    return block;
}

/** A short decaying stereo response, different per seed. */
juce::File writeResponse(const juce::File& file, int seed)
{
    std::vector<std::vector<float>> channels(2, std::vector<float>(2048));
    juce::Random random(seed);
    for (auto& channel : channels)
        for (size_t i = 0; i < channel.size(); ++i)
            channel[i] = (random.nextFloat() * 2.0f - 1.0f) * std::exp(-static_cast<float>(i) / 300.0f);
    return cab_kit::writeWav(file, channels);
}
} // namespace

TEST(ProcessorEventsRealtime, ParametersMovingAt100HzNeitherAllocateNorWaitNorSilenceABlock)
{
    auto processor = varn::test::makeProcessor();
    const char* ids[] = { "preampGain", "masterVol", "driveGain", "outGain", "delayMix", "chorusRate" };
    const auto run = runDuringEvents(*processor, 150, 10, [&](int i) {
        auto* parameter = processor->apvts.getParameter(ids[i % 6]);
        parameter->setValueNotifyingHost(0.3f + 0.4f * static_cast<float>((i / 6) % 2));
    });
    expectRealtimeSafe(run);
    EXPECT_EQ(run.silentBlocks, 0) << "a knob move silenced blocks";
    EXPECT_EQ(processor->engine.getStructuralChangeCount(), 0) << "only values moved: the lock was never needed";
}

TEST(ProcessorEventsRealtime, StateRestoresWithTheirFadeStayRealtimeSafe)
{
    const juce::MemoryBlock states[] = {
        stateOf([](KordoAudioProcessor& p) { varn::test::setParameterValue(p, "preampGain", 0.3f); }),
        stateOf([](KordoAudioProcessor& p) {
            varn::test::setParameterValue(p, "preampGain", 0.8f);
            varn::test::setParameterValue(p, "delayEnabled", 1.0f);
            varn::test::setParameterValue(p, "delayMix", 0.4f);
            varn::test::setParameterValue(p, "reverbEnabled", 1.0f);
            varn::test::setParameterValue(p, "reverbMix", 0.3f);
        }),
    };
    auto processor = varn::test::makeProcessor();
    expectRealtimeSafe(runDuringEvents(*processor, 12, 60, [&](int i) {
        const auto& state = states[i % 2];
        processor->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    }));
}

TEST(ProcessorEventsRealtime, RoutingRebuildsStayRealtimeSafe)
{
    auto processor = varn::test::makeProcessor();
    const juce::String routings[] = { "[[\"master_in\",0,\"master_out\",0]]", Kordo::Engine::makeDefaultSignalGraphJSON() };
    expectRealtimeSafe(runDuringEvents(*processor, 12, 40, [&](int i) {
        processor->apvts.state.setProperty("signal_graph", routings[i % 2], nullptr);
    }));
}

TEST(ProcessorEventsRealtime, ResponseLoadsStayRealtimeSafe)
{
    cab_kit::TempFolder folder;
    const juce::File files[] = { writeResponse(folder.file("a.wav"), 1), writeResponse(folder.file("b.wav"), 2) };

    struct Case
    {
        const char* property;
        bool dualMicrophone;
    };
    for (const auto& c : { Case { "cabFilePath", false }, Case { "dualMicIrA", true } })
    {
        SCOPED_TRACE(c.property);
        auto processor = varn::test::makeProcessor();
        varn::test::setParameterValue(*processor, "dualMicEnabled", c.dualMicrophone ? 1.0f : 0.0f);
        expectRealtimeSafe(runDuringEvents(*processor, 10, 60, [&](int i) {
            processor->apvts.state.setProperty(c.property, files[i % 2].getFullPathName(), nullptr);
        }));
    }
}

TEST(ProcessorEventsRealtime, OversamplingChangesStayRealtimeSafe)
{
    auto processor = varn::test::makeProcessor();
    expectRealtimeSafe(runDuringEvents(*processor, 10, 50, [&](int i) {
        varn::test::setParameterValue(*processor, "oversampleFactor", i % 2 == 0 ? 1.0f : 3.0f);
    }));
}
