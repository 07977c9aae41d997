// The tuner, the looper and the modulation matrix run inside every audio block: none of them may
// touch the heap there.
#include "processor/LoopRecorder.h"
#include "processor/ModulationMatrix.h"
#include "processor/TunerAnalyzer.h"
#include "realtime/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

TEST(TunerModRealtime, CounterSeesAnAllocation)
{
    varn::test::ScopedAllocationCounter counter;
    auto probe = std::make_unique<std::vector<float>>(16);
    EXPECT_GE(counter.getCount(), 2) << "without this, zero counts below would prove nothing";
}

TEST(TunerModRealtime, ModulationBlocksWithAllEightSlotsAllocateNothing)
{
    auto matrix = std::make_unique<ModulationMatrix>();
    matrix->prepare(48000.0, 256);

    auto snapshot = std::make_unique<ParameterSnapshot>();
    snapshot->modLfo1Wave = ModulationLfo::randomSampleAndHold; // draws on every tempo step
    snapshot->modLfo1Sync = true;
    snapshot->modLfo1SyncDiv = 12;
    snapshot->modLfo2Wave = ModulationLfo::sine;
    snapshot->modLfo2Rate = 7.0f;
    // Every source, continuous, whole-number and inert destinations, and two slots sharing one.
    const ModulationSlot slots[] = { { 1, 1, 0.7f }, { 2, 71, 0.5f }, { 3, 148, -0.3f }, { 4, 165, 1.0f },
                                     { 1, 112, 1.0f }, { 2, 24, 0.9f }, { 3, 1, 0.2f }, { 4, 176, -1.0f } };
    for (size_t i = 0; i < 8; ++i)
        snapshot->modSlots[i] = slots[i];

    auto working = std::make_unique<ParameterSnapshot>(*snapshot);
    varn::test::ScopedAllocationCounter counter;
    for (int block = 0; block < 2000; ++block)
    {
        const float level = (block / 100) % 2 == 0 ? 0.3f : 0.0f; // opens and closes the ADSR gate
        const double ppq = block * 256.0 / 48000.0 * 2.0;
        matrix->updateSources(*snapshot, 256, block < 1500, level, 120.0f, ppq);
        *working = *snapshot;
        matrix->applyToSnapshot(*working);
    }
    EXPECT_EQ(counter.getCount(), 0);
}

TEST(TunerModRealtime, TunerAndLooperBlocksAllocateNothing)
{
    auto tuner = std::make_unique<TunerAnalyzer>();
    auto looper = std::make_unique<LoopRecorder>();
    tuner->prepare(48000.0);
    looper->prepare(48000.0);
    std::vector<float> block(512);

    varn::test::ScopedAllocationCounter counter;
    for (int b = 0; b < 1000; ++b)
    {
        // Transport presses land between blocks, as the message thread would make them.
        if (b == 10)
            looper->startRecording();
        if (b == 300)
            looper->startPlayback();
        if (b == 700)
            looper->stopLooper();
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = 0.1f * std::sin(0.0576f * static_cast<float>(b * 512 + static_cast<int>(i)));
        looper->process(block.data(), 512);
        tuner->pushSamples(block.data(), 512);
    }
    EXPECT_EQ(counter.getCount(), 0);
    EXPECT_TRUE(tuner->getReading().detected.load()) << "the analysis did run";
}
