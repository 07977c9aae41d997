/*
 * Pins the numbers that tempo-synced effects depend on, and the defaults of the parameter record.
 * A division index selects a label and a length in beats; the divisor is that length times 60, and
 * the rate in Hz is the tempo over the divisor. The last test checks the snapshot's type traits
 * and initial values.
 */
#include "core/ParameterSnapshot.h"
#include "core/SyncDivisions.h"

#include <gtest/gtest.h>

#include <type_traits>

TEST(ParamsSyncDivisions, LabelsAndBeatLengthsInChoiceOrder)
{
    struct Row { int index; const char* label; float beats; };
    const Row rows[] = {
        { 0, "1/1", 4.0f },     { 1, "1/2", 2.0f },      { 2, "1/2 D", 3.0f },   { 3, "1/2 T", 1.333f },
        { 4, "1/4", 1.0f },     { 5, "1/4 D", 1.5f },    { 6, "1/4 T", 0.666f }, { 7, "1/8", 0.5f },
        { 8, "1/8 D", 0.75f },  { 9, "1/8 T", 0.333f },  { 10, "1/16", 0.25f },  { 11, "1/16 D", 0.375f },
        { 12, "1/16 T", 0.166f }, { 13, "1/32", 0.125f },
    };

    const auto choices = varn::getSyncDivisionChoices();
    ASSERT_EQ(choices.size(), 14);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(choices[row.index], juce::String(row.label));
        // Compared exactly, so a table entry of 4.0f / 3.0f would fail against 1.333f.
        EXPECT_EQ(varn::getSyncDivisionBeats(row.index), row.beats);
    }
}

TEST(ParamsSyncDivisions, TripletsAreTruncatedDecimalsNotThirds)
{
    // An LFO at "1/2 T" and 120 bpm must run at 120 / 79.98 Hz, not 120 / 80.
    EXPECT_FLOAT_EQ(varn::getSyncDivisionDivisor(3), 79.98f);
    EXPECT_FLOAT_EQ(varn::getSyncedRateHz(120.0f, 3), 120.0f / 79.98f);
    EXPECT_NE(varn::getSyncDivisionBeats(6), 2.0f / 3.0f);
}

TEST(ParamsSyncDivisions, OutOfRangeIndexAndNonPositiveTempoFallBack)
{
    for (int index : { -1, 14, 1000 })
    {
        // Valid indices run from 0 to 13; others act as a quarter note, 1 beat and so divisor 60.
        EXPECT_EQ(varn::getSyncDivisionBeats(index), 1.0f);
        EXPECT_EQ(varn::getSyncDivisionDivisor(index), 60.0f);
    }

    for (float bpm : { 0.0f, -30.0f })
    {
        // A tempo of zero or below counts as 120 bpm: 60000 / 120 * 1 beat = 500 ms, and 120 / 60
        // = 2 Hz.
        EXPECT_FLOAT_EQ(varn::getSyncedTimeMs(bpm, 4), 500.0f);
        EXPECT_FLOAT_EQ(varn::getSyncedRateHz(bpm, 4), 2.0f);
    }

    EXPECT_FLOAT_EQ(varn::getSyncedTimeMs(60.0f, 0), 4000.0f); // a whole note at 60 bpm
}

TEST(ParamsParameterSnapshot, IsAPlainCopyableRecordWithEightEmptySlots)
{
    // A member owning memory, such as a juce::String, would stop the build here;
    // ProcessorDispatchTest.cpp compares snapshots bytewise with memcmp.
    static_assert(std::is_trivially_copyable_v<ParameterSnapshot>);
    static_assert(! std::is_polymorphic_v<ParameterSnapshot>);

    const ParameterSnapshot snapshot;
    EXPECT_EQ(snapshot.oversampleFactor, 4);
    EXPECT_EQ(snapshot.paCrossover, 100.0f);
    ASSERT_EQ(snapshot.modSlots.size(), 8u);
    for (const auto& slot : snapshot.modSlots)
    {
        EXPECT_EQ(slot.source, 0);
        EXPECT_EQ(slot.destination, 0);
        EXPECT_EQ(slot.depth, 0.0f);
    }
}
