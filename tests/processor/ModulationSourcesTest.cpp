#include "processor/ModulationSources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

TEST(ModulationLfoShapes, ShapesAtTellingPhases)
{
    const struct { int shape; float phase; float expected; } cases[] = {
        { ModulationLfo::sine, 0.25f, 1.0f },      { ModulationLfo::sine, 0.75f, -1.0f },
        { ModulationLfo::triangle, 0.0f, 0.0f },   { ModulationLfo::triangle, 0.25f, 1.0f },
        { ModulationLfo::triangle, 0.5f, 0.0f },   { ModulationLfo::triangle, 0.75f, -1.0f },
        { ModulationLfo::sawUp, 0.0f, -1.0f },     { ModulationLfo::sawUp, 0.75f, 0.5f },
        { ModulationLfo::sawDown, 0.0f, 1.0f },    { ModulationLfo::sawDown, 0.75f, -0.5f },
        { ModulationLfo::square, 0.4999f, 1.0f },  { ModulationLfo::square, 0.5f, -1.0f },
        { ModulationLfo::randomSampleAndHold, 0.3f, 0.125f },
        { 6, 0.25f, 0.0f },                        { -1, 0.25f, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ModulationLfo::shapeValue(c.shape, c.phase, 0.125f), c.expected, 1e-6f)
            << "shape " << c.shape << " phase " << c.phase;
}

TEST(ModulationLfoPhase, FreeRunningAdvancesPerBlockAndWraps)
{
    ModulationLfo lfo { 1 };
    // 1 Hz at 48 kHz: a block of 12000 samples is a quarter cycle.
    EXPECT_NEAR(lfo.advance(ModulationLfo::sine, false, 12000, true, 48000.0, 1.0f, 0.0, 1.0f, 120.0f), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(lfo.phase, 0.25f);

    const float heldBefore = lfo.heldRandom;
    lfo.advance(ModulationLfo::sine, false, 36000, true, 48000.0, 1.0f, 0.0, 1.0f, 120.0f);
    EXPECT_FLOAT_EQ(lfo.phase, 0.0f);
    EXPECT_NE(lfo.heldRandom, heldBefore) << "every wrap draws a new held value";

    lfo.advance(ModulationLfo::sine, false, 60000, true, 48000.0, 1.0f, 0.0, 1.0f, 120.0f);
    EXPECT_NEAR(lfo.phase, 0.25f, 1e-6f) << "a block longer than a cycle keeps only the remainder";
}

TEST(ModulationLfoPhase, SyncedFollowsTheHostWhilePlayingAndRunsOnWhenStopped)
{
    ModulationLfo lfo { 1 };
    // "1/1" is 4 beats: ppq 6 is half way through the second bar.
    lfo.advance(ModulationLfo::square, true, 512, true, 48000.0, 1.0f, 6.0, 4.0f, 120.0f);
    EXPECT_FLOAT_EQ(lfo.phase, 0.5f);
    EXPECT_EQ(lfo.output, -1.0f);

    // Before the song start the phase still lies in 0 .. 1.
    lfo.advance(ModulationLfo::sawUp, true, 512, true, 48000.0, 1.0f, -1.0, 4.0f, 120.0f);
    EXPECT_FLOAT_EQ(lfo.phase, 0.75f);

    // Stopped: 120 bpm over a 1-beat division is 2 Hz, from where it stood; a 4800-sample block
    // at 48 kHz is 0.1 s, so 0.2 of a cycle. The host position no longer matters.
    lfo.advance(ModulationLfo::sawUp, true, 4800, false, 48000.0, 1.0f, 6.0, 1.0f, 120.0f);
    EXPECT_NEAR(lfo.phase, 0.95f, 1e-6f);

    // No usable tempo: 1 Hz, whatever the free rate says.
    lfo.advance(ModulationLfo::sawUp, true, 4800, false, 48000.0, 7.0f, 0.0, 1.0f, 0.0f);
    EXPECT_NEAR(lfo.phase, 0.05f, 1e-5f);
}

TEST(ModulationLfoRandom, SyncedRandomDrawsOncePerCycleAlsoWhenJumpingBack)
{
    ModulationLfo lfo { 7 };
    const auto at = [&lfo](double ppq) {
        return lfo.advance(ModulationLfo::randomSampleAndHold, true, 256, true, 48000.0, 1.0f, ppq, 1.0f, 120.0f);
    };

    const float first = at(0.1);
    EXPECT_EQ(at(0.9), first) << "same beat, same value";
    const float second = at(1.2);
    EXPECT_NE(second, first);
    EXPECT_EQ(at(1.7), second);
    const float afterJumpBack = at(0.5);
    EXPECT_NE(afterJumpBack, second);

    std::set<float> seen;
    for (int beat = 0; beat < 200; ++beat)
    {
        const float v = at(beat + 0.5);
        EXPECT_GE(v, -1.0f);
        EXPECT_LT(v, 1.0f);
        seen.insert(v);
    }
    EXPECT_GT(seen.size(), 190u) << "values vary from beat to beat";
}

namespace
{
struct AdsrRun
{
    ModulationAdsr adsr;
    // 1 kHz and 5-sample blocks keep the arithmetic exact enough to count blocks.
    float block(float levelDb, float attackMs = 10.0f, float decayMs = 100.0f, float sustainLevel = 0.5f,
                float releaseMs = 50.0f)
    {
        const float level = std::pow(10.0f, levelDb / 20.0f);
        return adsr.advance(5, 1000.0, level, -36.0f, attackMs, decayMs, sustainLevel, releaseMs);
    }
};
} // namespace

TEST(ModulationAdsrStages, FullCycleThroughEveryStage)
{
    AdsrRun run;
    EXPECT_EQ(run.block(-20.0f), 0.0f) << "opening the gate starts the attack from the next block";
    EXPECT_EQ(run.adsr.stage, ModulationAdsr::attack);
    EXPECT_FLOAT_EQ(run.block(-20.0f), 0.5f);
    EXPECT_FLOAT_EQ(run.block(-20.0f), 1.0f);
    EXPECT_EQ(run.adsr.stage, ModulationAdsr::decay);

    int decayBlocks = 0;
    while (run.adsr.stage == ModulationAdsr::decay && decayBlocks < 100)
    {
        run.block(-20.0f);
        ++decayBlocks;
    }
    EXPECT_NEAR(decayBlocks, 20, 1) << "100 ms from 1 down to the sustain level";
    EXPECT_EQ(run.adsr.stage, ModulationAdsr::sustainStage);
    EXPECT_FLOAT_EQ(run.block(-20.0f), 0.5f);

    // Release from sustain takes the release time (50 ms = 10 blocks).
    EXPECT_EQ(run.block(-60.0f), 0.5f);
    EXPECT_EQ(run.adsr.stage, ModulationAdsr::release);
    int releaseBlocks = 0;
    while (run.adsr.stage == ModulationAdsr::release && releaseBlocks < 100)
    {
        run.block(-60.0f);
        ++releaseBlocks;
    }
    EXPECT_NEAR(releaseBlocks, 10, 1);
    EXPECT_EQ(run.adsr.stage, ModulationAdsr::idle);
    EXPECT_EQ(run.adsr.value, 0.0f);
}

TEST(ModulationAdsrStages, GateAtExactlyTheThresholdCountsAsClosed)
{
    ModulationAdsr adsr;
    const float atThreshold = std::pow(10.0f, -36.0f / 20.0f);
    ASSERT_EQ(varn::modulationLevelDb(atThreshold), -36.0f);
    adsr.advance(64, 48000.0, atThreshold, -36.0f, 10.0f, 100.0f, 0.5f, 200.0f);
    EXPECT_EQ(adsr.stage, ModulationAdsr::idle);
}

TEST(ModulationAdsrStages, ReleaseInterruptedByTheGateResumesTheAttackFromItsValue)
{
    AdsrRun run;
    run.block(-20.0f);
    run.block(-20.0f, 40.0f); // 0.125 of the way up
    EXPECT_FLOAT_EQ(run.adsr.value, 0.125f);
    run.block(-60.0f);        // gate closes during the attack: release, value kept this block
    EXPECT_EQ(run.adsr.stage, ModulationAdsr::release);
    run.block(-60.0f);        // falls by sustain x step = 0.5 x 0.1
    EXPECT_FLOAT_EQ(run.adsr.value, 0.075f);
    run.block(-20.0f);
    EXPECT_EQ(run.adsr.stage, ModulationAdsr::attack);
    EXPECT_FLOAT_EQ(run.block(-20.0f, 40.0f), 0.2f);
}

TEST(ModulationAdsrStages, ZeroSustainHoldsAnInterruptedReleaseAndTimesAreFloored)
{
    AdsrRun run;
    run.block(-20.0f, 10.0f, 100.0f, 0.0f);
    run.block(-20.0f, 10.0f, 100.0f, 0.0f);
    run.block(-60.0f, 10.0f, 100.0f, 0.0f);
    for (int i = 0; i < 50; ++i)
        run.block(-60.0f, 10.0f, 100.0f, 0.0f);
    EXPECT_FLOAT_EQ(run.adsr.value, 0.5f);
    EXPECT_EQ(run.adsr.stage, ModulationAdsr::release);

    // A zero attack time counts as 0.1 ms: one block reaches the top instead of dividing by zero.
    ModulationAdsr fast;
    fast.advance(64, 48000.0, 1.0f, -36.0f, 0.0f, 0.0f, 0.5f, 0.0f);
    EXPECT_EQ(fast.advance(64, 48000.0, 1.0f, -36.0f, 0.0f, 0.0f, 0.5f, 0.0f), 1.0f);
    EXPECT_EQ(fast.advance(64, 48000.0, 1.0f, -36.0f, 0.0f, 0.0f, 0.5f, 0.0f), 0.5f);
}
