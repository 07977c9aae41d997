/*
 * Checks that the preamp, power amp and source profiler do their work without heap allocations
 * once they are set up. Each test builds its objects and signals first and starts a counter
 * afterwards, so a single count spans parameter updates, processing and resets together. The first
 * test proves that the counter notices allocations, which the zero counts in the others rely on.
 * The last covers a repeated prepare instead of playing.
 */
#include "AllocationCounter.h"

#include "dsp/amp/ParametricPreamp.h"
#include "dsp/amp/PowerAmpSimulator.h"
#include "dsp/amp/SourceProfiler.h"
#include "core/ParameterSnapshot.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

using Kordo::DSP::ParametricPreamp;
using Kordo::DSP::PowerAmpSimulator;
using Kordo::DSP::SourceProfiler;

namespace
{
// The two sines together stay within 0.9 of zero.
std::vector<float> ampAllocSignal(int n)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = 0.7f * std::sin(0.03f * static_cast<float>(i)) + 0.2f * std::sin(0.31f * static_cast<float>(i));
    return v;
}
} // namespace

TEST(AmpModulesAllocationTest, CounterSeesAnAllocation)
{
    // Guards the checks below against passing because nothing is counted at all.
    varn::test::ScopedAllocationCounter counter;
    auto p = std::make_unique<std::vector<float>>(64);
    // Two at least: one for the vector object itself and one for its 64 floats.
    EXPECT_GE(counter.getCount(), 2);
}

TEST(AmpModulesAllocationTest, PreampAndPowerAmpNeverAllocateWhileParametersMove)
{
    auto preamp = std::make_unique<ParametricPreamp>();
    auto power = std::make_unique<PowerAmpSimulator>();
    auto snapshot = std::make_unique<ParameterSnapshot>();
    auto block = ampAllocSignal(256);
    const double rate = 192000.0;

    varn::test::ScopedAllocationCounter counter;
    for (int step = 0; step < 400; ++step)
    {
        // t climbs from 0 to 0.9975 over the run. The switches flip at different periods (every 7,
        // 5 and 50 steps), so they meet in many combinations with the 1 to 8 clip stages and three
        // nuclearMode values.
        const float t = static_cast<float>(step) / 400.0f;
        snapshot->preampGain = t;
        snapshot->clipStages = 1 + step % 8;
        snapshot->nuclearMode = step % 3;
        snapshot->deepEnabled = (step / 7) % 2 == 0;
        snapshot->preEqHpfEnabled = (step / 5) % 2 == 0;
        snapshot->tsBass = t;
        snapshot->tsTrebleFreq = 500.0f + 8000.0f * t;
        snapshot->paSag = t;
        snapshot->paGain = 2.0f * t;
        snapshot->paPresenceGain = -15.0f + 30.0f * t;
        snapshot->powerAmpBypass = (step / 50) % 2 == 0 ? 0.0f : 1.0f;
        preamp->updateParameters(*snapshot, rate);
        power->updateParameters(*snapshot, rate);
        // The block is not refilled between steps, so whatever a process call writes into it is
        // the input of the next.
        preamp->process(block.data(), static_cast<int>(block.size()));
        power->process(block.data(), static_cast<int>(block.size()));
        // Resets fall at steps 0, 100, 200 and 300, inside the counted span, so reset must not
        // allocate either.
        if (step % 100 == 0)
        {
            preamp->reset();
            power->reset();
        }
    }
    EXPECT_EQ(counter.getCount(), 0);
}

TEST(AmpModulesAllocationTest, ProfilerNeverAllocatesWhileParametersMove)
{
    auto profiler = std::make_unique<SourceProfiler>();
    profiler->prepare(512, 48000.0); // sizing allocates, as it may: it runs on the message thread
    auto left = ampAllocSignal(512);
    auto right = ampAllocSignal(512);

    varn::test::ScopedAllocationCounter counter;
    for (int step = 0; step < 600; ++step)
    {
        const float t = static_cast<float>(step % 100) / 100.0f;
        // Every target in turn, the acoustic one included (entering it restarts the body response).
        const int target = (step / 60) % SourceProfiler::numProfiles;
        std::array<float, 10> eq {};
        // One band is nonzero per step, and it moves on each time: step 37 sets band 7 to -12 + 24
        // * 0.37 = -3.12 and leaves the other nine at 0.
        eq[static_cast<size_t>(step % 10)] = -12.0f + 24.0f * t;
        // The first argument never equals the target: target 0 goes with 2, and target 5 wraps
        // round to 0.
        profiler->updateParameters((target + 2) % 7, target, step % 4, eq, step % 2 == 0, 0.2f + 0.8f * t, t, t,
                                   t, t, t, 60.0f + 340.0f * t, t, step % 3 == 0, -6.0f + 24.0f * t);
        // Each 60-step stay on a target plays 30 steps with a right channel, then 30 with a null
        // one.
        profiler->process(left.data(), (step / 30) % 2 == 0 ? right.data() : nullptr, 512);
        if (step % 150 == 0)
            profiler->reset();
    }
    EXPECT_EQ(counter.getCount(), 0);
}

TEST(AmpModulesAllocationTest, ProfilerPreparedAgainAtTheSameSizeKeepsItsMemory)
{
    // Hosts prepare an instance several times while loading it, mostly at the same rate and
    // block size: the body response and the work buffer stay as they are.
    auto profiler = std::make_unique<SourceProfiler>();
    profiler->prepare(512, 48000.0);
    // The same profiler serves both passes, so the second prepare is tried first after the strat
    // target and then after the acoustic one.
    for (const bool acoustic : { false, true })
    {
        std::array<float, 10> eq {};
        profiler->updateParameters(0, acoustic ? SourceProfiler::acousticSim : SourceProfiler::strat, 0, eq, false,
                                   1.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 110.0f, 0.75f, false, 0.0f);
        auto block = ampAllocSignal(512);
        profiler->process(block.data(), nullptr, 512);

        varn::test::ScopedAllocationCounter counter;
        profiler->prepare(512, 48000.0);
        EXPECT_EQ(counter.getCount(), 0) << "acoustic " << acoustic;
        // Frees are checked separately because memory released without a replacement would leave
        // the allocation count at 0.
        EXPECT_EQ(counter.getFreeCount(), 0) << "acoustic " << acoustic;
    }
}
