/*
 * Checks how a ParameterSnapshot and the host tempo turn into module settings and gain-ramp
 * targets. Each test has makeEngine prepare and configure an engine, then reads the result back
 * from a delay, reverb, modulation effect, tamer or ramp. Tests about timing also run blocks,
 * because a host tempo arrives through process and the running count of applied snapshot groups is
 * compared from block to block. Later snapshots go through configure on the same engine, so each
 * step builds on the state the one before it left.
 */
#include "AmpEngineTestRig.h"

#include <gtest/gtest.h>

using namespace ampengine_test;

namespace
{
constexpr double rate = 48000.0;

// Only the engine's state afterwards matters, so the processed audio is dropped. With hostBpm left
// at 0, the tests here expect synced values to stand at 120 bpm.
void runBlock(AmpEngine& engine, float hostBpm = 0.0f, int numSamples = 256)
{
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer(2, numSamples);
    fillSine(buffer, 440.0f, rate, 0.2f);
    engine.process(buffer, midi, false, 0.0, hostBpm);
}
} // namespace

TEST(AmpEngineSnapshot, TempoSyncedTimesAndRatesFollowTheDivisionTable)
{
    struct Case
    {
        int division;
        float bpm;
        float delayMs, reverbPreDelayMs, tremoloHz;
    };
    // 1/4 = 1 beat, 1/2 T = 1.333 beats, 1/16 = 0.25 beats, 1/8 = 0.5 beats; tempo 0 counts as 120.
    for (const auto c : { Case { 4, 120.0f, 500.0f, 500.0f, 2.0f }, Case { 4, 0.0f, 500.0f, 500.0f, 2.0f },
                          Case { 3, 120.0f, 666.5f, 666.5f, 1.5004f }, Case { 10, 120.0f, 125.0f, 125.0f, 8.0f },
                          Case { 7, 90.0f, 1000.0f / 3.0f, 1000.0f / 3.0f, 3.0f } })
    {
        ParameterSnapshot s;
        s.delaySync = s.delay2Sync = s.reverbPreDelaySync = s.reverb2PreDelaySync = s.tremoloSync = true;
        // One division drives every synced module, so a single case checks them all against the
        // same beat length.
        s.delaySyncDivision = s.delay2SyncDivision = s.reverbPreDelaySyncDivision = s.reverb2PreDelaySyncDivision =
            s.tremoloSyncDivision = c.division;
        auto engine = makeEngine(rate, 512, s, c.bpm);

        // 48 samples per millisecond. Division 3 at 120 bpm gives 1.333 x 500 = 666.5 ms, or 31992
        // samples; an exact 4/3 would give 32000 and miss the one-sample tolerance.
        const double samplesPerMs = rate / 1000.0;
        EXPECT_NEAR(engine->getDelay(0).baseDelayLeft, c.delayMs * samplesPerMs, 1.0) << c.division << "@" << c.bpm;
        EXPECT_NEAR(engine->getDelay(1).baseDelayLeft, c.delayMs * samplesPerMs, 1.0) << c.division << "@" << c.bpm;
        EXPECT_NEAR(engine->getReverb(0).preDelay, c.reverbPreDelayMs * samplesPerMs, 1.0) << c.division;
        EXPECT_NEAR(engine->getReverb(1).preDelay, c.reverbPreDelayMs * samplesPerMs, 1.0) << c.division;
        EXPECT_NEAR(engine->getTremolo().rate, c.tremoloHz, 0.001f) << c.division << "@" << c.bpm;
    }
}

TEST(AmpEngineSnapshot, HostTempoAloneMovesSyncedValuesWithinOneBlock)
{
    ParameterSnapshot s;
    s.delaySync = s.tremoloSync = s.flangerSync = true;
    s.delaySyncDivision = 4;    // 1/4
    s.tremoloSyncDivision = 7;  // 1/8
    s.flangerSyncDivision = 4;
    auto engine = makeEngine(rate, 512, s, 120.0f);
    runBlock(*engine);
    EXPECT_NEAR(engine->getTremolo().rate, 4.0f, 0.001f);

    // No configure comes before this block, so the tempo passed to process must do the work: an
    // eighth at 90 bpm lasts 333.3 ms (3 Hz), a quarter 666.7 ms (1.5 Hz, or 32000 samples of
    // delay).
    runBlock(*engine, 90.0f);
    EXPECT_NEAR(engine->getTremolo().rate, 3.0f, 0.001f);
    EXPECT_NEAR(engine->getFlanger().rate, 1.5f, 0.001f);
    EXPECT_NEAR(engine->getDelay(0).baseDelayLeft, 60000.0 / 90.0 * rate / 1000.0, 1.0);
}

TEST(AmpEngineSnapshot, UnchangedBlocksApplyOnlyTheEveryBlockSteps)
{
    ParameterSnapshot s;
    s.preampGain = 0.7f;
    auto engine = makeEngine(rate, 512, s);
    runBlock(*engine); // the first block after prepare applies what differs from the defaults
    // The count is cumulative, so later checks compare against this baseline instead of absolute
    // numbers.
    const int afterFirst = engine->getSnapshotGroupsApplied();
    EXPECT_GT(afterFirst, 0);

    for (int i = 0; i < 10; ++i)
        runBlock(*engine);
    EXPECT_EQ(engine->getSnapshotGroupsApplied(), afterFirst);

    s.preampGain = 0.71f;
    engine->configure(s, 120.0f);
    runBlock(*engine);
    EXPECT_EQ(engine->getSnapshotGroupsApplied(), afterFirst + 1) << "only the preamp group";

    // A NaN never compares equal, so its group runs on every block.
    s.delayMix = std::numeric_limits<float>::quiet_NaN();
    engine->configure(s, 120.0f);
    runBlock(*engine);
    // Read after one block with the NaN in place, so that the next difference holds only the
    // group's repeated run.
    const int withNaN = engine->getSnapshotGroupsApplied();
    runBlock(*engine);
    EXPECT_EQ(engine->getSnapshotGroupsApplied(), withNaN + 1);
}

TEST(AmpEngineSnapshot, TinyHostBlocksApplySettingsEvery32SamplesAndNewValuesAtOnce)
{
    // The NaN's group runs on every application, which makes the applications countable.
    ParameterSnapshot s;
    s.delayMix = std::numeric_limits<float>::quiet_NaN();
    auto engine = makeEngine(rate, 512, s);
    // Takes the first block's pending groups out of the way; from here on, unchanged settings add
    // just the NaN's group, one per application.
    runBlock(*engine, 0.0f, 1);

    const auto applicationsOver = [&engine](int blocks, int blockSize, float hostBpm = 0.0f) {
        const int before = engine->getSnapshotGroupsApplied();
        for (int b = 0; b < blocks; ++b)
            runBlock(*engine, hostBpm, blockSize);
        return engine->getSnapshotGroupsApplied() - before;
    };
    // 64 blocks of 1 sample make 64 / 32 = 2 applications, and 8 blocks of 16 make 128 / 32 = 4.
    EXPECT_EQ(applicationsOver(64, 1), 2);
    EXPECT_EQ(applicationsOver(8, 16), 4);
    EXPECT_EQ(applicationsOver(3, 32), 3) << "blocks of 32 and more apply on every block";

    // A configuration's values and a new host tempo act in the very block they arrive in.
    s.preampGain = 0.81f;
    engine->configure(s, 120.0f);
    // A single sample is far short of 32, so both groups can only have run because new values
    // arrived.
    EXPECT_EQ(applicationsOver(1, 1), 2) << "the preamp group and the NaN's";
    s.tremoloSync = true;
    s.tremoloSyncDivision = 4; // a quarter note: 2 Hz at 120 bpm
    engine->configure(s, 120.0f);
    runBlock(*engine, 0.0f, 1);
    EXPECT_NEAR(engine->getTremolo().rate, 2.0f, 0.001f);
    runBlock(*engine, 90.0f, 1);
    EXPECT_NEAR(engine->getTremolo().rate, 1.5f, 0.001f);
}

TEST(AmpEngineSnapshot, PanAndGainTargets)
{
    struct Case
    {
        float pan, left, right;
    };
    // Pan only lowers the opposite side: 0.5 leaves the left at 1 - 0.5 and the right at 1, and
    // the centre keeps both at unity.
    for (const auto c : { Case { 0.5f, 0.5f, 1.0f }, Case { -0.25f, 1.0f, 0.75f }, Case { 0.0f, 1.0f, 1.0f },
                          Case { 1.0f, 0.0f, 1.0f } })
    {
        ParameterSnapshot s;
        s.masterPan = c.pan;
        auto engine = makeEngine(rate, 512, s);
        EXPECT_EQ(engine->getRamps().panGainLeft.getTargetValue(), c.left) << c.pan;
        EXPECT_EQ(engine->getRamps().panGainRight.getTargetValue(), c.right) << c.pan;
    }

    ParameterSnapshot s;
    s.inputGain = -120.0f;
    s.outGain = -100.0f;
    s.masterVol = 0.6f;
    s.tunerEnabled = true;
    auto engine = makeEngine(rate, 512, s);
    // The lowest settings must give a target of exactly 0, not a tiny leftover gain.
    EXPECT_EQ(engine->getRamps().inputGainRamp.getTargetValue(), 0.0f);
    EXPECT_EQ(engine->getRamps().masterOutLevel.getTargetValue(), 0.0f);
    EXPECT_EQ(engine->getRamps().rigTrimLevel.getTargetValue(), 0.0f) << "the tuner mutes the rig";
    // Switching the tuner off must bring back masterVol, which the mute had overridden.
    s.tunerEnabled = false;
    engine->configure(s, 120.0f);
    EXPECT_FLOAT_EQ(engine->getRamps().rigTrimLevel.getTargetValue(), 0.6f);
}

TEST(AmpEngineSnapshot, TamerActivityFollowsDepthStrictlyAboveOneHundredth)
{
    struct Case
    {
        float depth;
        bool active;
        float reductionDb;
    };
    // The reduction is -12 x depth, and it is set even at 0.01, where the tamer itself stays off.
    for (const auto c : { Case { 0.01f, false, -0.12f }, Case { 0.02f, true, -0.24f } })
    {
        ParameterSnapshot s;
        s.tamerDepth = c.depth;
        auto engine = makeEngine(rate, 512, s);
        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_EQ(engine->getTamer(channel).isEnabled(), c.active) << c.depth;
            EXPECT_NEAR(engine->getTamer(channel).getDepthDb(), c.reductionDb, 1.0e-5f) << c.depth;
        }
    }
}
