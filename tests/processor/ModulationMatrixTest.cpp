/*
 * Checks how modulation sources (two LFOs, an envelope follower and an ADSR) move the fields of a
 * parameter snapshot. The order is the same throughout: updateSources advances the sources by one
 * block, then getSourceValue reads them or applyToSnapshot adds source times depth times the
 * destination's scale to a snapshot and limits the result. The fixture tests hold LFO 1 at +1, so
 * the shift equals depth times scale and expected values can be worked out by hand. The later
 * tests build their own matrix, because they follow sources over many blocks or across a second
 * prepare.
 */
#include "processor/ModulationDestinations.h"
#include "processor/ModulationMatrix.h"
#include "core/SyncDivisions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
/** A matrix whose LFO 1 sits at +1 for the block (square, first half of its cycle) and whose
    LFO 2 sits at a value that is not a round number (sine at phase 0.1). */
struct ModulationMatrixFixture : ::testing::Test
{
    // Runs one block of 4800 samples, a tenth of a second at 48 kHz, so both 1 Hz LFOs reach phase
    // 0.1. The square is still in its positive half there, and the sine gives about 0.588. The
    // closing assertion guards what the expected values in the fixture's tests rest on.
    void SetUp() override
    {
        matrix->prepare(48000.0, 512);
        base.modLfo1Wave = ModulationLfo::square;
        base.modLfo1Rate = 1.0f;
        base.modLfo2Wave = ModulationLfo::sine;
        base.modLfo2Rate = 1.0f;
        matrix->updateSources(base, 4800, false, 0.0f, 120.0f, 0.0);
        ASSERT_EQ(matrix->getSourceValue(ModulationMatrix::lfo1Source), 1.0f);
    }

    // Takes the snapshot by value, so the caller's copy stays unmodulated and can be compared with
    // the result.
    ParameterSnapshot applied(ParameterSnapshot s) const
    {
        matrix->applyToSnapshot(s);
        return s;
    }

    // Looks the destination up by its id and requires an index above 0, since 0 is not a usable
    // destination. A failed ASSERT returns from this helper alone: the calling test runs on with
    // the slot as it was, so the first failure reported is the one to read.
    void setSlot(ParameterSnapshot& s, int slot, int source, const char* parameterId, float depth) const
    {
        const int destination = varn::getModulationDestinationIndex(parameterId);
        ASSERT_GT(destination, 0) << parameterId;
        s.modSlots[static_cast<size_t>(slot)] = { source, destination, depth };
    }

    std::unique_ptr<ModulationMatrix> matrix = std::make_unique<ModulationMatrix>();
    ParameterSnapshot base;
};
} // namespace

// Two half-depth slots must equal one full-depth slot, and the slot positions (0 and 5 against 3)
// must not matter. Starting from 0.2 keeps the sum near 0.788, below the upper limit of 1, so
// limiting cannot hide a wrong sum.
TEST_F(ModulationMatrixFixture, SlotsOnOneDestinationAddUp)
{
    base.preampGain = 0.2f;
    ParameterSnapshot two = base;
    setSlot(two, 0, ModulationMatrix::lfo2Source, "preampGain", 0.5f);
    setSlot(two, 5, ModulationMatrix::lfo2Source, "preampGain", 0.5f);
    ParameterSnapshot one = base;
    setSlot(one, 3, ModulationMatrix::lfo2Source, "preampGain", 1.0f);

    const float lfo2 = matrix->getSourceValue(ModulationMatrix::lfo2Source);
    EXPECT_NEAR(lfo2, std::sin(juce::MathConstants<float>::twoPi * 0.1f), 1e-6f);
    EXPECT_FLOAT_EQ(applied(two).preampGain, applied(one).preampGain);
    EXPECT_FLOAT_EQ(applied(one).preampGain, 0.2f + lfo2);

    // Opposite depths cancel to a sum of exactly 0.
    ParameterSnapshot cancel = base;
    // LFO 1 is exactly 1, so the products are exactly 0.3 and -0.3 and the field can be compared
    // with EXPECT_EQ instead of a tolerance.
    setSlot(cancel, 0, ModulationMatrix::lfo1Source, "tsBass", 0.3f);
    setSlot(cancel, 1, ModulationMatrix::lfo1Source, "tsBass", -0.3f);
    EXPECT_EQ(applied(cancel).tsBass, base.tsBass);
}

TEST_F(ModulationMatrixFixture, InvalidSlotsContributeNothing)
{
    const int preampGain = varn::getModulationDestinationIndex("preampGain");
    // The first three entries pair a valid destination with an unusable source number; the last
    // three pair source 1 with a destination outside the usable range. Full depth makes a slot
    // that wrongly got through show up clearly.
    const ModulationSlot invalid[] = {
        { 0, preampGain, 1.0f }, { 5, preampGain, 1.0f }, { -1, preampGain, 1.0f },
        { 1, 0, 1.0f },          { 1, 177, 1.0f },        { 1, -3, 1.0f },
    };
    for (const auto& slot : invalid)
    {
        ParameterSnapshot s = base;
        s.modSlots[0] = slot;
        const ParameterSnapshot out = applied(s);
        EXPECT_EQ(out.preampGain, base.preampGain) << slot.source << " -> " << slot.destination;
    }
}

TEST_F(ModulationMatrixFixture, LimitsAreTheMatrixsOwnAndOnlyApplyWhenModulated)
{
    // Expected values are start + depth x scale, then limited. For preEqP1Gain that is 3 + 0.1 x
    // 30 = 6. For masterVol, 0.8 + 0.2 = 1.0 is cut to 0.85, while 0.8 + 0.01 = 0.81 passes.
    // Starts beyond the limit, such as deepGain at 15, show that even a depth of 0.001 pulls the
    // field back to 12, whereas a depth of 0 leaves masterVol at 1.0.
    const struct { const char* id; float ParameterSnapshot::*field; float start; float depth; float expected; } cases[] = {
        { "masterVol", &ParameterSnapshot::masterVol, 0.8f, 0.2f, 0.85f },
        { "masterVol", &ParameterSnapshot::masterVol, 0.8f, 0.01f, 0.81f },
        { "masterVol", &ParameterSnapshot::masterVol, 0.8f, 0.0f, 0.8f },
        { "masterVol", &ParameterSnapshot::masterVol, 1.0f, 0.0f, 1.0f },  // unmodulated: not limited
        { "deepGain", &ParameterSnapshot::deepGain, 15.0f, 0.001f, 12.0f },
        { "paGain", &ParameterSnapshot::paGain, 1.5f, 0.001f, 1.0f },
        { "preampGain", &ParameterSnapshot::preampGain, 1.0f, 0.5f, 1.0f },
        { "preEqP1Gain", &ParameterSnapshot::preEqP1Gain, 3.0f, 0.1f, 6.0f },     // 30 dB per unit
        { "gateThreshold", &ParameterSnapshot::gateThreshold, -60.0f, 0.2f, -50.0f },
        { "outGain", &ParameterSnapshot::outGain, 0.0f, 1.0f, 12.0f },
        { "inputGain", &ParameterSnapshot::inputGain, 0.0f, -1.0f, -18.0f },
        { "micAPan", &ParameterSnapshot::micAPan, -0.2f, -1.0f, -1.0f },
        { "synthGlide", &ParameterSnapshot::synthGlide, 0.0f, 1.0f, 1000.0f },
        { "synthAttackSwell", &ParameterSnapshot::synthAttackSwell, 0.0f, 1.0f, 2000.0f },
        { "reverbPreDelay", &ParameterSnapshot::reverbPreDelay, 0.0f, 0.5f, 250.0f },
        { "interStageLpf", &ParameterSnapshot::interStageLpf, 16000.0f, 0.1f, 18100.0f },
        { "paCrossover", &ParameterSnapshot::paCrossover, 100.0f, 0.5f, 340.0f },
    };
    for (const auto& c : cases)
    {
        ParameterSnapshot s = base;
        s.*(c.field) = c.start;
        setSlot(s, 2, ModulationMatrix::lfo1Source, c.id, c.depth);
        // The tolerance grows with the expected value because the fields differ so much in size:
        // near 18100 neighbouring floats are about 0.002 apart, so a fixed 1e-6 would demand an
        // exact match there.
        EXPECT_NEAR(applied(s).*(c.field), c.expected, std::abs(c.expected) * 1e-6f + 1e-6f)
            << c.id << " from " << c.start << " by " << c.depth;
    }
}

TEST_F(ModulationMatrixFixture, WholeNumberDestinationsMoveByRoundedSteps)
{
    // A depth whose product with the scale is exactly one half must round away from zero.
    const float halfStepDepth = 1.0f / 48.0f;
    // The rounding cases below mean something only if this product is exactly 0.5 in float, so
    // that is checked first. Rounding to the nearest even number would give 0 instead of 1.
    ASSERT_EQ(halfStepDepth * 24.0f, 0.5f);

    // The shift is rounded to whole steps before the limits show: 0.01 x 24 = 0.24 gives no step,
    // and 3 + 0.25 x 12 = 6. From 20, a full-depth shift of 24 would reach 44 and is held at 24.
    const struct { const char* id; int ParameterSnapshot::*field; int start; float depth; int expected; } cases[] = {
        { "pitchSemitones", &ParameterSnapshot::pitchSemitones, 0, halfStepDepth, 1 },
        { "pitchSemitones", &ParameterSnapshot::pitchSemitones, 0, -halfStepDepth, -1 },
        { "pitchSemitones", &ParameterSnapshot::pitchSemitones, 0, 0.01f, 0 },    // 0.24 of a step
        { "pitchSemitones", &ParameterSnapshot::pitchSemitones, 20, 1.0f, 24 },
        { "synthOsc1Interval", &ParameterSnapshot::synthOsc1Interval, 0, -1.0f, -12 },
        { "synthOsc2Interval", &ParameterSnapshot::synthOsc2Interval, 3, 0.25f, 6 },
        { "clipStages", &ParameterSnapshot::clipStages, 3, 1.0f, 8 },
        { "clipStages", &ParameterSnapshot::clipStages, 3, -1.0f, 1 },
    };
    for (const auto& c : cases)
    {
        ParameterSnapshot s = base;
        s.*(c.field) = c.start;
        setSlot(s, 7, ModulationMatrix::lfo1Source, c.id, c.depth);
        EXPECT_EQ(applied(s).*(c.field), c.expected) << c.id << " from " << c.start << " by " << c.depth;
    }
}

// These two ids are found in the destination table, yet modulating them must move nothing. Every
// slot is pointed at the same id at full depth, so even a small effect would add up.
TEST_F(ModulationMatrixFixture, InertDestinationsChangeNoField)
{
    for (const char* id : { "delayCrystalOffset", "delay2CrystalOffset" })
    {
        ParameterSnapshot s = base;
        for (int slot = 0; slot < ParameterSnapshot::numModulationSlots; ++slot)
            setSlot(s, slot, ModulationMatrix::lfo1Source, id, 1.0f);
        const ParameterSnapshot out = applied(s);
        // The loop below reaches a field only where a table entry points to it, so the two offsets
        // are also compared directly.
        EXPECT_EQ(out.delayCrystalOffset, base.delayCrystalOffset);
        EXPECT_EQ(out.delay2CrystalOffset, base.delay2CrystalOffset);
        for (const auto& d : varn::getModulationDestinations())
        {
            if (d.floatField != nullptr)
            {
                EXPECT_EQ(out.*(d.floatField), s.*(d.floatField)) << id << " moved " << d.parameterId;
            }
            if (d.intField != nullptr)
            {
                EXPECT_EQ(out.*(d.intField), s.*(d.intField)) << id << " moved " << d.parameterId;
            }
        }
    }
}

TEST_F(ModulationMatrixFixture, EveryModulatableFieldReachesBothEndsOfItsRange)
{
    // Eight slots at full depth pin each destination to its own limits, whatever the field's
    // starting value: a destination wired to no field, or limited wrongly, stops short.
    for (int index = 1; index < varn::numModulationDestinations; ++index)
    {
        const auto& d = varn::getModulationDestinations()[static_cast<size_t>(index)];
        // An entry without a field pointer has nothing to read back, so it is skipped.
        if (d.floatField == nullptr && d.intField == nullptr)
            continue;
        for (const float depth : { 1.0f, -1.0f })
        {
            ParameterSnapshot s = base;
            for (int slot = 0; slot < ParameterSnapshot::numModulationSlots; ++slot)
                s.modSlots[static_cast<size_t>(slot)] = { ModulationMatrix::lfo1Source, index, depth };
            const ParameterSnapshot out = applied(s);
            // The sign of the depth picks the end, as LFO 1 is +1. Limiting returns the limit
            // itself, which is why the comparisons can be exact.
            const float expected = depth > 0.0f ? d.high : d.low;
            if (d.floatField != nullptr)
            {
                EXPECT_EQ(out.*(d.floatField), expected) << d.parameterId;
            }
            else
            {
                EXPECT_EQ(out.*(d.intField), static_cast<int>(expected)) << d.parameterId;
            }
        }
    }
}

// With a threshold of -60 dB, a level of -30 dB lies 30 of the 60 dB up to full scale, so the
// follower heads for 0.5. The 2000 blocks last about 21 seconds, long enough for its smoothing to
// settle within the tolerance.
TEST(ModulationMatrixEnvelope, FollowerSettlesAtTheDistanceAboveTheThreshold)
{
    auto matrix = std::make_unique<ModulationMatrix>();
    matrix->prepare(48000.0, 512);
    ParameterSnapshot s;
    s.modEnvThresh = -60.0f;
    const float minus30Db = std::pow(10.0f, -30.0f / 20.0f);
    for (int block = 0; block < 2000; ++block)
        matrix->updateSources(s, 512, false, minus30Db, 120.0f, 0.0);
    EXPECT_NEAR(matrix->getSourceValue(ModulationMatrix::envelopeFollowerSource), 0.5f, 1e-4f);

    // A negative depth turns the envelope into a pull downward.
    s.modSlots[0] = { ModulationMatrix::envelopeFollowerSource, varn::getModulationDestinationIndex("preampGain"), -0.4f };
    // 0.5 + 0.5 x -0.4 = 0.3.
    s.preampGain = 0.5f;
    matrix->applyToSnapshot(s);
    EXPECT_NEAR(s.preampGain, 0.3f, 1e-4f);

    // Below the threshold it releases toward 0; a 0 dB threshold makes anything above 0 dB full.
    for (int block = 0; block < 2000; ++block)
        matrix->updateSources(s, 512, false, 0.0f, 120.0f, 0.0);
    EXPECT_NEAR(matrix->getSourceValue(ModulationMatrix::envelopeFollowerSource), 0.0f, 1e-4f);
    // The span from threshold to 0 dB is now zero, so the distance cannot be a fraction of it. The
    // level of 1.5, about 3.5 dB, is above the threshold and must read as full.
    s.modEnvThresh = 0.0f;
    for (int block = 0; block < 2000; ++block)
        matrix->updateSources(s, 512, false, 1.5f, 120.0f, 0.0);
    EXPECT_NEAR(matrix->getSourceValue(ModulationMatrix::envelopeFollowerSource), 1.0f, 1e-4f);
}

// The first two updates run before any prepare and use the default rate. Two are needed for the
// ADSR: the first opens the gate and still gives 0, and the attack rises from the next one.
TEST(ModulationMatrixLifecycle, NoRateFreezesTheSourcesAndPrepareStartsThemOver)
{
    auto matrix = std::make_unique<ModulationMatrix>();
    ParameterSnapshot s;
    s.modLfo1Wave = ModulationLfo::sawUp;
    s.modAdsrSustain = 0.25f;
    matrix->updateSources(s, 4410, false, 1.0f, 120.0f, 0.0);
    matrix->updateSources(s, 4410, false, 1.0f, 120.0f, 0.0);
    const float lfo = matrix->getSourceValue(ModulationMatrix::lfo1Source);
    const float adsr = matrix->getSourceValue(ModulationMatrix::adsrSource);
    // Each block adds 4410 / 44100 = 0.1 to the phase, and the rising saw is 2 x 0.2 - 1 = -0.6.
    EXPECT_NEAR(lfo, -0.6f, 1e-5f); // two tenths of a 1 Hz cycle at the default 44.1 kHz
    EXPECT_GT(adsr, 0.0f);

    matrix->prepare(0.0, 512);
    EXPECT_EQ(matrix->getLfo1().phase, 0.0f);
    EXPECT_EQ(matrix->getLfo1().lastCycle, -1.0);
    EXPECT_EQ(matrix->getAdsr().stage, ModulationAdsr::idle);
    EXPECT_EQ(matrix->getAdsr().sustain, 0.25f) << "the stored sustain level survives prepare";
    EXPECT_EQ(matrix->getSourceValue(ModulationMatrix::adsrSource), 0.0f);

    // A loud input, a running host and a new song position would all move the sources if there
    // were a rate.
    matrix->updateSources(s, 4410, true, 1.0f, 120.0f, 3.0);
    EXPECT_EQ(matrix->getLfo1().phase, 0.0f);
    // The output stays at its reset value of 0; evaluating the rising saw at phase 0 would give -1
    // instead.
    EXPECT_EQ(matrix->getSourceValue(ModulationMatrix::lfo1Source), 0.0f);
    EXPECT_EQ(matrix->getSourceValue(ModulationMatrix::adsrSource), 0.0f);
}

// The matrix evaluates an LFO's shape only when it is read: block after block, whatever shape,
// sync and block length, what it gives must be what a plain LFO's advance returns, read or not.
TEST(ModulationMatrixLfoReading, ReadsWhatAdvanceReturnsWhetherOrNotReadEachBlock)
{
    struct Case
    {
        int shape;
        bool sync;
        bool playing;
    };
    // Covers free, host-synced and stopped-while-synced running. Shape 9 is no known shape and
    // must read as 0.
    const Case cases[] = { { ModulationLfo::sine, false, false },          { ModulationLfo::triangle, false, false },
                           { ModulationLfo::sawUp, true, true },           { ModulationLfo::sawDown, true, false },
                           { ModulationLfo::square, false, false },        { ModulationLfo::randomSampleAndHold, false, false },
                           { ModulationLfo::randomSampleAndHold, true, true }, { 9, false, false } };
    // Lengths from one sample to far beyond the 512 passed to prepare, so the phase must follow
    // the real block length.
    const int blockLengths[] = { 1, 7, 480, 33, 4800, 2 };
    for (const auto& c : cases)
    {
        auto matrix = std::make_unique<ModulationMatrix>();
        matrix->prepare(48000.0, 512);
        EXPECT_EQ(matrix->getSourceValue(ModulationMatrix::lfo1Source), 0.0f) << "nothing advanced yet";

        // The seeds must equal those of the matrix's own LFOs, otherwise the random shape draws
        // different values and the comparison fails.
        ModulationLfo reference1 { 0x4c464f31 }, reference2 { 0x4c464f32 };
        ParameterSnapshot s;
        s.modLfo1Wave = c.shape;
        s.modLfo1Sync = c.sync;
        s.modLfo1Rate = 3.7f;
        s.modLfo1SyncDiv = 9;
        s.modLfo2Wave = (c.shape + 2) % 6;
        s.modLfo2Rate = 11.0f;
        s.modSlots[0] = { ModulationMatrix::lfo1Source, 1, 1.0f };
        double ppq = 0.25;
        for (int block = 0; block < 120; ++block)
        {
            const int n = blockLengths[block % 6];
            matrix->updateSources(s, n, c.playing, 0.01f, 120.0f, ppq);
            // The references advance in every block with the same arguments, including blocks in
            // which the matrix is not read.
            const float expected1 = reference1.advance(c.shape, c.sync, n, c.playing, 48000.0, 3.7f, ppq,
                                                       varn::getSyncDivisionBeats(9), 120.0f);
            const float expected2 = reference2.advance(s.modLfo2Wave, false, n, c.playing, 48000.0, 11.0f, ppq,
                                                       varn::getSyncDivisionBeats(0), 120.0f);
            // Moves the song position by the block's length in beats at 120 bpm: 4800 samples are
            // 0.2 beats.
            ppq += n * 120.0 / (60.0 * 48000.0);
            // Skips blocks 1, 4, 7 and so on, which are the ones of 7 and 4800 samples, so the
            // largest phase steps happen unread.
            if (block % 3 == 1)
                continue; // not read in this block: the next reading must not lag behind
            ASSERT_EQ(matrix->getSourceValue(ModulationMatrix::lfo1Source), expected1) << c.shape << " block " << block;
            ASSERT_EQ(matrix->getSourceValue(ModulationMatrix::lfo2Source), expected2) << c.shape << " block " << block;
            ASSERT_EQ(matrix->getLfo1().phase, reference1.phase);

            // A slot reads the same value.
            ParameterSnapshot modulated = s;
            // Replaces slot 0 in a copy, so s keeps its own slot for the next block. From 0.5, a
            // depth of 0.25 can reach only 0.25 to 0.75, so the limits never hide a difference.
            modulated.modSlots[0] = { ModulationMatrix::lfo1Source, varn::getModulationDestinationIndex("tsBass"), 0.25f };
            modulated.tsBass = 0.5f;
            ParameterSnapshot byHand = modulated;
            if (expected1 != 0.0f)
                byHand.tsBass = juce::jlimit(0.0f, 1.0f, 0.5f + expected1 * 0.25f);
            matrix->applyToSnapshot(modulated);
            ASSERT_EQ(modulated.tsBass, byHand.tsBass);
        }
    }
}
