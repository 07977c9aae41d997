/*
 * Checks the table of modulation destinations, in which a destination is known by its index and
 * index 0 means "None". The labels, the lookup by parameter ID and the table entries must all
 * agree on that index. Each entry also carries a rule, a scale, a low and high limit, and a
 * pointer to a ParameterSnapshot member that fits the rule. Several tests pin fixed indices, so
 * inserting an entry in the middle of the table breaks them.
 */
#include "processor/ModulationDestinations.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using varn::ModulationDestination;
using Rule = ModulationDestination::Rule;

TEST(ParamsModulationDestinations, LabelsRunFromNoneToAiTemperature)
{
    const auto labels = varn::getModulationDestinationLabels();
    ASSERT_EQ(labels.size(), 177);
    EXPECT_EQ(labels[0], "None");
    EXPECT_EQ(labels[1], "Preamp Gain");
    EXPECT_EQ(labels[176], "AI Temperature");

    const auto& table = varn::getModulationDestinations();
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
    // addresses.
    EXPECT_STREQ(table[1].parameterId, "preampGain");
    EXPECT_STREQ(table[176].parameterId, "aiTemperature");
}

TEST(ParamsModulationDestinations, LookupByParameterId)
{
    struct Row { const char* id; int index; };
    // "PreampGain" differs from the first row only in its capital, so the lookup must respect
    // case.
    const Row rows[] = {
        { "preampGain", 1 },   { "paCrossover", 24 }, { "pitchSemitones", 71 },
        { "delayCrystalOffset", 112 }, { "delay2CrystalOffset", 123 }, { "clipStages", 165 },
        { "aiTemperature", 176 },
        // Not modulatable, unknown or empty: all map to "None".
        { "cabType", 0 }, { "modSlot1Depth", 0 }, { "PreampGain", 0 }, { "", 0 },
    };
    for (const auto& row : rows)
        EXPECT_EQ(varn::getModulationDestinationIndex(row.id), row.index) << row.id;

    // Every listed ID finds its own index, so no ID is listed twice.
    const auto& table = varn::getModulationDestinations();
    for (int index = 1; index < varn::numModulationDestinations; ++index)
        EXPECT_EQ(varn::getModulationDestinationIndex(table[(size_t) index].parameterId), index);
}

TEST(ParamsModulationDestinations, RulesCarryTheMatchingSnapshotField)
{
    const auto& table = varn::getModulationDestinations();
    EXPECT_EQ(table[0].rule, Rule::none);

    std::set<std::string> wholeNumbers, noEffect;
    for (int index = 1; index < varn::numModulationDestinations; ++index)
    {
        const auto& d = table[(size_t) index];
        SCOPED_TRACE(d.parameterId);
        EXPECT_NE(d.rule, Rule::none);
        // Each pointer is set exactly when its rule needs it, so an entry with Rule::noEffect has
        // neither, and its scale and limits go unchecked.
        EXPECT_EQ(d.floatField != nullptr, d.rule == Rule::continuous);
        EXPECT_EQ(d.intField != nullptr, d.rule == Rule::wholeNumbers);
        if (d.rule == Rule::continuous || d.rule == Rule::wholeNumbers)
        {
            EXPECT_GT(d.scale, 0.0f);
            EXPECT_LT(d.low, d.high);
        }
        if (d.rule == Rule::wholeNumbers)
            wholeNumbers.insert(d.parameterId);
        if (d.rule == Rule::noEffect)
            noEffect.insert(d.parameterId);
    }
    EXPECT_EQ(wholeNumbers, (std::set<std::string> { "pitchSemitones", "synthOsc1Interval", "synthOsc2Interval", "clipStages" }));
    EXPECT_EQ(noEffect, (std::set<std::string> { "delayCrystalOffset", "delay2CrystalOffset" }));

    // The field pointers reach the field named by the ID: write through one and read it back.
    ParameterSnapshot snapshot;
    // Index 24 is paCrossover, 165 is clipStages and 148 is masterVol. A pointer to a neighbouring
    // member of the same type would compile, and only this write and read-back would show it.
    snapshot.*(table[24].floatField) = 321.0f;
    EXPECT_EQ(snapshot.paCrossover, 321.0f);
    snapshot.*(table[165].intField) = 7;
    EXPECT_EQ(snapshot.clipStages, 7);
    snapshot.*(table[148].floatField) = 0.25f;
    EXPECT_EQ(snapshot.masterVol, 0.25f);
}

TEST(ParamsModulationDestinations, MatrixRangesDifferFromParameterRangesWhereIntended)
{
    struct Row { int index; const char* id; float scale, low, high; };
    // The scale need not equal the width of the limits: synthOsc1Interval has scale 12 but spans
    // 24, from -12 to 12, while its parameter runs only from 0 to 12. For paCrossover the two
    // agree, as 500 - 20 = 480.
    const Row rows[] = {
        { 24, "paCrossover", 480.0f, 20.0f, 500.0f },
        { 84, "synthOsc1Interval", 12.0f, -12.0f, 12.0f },
        { 85, "synthOsc1Detune", 100.0f, -100.0f, 100.0f },
        { 90, "synthGlide", 2000.0f, 0.0f, 1000.0f },
        { 91, "synthAttackSwell", 2000.0f, 0.0f, 2000.0f },
        { 148, "masterVol", 1.0f, 0.0f, 0.85f },
        { 150, "outGain", 18.0f, -24.0f, 12.0f },
        { 165, "clipStages", 7.0f, 1.0f, 8.0f },
    };
    const auto& table = varn::getModulationDestinations();
    for (const auto& row : rows)
    {
        const auto& d = table[(size_t) row.index];
        SCOPED_TRACE(row.id);
        EXPECT_STREQ(d.parameterId, row.id);
        EXPECT_EQ(d.scale, row.scale);
        EXPECT_EQ(d.low, row.low);
        EXPECT_EQ(d.high, row.high);
    }
}
