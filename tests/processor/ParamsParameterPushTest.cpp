/*
 * Checks how readParameterSnapshot turns the processor's parameters into a ParameterSnapshot.
 * Tests set parameters in their own units, read a snapshot and look at its fields, covering plain
 * values, the derived fields and the modulation slots. One test moves the parameters one at a time
 * and compares whole records byte by byte, so a parameter that was added to the layout but not to
 * the read is caught without a line of its own. Fields that no parameter feeds must keep what the
 * record already held.
 */
#include "ParamsTestProcessor.h"

#include "processor/ParameterPush.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
class ParamsParameterPush : public ::testing::Test
{
protected:
    std::unique_ptr<ParamsTestProcessor> processor = std::make_unique<ParamsTestProcessor>();

    // For tests that look at single fields. Records returned by value are not fit for sameRecord,
    // because a copy need not preserve padding.
    ParameterSnapshot push() const { return varn::readParameterSnapshot(processor->state); }

    // Value-initialised on the heap so padding is zero and whole records compare with memcmp.
    std::unique_ptr<ParameterSnapshot> pushInPlace() const
    {
        auto snapshot = std::make_unique<ParameterSnapshot>();
        // Filled through the overload that writes into an existing record, so the zeroed padding
        // is not lost in a copy.
        varn::readParameterSnapshot(processor->state, *snapshot);
        return snapshot;
    }
};

// Compares bytes, padding included, so both records must come from pushInPlace. It is stricter
// than comparing values: 0.0f and -0.0f count as different.
bool sameRecord(const ParameterSnapshot& a, const ParameterSnapshot& b)
{
    return std::memcmp(&a, &b, sizeof(ParameterSnapshot)) == 0;
}
} // namespace

TEST_F(ParamsParameterPush, DefaultPushCarriesTheParameterDefaultsNotTheRecordDefaults)
{
    const auto s = push();

    // Fields whose record default differs from the parameter default.
    EXPECT_FLOAT_EQ(s.acousticNotchFreq, 98.0f);
    EXPECT_FLOAT_EQ(s.acousticPiezoMicBlend, 0.75f);
    EXPECT_FLOAT_EQ(s.acousticBoostDb, 0.0f);
    EXPECT_FLOAT_EQ(s.subOctaveLevel, 0.7f);
    EXPECT_FLOAT_EQ(s.subOctaveSub2Level, 0.4f);
    EXPECT_FLOAT_EQ(s.subOctaveUpperLevel, 0.2f);
    EXPECT_EQ(s.modPosition, 1);
    EXPECT_FLOAT_EQ(s.delayMix, 0.0f);
    EXPECT_EQ(s.reverbType, 1);
    EXPECT_FLOAT_EQ(s.reverbMix, 0.0f);
    EXPECT_FLOAT_EQ(s.synthOsc2Detune, 0.0f);

    // Derived and parameterless fields.
    EXPECT_EQ(s.oversampleFactor, 4);
    EXPECT_EQ(s.synthPolyMode, 0);
    EXPECT_FLOAT_EQ(s.paCrossover, 100.0f);

    // A sample of each kind.
    EXPECT_TRUE(s.gateEnabled);
    EXPECT_TRUE(s.delayCrystalOffset);
    EXPECT_FALSE(s.compEnabled);
    EXPECT_EQ(s.cabType, 1);
    EXPECT_EQ(s.delay2SyncDivision, 8);
    EXPECT_EQ(s.reverb2Type, 2);
    EXPECT_EQ(s.clipStages, 3);
    EXPECT_FLOAT_EQ(s.standaloneBpm, 120.0f);
    EXPECT_FLOAT_EQ(s.modAdsrThreshold, -36.0f);
    for (const auto& slot : s.modSlots)
    {
        EXPECT_EQ(slot.source, 0);
        EXPECT_EQ(slot.destination, 0);
        EXPECT_EQ(slot.depth, 0.0f);
    }
}

TEST_F(ParamsParameterPush, EveryParameterReachesTheRecordExceptThePolyphonyFlag)
{
    const auto defaults = pushInPlace();

    for (auto* p : processor->getParameters())
    {
        // Every parameter must be a RangedAudioParameter, as the cast is used without a check.
        auto& param = *dynamic_cast<juce::RangedAudioParameter*>(p);
        const auto id = param.paramID;
        if (id == "pitchType")
            continue; // a single choice: nothing to move it to

        const float defaultValue = param.getDefaultValue();
        // Goes to the end of the range farther from the default, so the value really changes.
        // reverbType, at 1 of 0 to 6, is about 0.17 and goes to 1; masterInputGain sits at exactly
        // 0.5 and goes to 0.
        param.setValueNotifyingHost(defaultValue < 0.5f ? 1.0f : 0.0f);
        const auto moved = pushInPlace();
        // Put back before the checks, so each comparison differs from the defaults by one
        // parameter only.
        param.setValueNotifyingHost(defaultValue);

        if (id == "synthPolyMode")
            EXPECT_TRUE(sameRecord(*moved, *defaults)) << "the engine must not read " << id;
        else
            EXPECT_FALSE(sameRecord(*moved, *defaults)) << id << " does not reach the snapshot";
    }

    // Confirms that every parameter returned to its default. A leftover change would have made
    // later parameters seem to reach the record when they did not.
    EXPECT_TRUE(sameRecord(*pushInPlace(), *defaults));
}

TEST_F(ParamsParameterPush, OversamplingChoiceBecomesAPowerOfTwo)
{
    const std::pair<int, int> cases[] = { { 0, 1 }, { 1, 2 }, { 2, 4 }, { 3, 8 } };
    for (auto [index, factor] : cases)
    {
        // set takes the choice index as a plain float; the factor is 2 to the power of that index,
        // so index 3 gives 8.
        processor->set("oversampleFactor", (float) index);
        EXPECT_EQ(push().oversampleFactor, factor) << "choice " << index;
    }
}

TEST_F(ParamsParameterPush, ChordVoicingDecidesPolyphonyWhateverThePolyModeParameterSays)
{
    for (int chord = 0; chord < 8; ++chord)
    {
        // Both settings are tried with each chord, so the parameter is shown to have no say: chord
        // 0 gives 0 even with the parameter at 1, and chord 3 gives 1 even with it at 0.
        for (float polyParameter : { 0.0f, 1.0f })
        {
            processor->set("synthChordMode", (float) chord);
            processor->set("synthPolyMode", polyParameter);
            const auto s = push();
            EXPECT_EQ(s.synthChordMode, chord);
            EXPECT_EQ(s.synthPolyMode, chord > 0 ? 1 : 0) << "chord " << chord << ", poly " << polyParameter;
        }
    }
}

TEST_F(ParamsParameterPush, ValuesAreConvertedByKind)
{
    // Only one of the three bypasses is set, so a read that mixed them up would show in the other
    // two. The negative values check that the sign survives both the whole-number and the float
    // conversion.
    processor->set("ampBypass", 1.0f);
    processor->set("gateEnabled", 0.0f);
    processor->set("formantVowel", 3.0f);
    processor->set("reverb2Type", 5.0f);
    processor->set("pitchSemitones", -7.0f);
    processor->set("synthOsc2Interval", 12.0f);
    processor->set("gateThreshold", -42.5f);
    processor->set("synthPitchEnvDepth", -24.0f);

    const auto s = push();
    EXPECT_EQ(s.ampBypass, 1.0f);
    EXPECT_EQ(s.preampBypass, 0.0f);
    EXPECT_EQ(s.powerAmpBypass, 0.0f);
    EXPECT_FALSE(s.gateEnabled);
    EXPECT_EQ(s.formantVowel, 3.0f);
    EXPECT_EQ(s.reverb2Type, 5);
    EXPECT_EQ(s.pitchSemitones, -7);
    EXPECT_EQ(s.synthOsc2Interval, 12);
    EXPECT_FLOAT_EQ(s.gateThreshold, -42.5f);
    EXPECT_FLOAT_EQ(s.synthPitchEnvDepth, -24.0f);
}

TEST_F(ParamsParameterPush, ModulationSlotsAreFilledSlotBySlot)
{
    // Slot IDs count from 1 and the array from 0, so modSlot3 fills modSlots[2]. Slot 2 is left
    // alone to show that its neighbours do not spill into it.
    processor->set("modSlot1Source", 1.0f);
    processor->set("modSlot1Dest", 1.0f);
    processor->set("modSlot1Depth", 0.25f);
    processor->set("modSlot3Source", 4.0f);
    processor->set("modSlot3Dest", 176.0f);
    processor->set("modSlot3Depth", -0.5f);
    processor->set("modSlot8Source", 2.0f); // destination left at "None"
    processor->set("modSlot8Depth", 1.0f);

    const auto s = push();
    EXPECT_EQ(s.modSlots[0].source, 1);
    EXPECT_EQ(s.modSlots[0].destination, 1);
    EXPECT_FLOAT_EQ(s.modSlots[0].depth, 0.25f);
    EXPECT_EQ(s.modSlots[1].source, 0);
    EXPECT_EQ(s.modSlots[2].source, 4);
    EXPECT_EQ(s.modSlots[2].destination, 176);
    EXPECT_FLOAT_EQ(s.modSlots[2].depth, -0.5f);
    EXPECT_EQ(s.modSlots[7].source, 2);
    EXPECT_EQ(s.modSlots[7].destination, 0);
    EXPECT_FLOAT_EQ(s.modSlots[7].depth, 1.0f);

    // paCrossover has no parameter and is never overwritten by a push.
    auto existing = std::make_unique<ParameterSnapshot>();
    // 250 differs from the record's default of 100, so a read that reset the field would be
    // noticed. The slot check after it proves that the same read did fill the record.
    existing->paCrossover = 250.0f;
    varn::readParameterSnapshot(processor->state, *existing);
    EXPECT_EQ(existing->paCrossover, 250.0f);
    EXPECT_EQ(existing->modSlots[2].destination, 176);
}
