// What the presets of a category share: per parameter, how many presets set it and the span of
// their values, so an invented preset cannot drift out of its family's sound or set a module the
// category never touches.
#include "presets/factory/FactoryPresetSet.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <tuple>
#include <set>

namespace
{
using Kordo::AI::factoryPresetSet;
using ValueMap = std::map<juce::String, float>;

// Stands in ProfileRow::presets. A real count starts at 0 and only goes up, so -1 cannot be
// mistaken for one.
constexpr int withinSpan = -1; // a family whose values must lie within the span, set by any number of presets

// One expected line of a category's profile. With a count, the span is the exact smallest and
// largest value found: { "preampGain", 12, 0.68f, 0.86f } fails if a thirteenth Lead preset sets
// the parameter, if one goes up to 0.87, and also if no preset reaches 0.86 any more. With
// withinSpan the two values are only limits.
struct ProfileRow
{
    // Looked up in a preset's values as it stands, so a misspelt id finds nothing and a counted
    // row then fails with 0 presets.
    const char* id;
    // How many presets set the parameter, whatever the value: a switch written as 0 counts as much
    // as one written as 1. A preset that leaves the parameter out does not count.
    int presets;
    // Both ends belong to the span. They are equal where the counted presets share one value, as
    // for a switch that is 1 wherever it is named.
    float lowest;
    float highest;
};

// The preset each name leaves on disk: its last write. The master volume is the level a preset
// plays at, set so the presets of a category play equally loud: no part of a family's sound.
std::map<juce::String, ValueMap> presetsOf(const juce::String& category)
{
    // Keyed by name, so the result is no longer in write order. Code that needs positions reads
    // factoryPresetSet() itself.
    std::map<juce::String, ValueMap> presets;
    for (const auto& write : factoryPresetSet())
        if (write.category == category)
        {
            // The assignment replaces the whole map of an earlier write with the same name.
            // Nothing is merged: a parameter that only the earlier write set is gone, and so it is
            // missing from the counts built on this map.
            presets[write.name] = ValueMap(write.values.begin(), write.values.end());
            // erase does nothing when the key is absent. Left in, masterVol would need a row in
            // each category that sets it, because expectProfile rejects a parameter without one.
            presets[write.name].erase("masterVol");
        }
    return presets;
}

// How many of a category's presets pick each index of a choice.
std::map<int, int> choiceCounts(const juce::String& category, const char* id)
{
    // The values are floats and the cast below cuts off a fraction, so this suits parameters that
    // hold whole numbers, negative ones included: -12.0 becomes -12.
    std::map<int, int> counts;
    // Presets that leave the choice unset are passed over, so the counts of one choice add up to
    // the count in its profile row. For cabType in Clean that is 4 + 4 + 3 + 1 + 1 + 1 + 1 = 15.
    for (const auto& [name, values] : presetsOf(category))
        if (const auto found = values.find(id); found != values.end())
            ++counts[static_cast<int>(found->second)];
    // An index that no preset picks has no entry at all. Comparing with a literal map therefore
    // checks the unused indexes too: a preset that moves to a new index lowers one count and adds
    // a key.
    return counts;
}

/** Every parameter a category's presets set must have a row; each row's count and span must hold.
    Values listed in `beyondSpan` are counted but kept out of the span. */
void expectProfile(const juce::String& category, const std::vector<ProfileRow>& rows,
                   const std::set<std::pair<juce::String, juce::String>>& beyondSpan = {})
{
    // presetsOf builds a new map on each call, so both passes below share this one. The first pass
    // goes from the rows to the presets, the second from the presets to the rows, and only
    // together do they tie the table to the category in both directions.
    const auto presets = presetsOf(category);
    // Filled from the rows, counted or withinSpan alike, for the second pass to check against.
    std::set<juce::String> profiled;
    for (const auto& row : rows)
    {
        // Names the row in a failure message, since the same few checks below serve every row of
        // every category.
        SCOPED_TRACE(category + " / " + row.id);
        profiled.insert(row.id);
        int setting = 0;
        // The two extremes start at opposite ends so that the first value replaces both. If no
        // value is taken in, they stay there: a withinSpan row then passes, as the largest float
        // is above its lower limit and the lowest float below its upper one, while a counted row
        // fails on its span.
        float lowest = std::numeric_limits<float>::max();
        // lowest() is the most negative float. min() would be the smallest positive one and would
        // win over spans that lie wholly below zero, such as compThreshold from -22 to -14.
        float highest = std::numeric_limits<float>::lowest();
        for (const auto& [name, values] : presets)
        {
            const auto found = values.find(row.id);
            if (found == values.end())
                continue;
            // Counted before the beyondSpan test, so a listed value still adds to the row's count.
            // In Clean the msSideAir row expects 3 presets, "Stereo Glass Widener" included, while
            // that preset has no say in the 0.25 to 0.3 span.
            ++setting;
            // Both the name and the parameter must match, so the other values of a listed preset
            // stay in their spans.
            if (beyondSpan.count({ name, row.id }) != 0)
                continue;
            lowest = std::min(lowest, found->second);
            highest = std::max(highest, found->second);
        }
        // Such a row ends here: its count is not checked and its ends need not be reached. A
        // single value of 2.5 satisfies limits of 2 and 3, where a counted row would fail at both
        // ends.
        if (row.presets == withinSpan)
        {
            EXPECT_GE(lowest, row.lowest);
            EXPECT_LE(highest, row.highest);
            continue;
        }
        // Exact, so adding or removing a preset means editing each row it touches. The highest
        // counts of the twelve categories, 15 Clean, 12 Crunch, 14 Vintage, 21 Heavy, 12 Lead, 25
        // Synth, 7 Experimental, 17 Ambient, 12 Fuzz, 2 Acoustic, 6 Bass and 4 Lo-Fi, add up to
        // 147, the number of distinct presets the play test expects.
        EXPECT_EQ(setting, row.presets);
        // EXPECT_FLOAT_EQ allows 4 units in the last place, enough to absorb rounding but not a
        // changed setting. A span that has become narrower than the table fails as much as one
        // that has become wider.
        EXPECT_FLOAT_EQ(lowest, row.lowest);
        EXPECT_FLOAT_EQ(highest, row.highest);
    }
    // The other direction: a parameter that a preset sets but no row names fails here, whatever
    // its value. Values listed in beyondSpan need a row as well, since only the rows fill the set.
    for (const auto& [name, values] : presets)
        for (const auto& [id, value] : values)
            EXPECT_EQ(profiled.count(id), 1u) << name << " sets " << id << ", which its category never sets";
}
} // namespace

// Looks at which parameters are written and not at their values, so writing one of these switches
// as 0 fails too. The three categories' own profiles have no row for them either; this test states
// the rule for all three at once and still holds if a row is added to one of those tables.
TEST(FactoryPresetProfile, CleanCrunchAndVintageLeaveGateBoostSynthAndSecondEffectsAlone)
{
    // Whole names, matched exactly. delayEnabled and reverbEnabled are barred while delayMix and
    // reverbMix are not, and all three categories have presets that set those two.
    const juce::StringArray untouched { "gateEnabled", "gateThreshold", "gateAttack", "gateRelease",
                                        "boostEnabled", "boostGain", "synthEnabled", "delay2Mix",
                                        "delay2Enabled", "reverb2Mix", "reverb2Enabled", "delayEnabled",
                                        "reverbEnabled" };
    for (const auto* category : { "Clean", "Crunch", "Vintage" })
        for (const auto& [name, values] : presetsOf(category))
        {
            for (const auto& [id, value] : values)
            {
                EXPECT_FALSE(untouched.contains(id)) << name << " sets " << id;
                // The prefixes also cover parameters the list does not spell out, such as
                // delay2Time. "delay2" does not match delayTime, so the first delay stays free.
                // Only the list bars boostEnabled, boostGain, delayEnabled and reverbEnabled.
                EXPECT_FALSE(id.startsWith("synth") || id.startsWith("gate") || id.startsWith("delay2")
                             || id.startsWith("reverb2"))
                    << name << " sets " << id;
            }
            // Only Clean bars the pedals: Crunch has 10 presets with driveEnabled and 1 with
            // fuzzEnabled, Vintage 2 and 1. Wrapping the category in a juce::String makes this
            // compare text and not pointers.
            if (juce::String(category) == "Clean")
            {
                // The sum is 0 only if neither key is present. A pedal switch written as off still
                // counts as present.
                EXPECT_EQ(values.count("driveEnabled") + values.count("fuzzEnabled"), 0u)
                    << name << " is a clean preset with a drive pedal";
            }
        }
}

// Bounds how many parameters a preset names. presetsOf has already taken out masterVol, so a write
// that sets it holds one more than is counted here: a Heavy write may have 53 entries with it and
// still pass.
TEST(FactoryPresetProfile, HeavyAndLeadMapsKeepTheirSizes)
{
    // Spelling the limits as size_t keeps the comparison with values.size() unsigned on both
    // sides. The tuples also need one common type, or the braced list could not be looped over.
    for (const auto& [category, smallest, largest] :
         { std::make_tuple("Heavy", size_t { 27 }, size_t { 52 }), std::make_tuple("Lead", size_t { 18 }, size_t { 51 }) })
        for (const auto& [name, values] : presetsOf(category))
        {
            // Both limits are inclusive: a Lead preset with exactly 18 or 51 parameters passes.
            EXPECT_GE(values.size(), smallest) << name;
            EXPECT_LE(values.size(), largest) << name;
        }
}

// Twelve presets, the highest count in the table. Rows at 11 or 12, such as preampGain,
// clipStages, tsBass, cabType, paGain, delayMix and reverbMix, are the shared recipe; rows at 1 or
// 2 record what single presets add to it.
TEST(FactoryPresetProfile, LeadPresetsShareOneRecipe)
{
    // The postEq rows from 1 to 8 kHz give limits only, so presets may differ in which of these
    // bands they set as long as each value lies from 2 to 3. delayMix and reverbMix are set by 12
    // presets yet start at 0.0: a preset may name an effect's mix and hold it at zero.
    expectProfile("Lead", {
        { "preampGain", 12, 0.68f, 0.86f },      { "clipStages", 11, 4.0f, 7.0f },
        { "biasAmount", 10, 0.48f, 0.58f },      { "interStageLpf", 4, 8800.0f, 12000.0f },
        { "nuclearMode", 2, 1.0f, 1.0f },        { "tsBass", 11, 0.4f, 0.52f },
        { "tsMid", 11, 0.5f, 0.7f },             { "tsTreble", 11, 0.42f, 0.68f },
        { "tsPresence", 10, 0.5f, 0.72f },       { "tsMidFreq", 2, 750.0f, 750.0f },
        { "tsMidQ", 2, 0.5f, 0.5f },             { "gateEnabled", 2, 1.0f, 1.0f },
        { "gateThreshold", 2, -45.0f, -45.0f },  { "gateAttack", 2, 1.0f, 1.0f },
        { "gateRelease", 2, 50.0f, 50.0f },      { "boostEnabled", 1, 1.0f, 1.0f },
        { "boostGain", 1, 5.0f, 5.0f },          { "driveEnabled", 10, 1.0f, 1.0f },
        { "driveType", 9, 1.0f, 1.0f },          { "driveGain", 10, 0.1f, 0.55f },
        { "driveTone", 6, 0.45f, 0.55f },        { "driveHpf", 2, 150.0f, 150.0f },
        { "driveMidFreq", 2, 1200.0f, 1200.0f }, { "driveMidGain", 2, 4.0f, 4.0f },
        { "driveMidQ", 2, 0.71f, 0.71f },        { "preEqP1Freq", 2, 700.0f, 700.0f },
        { "preEqP1Gain", 2, 3.0f, 3.0f },        { "preEqP1Q", 2, 0.71f, 0.71f },
        { "preEqP2Freq", 2, 2500.0f, 2500.0f },  { "preEqP2Gain", 2, 6.0f, 6.0f },
        { "preEqP2Q", 2, 0.71f, 0.71f },         { "cabType", 12, 2.0f, 14.0f },
        { "cabTilt", 11, 0.28f, 0.5f },          { "cabDistance", 11, 0.2f, 0.32f },
        { "cabLowCut", 12, 20.0f, 100.0f },      { "cabHighCut", 12, 8200.0f, 10000.0f },
        { "paGain", 12, 0.7f, 0.95f },           { "paSag", 8, 0.15f, 0.45f },
        { "paPresenceGain", 7, 1.0f, 3.5f },     { "paDepthGain", 6, 0.5f, 2.0f },
        { "paSagAttack", 2, 5.0f, 5.0f },        { "paSagRelease", 2, 100.0f, 100.0f },
        { "delayEnabled", 2, 0.0f, 1.0f },       { "delayMix", 12, 0.0f, 0.4f },
        { "delayTime", 11, 340.0f, 460.0f },     { "delayFeedback", 10, 0.32f, 0.65f },
        { "delayType", 3, 0.0f, 1.0f },          { "delayDucking", 2, 0.35f, 0.4f },
        { "delayModDepth", 2, 0.15f, 0.25f },    { "delayShimmer", 1, 0.4f, 0.4f },
        { "delayHighCut", 1, 10000.0f, 10000.0f }, { "reverbEnabled", 2, 0.0f, 1.0f },
        { "reverbMix", 12, 0.0f, 0.42f },        { "reverbType", 9, 0.0f, 3.0f },
        { "reverbSize", 10, 0.4f, 0.92f },       { "reverbDamp", 7, 0.25f, 0.65f },
        { "reverbPreDelay", 5, 10.0f, 22.0f },   { "reverbShimmer", 3, 0.25f, 0.5f },
        { "reverbModDepth", 1, 0.25f, 0.25f },   { "reverbHighCut", 1, 10000.0f, 10000.0f },
        { "stereoEnabled", 6, 1.0f, 1.0f },      { "widthHaas", 6, 0.55f, 0.82f },
        { "msSideAir", 2, 0.28f, 0.3f },         { "postEqEnabled", 7, 1.0f, 1.0f },
        { "postEq500Hz", 4, -2.5f, -1.5f },      { "postEq1kHz", withinSpan, 2.0f, 3.0f },
        { "postEq2kHz", withinSpan, 2.0f, 3.0f }, { "postEq4kHz", withinSpan, 2.0f, 3.0f },
        { "postEq8kHz", withinSpan, 2.0f, 3.0f }, { "phaserEnabled", 1, 1.0f, 1.0f },
        { "phaserRate", 1, 0.5f, 0.5f },         { "phaserDepth", 1, 0.68f, 0.68f },
        { "wahEnabled", 1, 1.0f, 1.0f },         { "wahSens", 1, 0.41f, 0.41f },
        { "wahRes", 1, 0.06f, 0.06f },           { "wahFreq", 1, 540.8f, 540.8f },
        { "pitchEnabled", 1, 1.0f, 1.0f },       { "pitchType", 1, 0.0f, 0.0f },
        { "pitchSemitones", 1, 7.0f, 7.0f },     { "pitchMix", 1, 0.4f, 0.4f },
        { "formantEnabled", 1, 1.0f, 1.0f },     { "formantVowel", 1, 0.0f, 0.0f },
        { "formantSens", 1, 0.85f, 0.85f },      { "formantLfoRate", 1, 1.8f, 1.8f },
        { "formantMix", 1, 0.75f, 0.75f },
    });
}

// All 15 presets are held to a preampGain from 0.15 to 0.38 and a clipStages from 1 to 3. Fourteen
// of them set reverbMix, with 0.1 as the lowest value, so none of those writes its reverb as
// silent.
TEST(FactoryPresetProfile, CleanPresetsStayLowGainWithTheirAmbience)
{
    // phaserRate, phaserDepth and preEqHpfFreq are free within wide limits while their switches
    // are counted: exactly 1 preset may name phaserEnabled, but the rate it picks can change
    // without an edit here.
    expectProfile("Clean",
                  {
                      { "preampGain", 15, 0.15f, 0.38f },       { "clipStages", 15, 1.0f, 3.0f },
                      { "biasAmount", 14, 0.3f, 0.65f },        { "tsBass", 15, 0.38f, 0.7f },
                      { "tsMid", 15, 0.42f, 0.58f },            { "tsTreble", 15, 0.28f, 0.75f },
                      { "tsPresence", 15, 0.2f, 0.72f },        { "cabType", 15, 1.0f, 14.0f },
                      { "cabTilt", 15, 0.2f, 0.38f },           { "cabDistance", 15, 0.15f, 0.35f },
                      { "cabLowCut", 15, 60.0f, 100.0f },       { "cabHighCut", 15, 9000.0f, 15000.0f },
                      { "paGain", 14, 0.85f, 1.75f },           { "paSag", 13, 0.0f, 0.35f },
                      { "paPresenceGain", 12, -4.0f, 3.0f },    { "paDepthGain", 12, -1.5f, 3.0f },
                      { "reverbMix", 14, 0.1f, 0.42f },         { "reverbType", 14, 0.0f, 3.0f },
                      { "reverbSize", 14, 0.3f, 0.82f },        { "reverbDamp", 12, 0.25f, 0.8f },
                      { "reverbPreDelay", 3, 8.0f, 18.0f },     { "reverbShimmer", 2, 0.35f, 0.48f },
                      { "postEqEnabled", 13, 1.0f, 1.0f },      { "postEq250Hz", 2, 2.0f, 2.5f },
                      { "postEq500Hz", 8, -2.0f, 1.5f },        { "postEq2kHz", 4, 1.0f, 3.5f },
                      { "postEq4kHz", 7, -2.0f, 3.0f },         { "postEq8kHz", 6, 0.5f, 2.5f },
                      { "compEnabled", 5, 1.0f, 1.0f },         { "compThreshold", 5, -22.0f, -14.0f },
                      { "compRatio", 5, 2.5f, 4.0f },           { "compAttack", 4, 3.0f, 8.0f },
                      { "compRelease", 4, 50.0f, 120.0f },      { "compGain", 3, 2.0f, 3.0f },
                      { "compMode", 1, 0.0f, 0.0f },            { "stereoEnabled", 5, 1.0f, 1.0f },
                      { "widthHaas", 5, 0.55f, 0.85f },         { "msSideAir", 3, 0.25f, 0.3f },
                      { "delayMix", 3, 0.22f, 0.25f },          { "delayTime", 3, 120.0f, 480.0f },
                      { "delayFeedback", 3, 0.25f, 0.45f },     { "delayHighCut", 1, 9000.0f, 9000.0f },
                      { "chorusEnabled", 2, 1.0f, 1.0f },       { "chorusRate", 2, 0.8f, 1.3f },
                      { "chorusDepth", 2, 0.35f, 0.55f },       { "chorusMix", 2, 0.22f, 0.45f },
                      { "tremoloEnabled", 2, 1.0f, 1.0f },      { "tremoloRate", 2, 4.2f, 4.5f },
                      { "tremoloDepth", 2, 0.45f, 0.55f },      { "phaserEnabled", 1, 1.0f, 1.0f },
                      { "phaserRate", withinSpan, 0.1f, 10.0f }, { "phaserDepth", withinSpan, 0.0f, 1.0f },
                      { "preEqHpfEnabled", 1, 1.0f, 1.0f },     { "preEqHpfFreq", withinSpan, 20.0f, 500.0f },
                      { "preEqP1Freq", 1, 2200.0f, 2200.0f },   { "preEqP1Gain", withinSpan, -15.0f, 15.0f },
                      { "preEqP1Q", withinSpan, 0.1f, 5.0f },
                  },
                  { { "Stereo Glass Widener", "msSideAir" } });

    // The cabType row fixes only the ends, 1 and 14, and the count of 15. This fixes which indexes
    // lie between them and how often each is picked: moving one preset from 7 to 10 passes the row
    // and fails here.
    EXPECT_EQ(choiceCounts("Clean", "cabType"),
              (std::map<int, int> { { 10, 4 }, { 14, 4 }, { 7, 3 }, { 1, 1 }, { 2, 1 }, { 3, 1 }, { 6, 1 } }));
    // 4 + 4 + 3 + 3 = 14, the count of the reverbType row, so one Clean preset names no reverb
    // type.
    EXPECT_EQ(choiceCounts("Clean", "reverbType"), (std::map<int, int> { { 0, 4 }, { 3, 4 }, { 1, 3 }, { 2, 3 } }));
    // The reverb follows the list, not the name.
    EXPECT_EQ(presetsOf("Clean").at("60s Surf Spring Clean").at("reverbType"), 3.0f) << "\"Hall\"";
}

// preampGain starts at 0.4, above the Clean top of 0.38, so the two families do not overlap there.
// Ten of the twelve presets set driveEnabled, with driveGain no higher than 0.4, and one sets
// fuzzEnabled.
TEST(FactoryPresetProfile, CrunchPresetsPushTheAmpWithALowGainPedal)
{
    // A counted row would pin the value of an effect that a single preset uses. Here the switch
    // rows keep their count of 1, so a second preset cannot join unnoticed, and the withinSpan
    // rows leave the other settings free. The delay has no switch row, so delayMix does that job,
    // counted at 1 and pinned at 0.25.
    expectProfile("Crunch", {
        { "preampGain", 12, 0.4f, 0.65f },     { "clipStages", 12, 3.0f, 5.0f },
        { "biasAmount", 12, 0.5f, 0.75f },     { "tsBass", 12, 0.42f, 0.75f },
        { "tsMid", 12, 0.4f, 0.68f },          { "tsTreble", 12, 0.42f, 0.72f },
        { "tsPresence", 12, 0.35f, 0.72f },    { "driveEnabled", 10, 1.0f, 1.0f },
        { "driveType", 10, 0.0f, 2.0f },       { "driveGain", 10, 0.1f, 0.4f },
        { "driveTone", 8, 0.4f, 0.6f },        { "driveMidGain", 2, 2.5f, 3.5f },
        { "driveMidFreq", 1, 800.0f, 800.0f }, { "driveHpf", 1, 150.0f, 150.0f },
        { "cabType", 12, 2.0f, 14.0f },        { "cabTilt", 12, 0.2f, 0.35f },
        { "cabDistance", 12, 0.16f, 0.28f },   { "cabLowCut", 12, 75.0f, 95.0f },
        { "cabHighCut", 12, 8200.0f, 10500.0f }, { "paGain", 12, 0.58f, 1.2f },
        { "paSag", 12, 0.25f, 0.75f },         { "paPresenceGain", 11, -2.0f, 4.0f },
        { "paDepthGain", 10, 0.0f, 3.0f },     { "reverbMix", 10, 0.08f, 0.2f },
        { "reverbType", 10, 0.0f, 2.0f },      { "reverbSize", 8, 0.3f, 0.55f },
        { "reverbDamp", 8, 0.55f, 0.7f },      { "reverbPreDelay", 2, 8.0f, 10.0f },
        { "postEqEnabled", 9, 1.0f, 1.0f },    { "postEq250Hz", 4, 2.0f, 3.0f },
        { "postEq500Hz", 7, -3.0f, -1.0f },    { "postEq1kHz", 2, -2.5f, 1.5f },
        { "postEq2kHz", 3, 1.0f, 2.2f },       { "postEq4kHz", 1, 2.5f, 2.5f },
        { "postEq8kHz", 1, -1.5f, -1.5f },     { "fuzzEnabled", 1, 1.0f, 1.0f },
        { "fuzzGain", 1, 0.45f, 0.45f },       { "fuzzTone", 1, 0.55f, 0.55f },
        // One preset each; their settings are free within the parameters' ranges.
        { "compEnabled", 1, 1.0f, 1.0f },      { "compThreshold", withinSpan, -60.0f, 0.0f },
        { "compRatio", withinSpan, 1.0f, 20.0f }, { "compAttack", withinSpan, 0.1f, 100.0f },
        { "compRelease", withinSpan, 1.0f, 500.0f }, { "phaserEnabled", 1, 1.0f, 1.0f },
        { "phaserRate", withinSpan, 0.1f, 10.0f }, { "phaserDepth", withinSpan, 0.0f, 1.0f },
        { "flangerEnabled", 1, 1.0f, 1.0f },   { "flangerRate", withinSpan, 0.05f, 5.0f },
        { "flangerDepth", withinSpan, 0.0f, 1.0f }, { "flangerMix", withinSpan, 0.0f, 1.0f },
        { "flangerFeedback", withinSpan, 0.0f, 1.0f },
        { "delayMix", 1, 0.25f, 0.25f },       { "delayTime", withinSpan, 1.0f, 2000.0f },
        { "delayFeedback", withinSpan, 0.0f, 1.0f }, { "chorusEnabled", 1, 1.0f, 1.0f },
        { "chorusRate", withinSpan, 0.1f, 10.0f }, { "chorusDepth", withinSpan, 0.0f, 1.0f },
        { "chorusMix", withinSpan, 0.0f, 1.0f },
    });
    // 6 + 2 + 2 = 10, the count of both the driveType and the driveEnabled row.
    EXPECT_EQ(choiceCounts("Crunch", "driveType"), (std::map<int, int> { { 1, 6 }, { 0, 2 }, { 2, 2 } }));
    // 5 + 2 and five single picks make 12, one cabinet for each preset.
    EXPECT_EQ(choiceCounts("Crunch", "cabType"),
              (std::map<int, int> { { 5, 5 }, { 7, 2 }, { 2, 1 }, { 4, 1 }, { 6, 1 }, { 10, 1 }, { 14, 1 } }));
    // 5 + 3 + 2 = 10, so two of the twelve presets leave the reverb type unset.
    EXPECT_EQ(choiceCounts("Crunch", "reverbType"), (std::map<int, int> { { 0, 5 }, { 1, 3 }, { 2, 2 } }));
}

// biasAmount runs from 0.6 to 0.82 and paSag from 0.45 to 0.78, where Clean ends at 0.65 and 0.35.
// The table counts how many presets use each effect, such as 6 with tremolo, 4 with chorus and 2
// with phaser; it does not look at how effects combine within one preset.
TEST(FactoryPresetProfile, VintagePresetsRunHotBiasHeavySagAndOneCharacterEffect)
{
    // The highest count, 14 for cabType and cabTilt, is the number of presets, so a row at 11
    // leaves three that do not set the parameter. "Haunted Music Box" is one of the 14 cabTilt
    // values, but its 0.6 lies far above the 0.24 to 0.35 of the others, so it is listed at the
    // end and checked by itself below.
    expectProfile("Vintage",
                  {
                      { "preampGain", 13, 0.2f, 0.48f },      { "clipStages", 12, 2.0f, 4.0f },
                      { "biasAmount", 12, 0.6f, 0.82f },      { "tsBass", 11, 0.5f, 0.68f },
                      { "tsMid", 11, 0.48f, 0.58f },          { "tsTreble", 11, 0.38f, 0.65f },
                      { "tsPresence", 11, 0.28f, 0.6f },      { "cabType", 14, 3.0f, 17.0f },
                      { "cabTilt", 14, 0.24f, 0.35f },        { "cabDistance", 13, 0.2f, 0.3f },
                      { "cabLowCut", 13, 70.0f, 85.0f },      { "cabHighCut", 13, 7500.0f, 11000.0f },
                      { "paGain", 11, 0.92f, 1.5f },          { "paSag", 11, 0.45f, 0.78f },
                      { "paPresenceGain", 10, -3.5f, 2.0f },  { "paDepthGain", 11, 1.5f, 3.5f },
                      { "reverbMix", 12, 0.12f, 0.32f },      { "reverbType", 12, 0.0f, 3.0f },
                      { "reverbSize", 11, 0.42f, 0.72f },     { "reverbDamp", 10, 0.52f, 0.7f },
                      { "reverbPreDelay", 2, 5.0f, 12.0f },   { "delayMix", 6, 0.15f, 0.4f },
                      { "delayType", 3, 1.0f, 1.0f },         { "delayTime", 6, 80.0f, 400.0f },
                      { "delayFeedback", 6, 0.15f, 0.4f },    { "delayHighCut", 3, 5000.0f, 6000.0f },
                      { "delayLowCut", 1, 300.0f, 300.0f },   { "postEqEnabled", 7, 1.0f, 1.0f },
                      { "postEq250Hz", 5, 1.5f, 2.5f },       { "postEq500Hz", 2, -2.5f, -1.0f },
                      { "postEq4kHz", 6, -2.5f, 2.0f },       { "postEq8kHz", 3, -2.0f, 1.5f },
                      { "tremoloEnabled", 6, 1.0f, 1.0f },    { "tremoloRate", 6, 2.5f, 6.0f },
                      { "tremoloDepth", 6, 0.5f, 0.8f },      { "chorusEnabled", 4, 1.0f, 1.0f },
                      { "chorusRate", 4, 0.5f, 5.4f },        { "chorusDepth", 4, 0.58f, 0.95f },
                      { "chorusMix", 4, 0.42f, 0.6f },        { "phaserEnabled", 2, 1.0f, 1.0f },
                      { "phaserRate", 2, 0.8f, 2.5f },        { "phaserDepth", 2, 0.52f, 0.68f },
                      { "driveEnabled", 2, 1.0f, 1.0f },      { "driveGain", 2, 0.08f, 0.1f },
                      { "driveType", 2, 0.0f, 0.0f },
                      { "fuzzEnabled", 1, 1.0f, 1.0f },       { "wahEnabled", 1, 1.0f, 1.0f },
                      { "pitchEnabled", 1, 1.0f, 1.0f },      { "stereoEnabled", 1, 1.0f, 1.0f },
                      { "preEqP1Freq", 1, 4000.0f, 4000.0f },
                      // Values the sketches choose freely within the parameters' ranges.
                      { "fuzzGain", withinSpan, 0.0f, 1.0f }, { "fuzzTone", withinSpan, 0.0f, 1.0f },
                      { "wahSens", withinSpan, 0.0f, 1.0f },  { "wahRes", withinSpan, 0.0f, 1.0f },
                      { "wahFreq", withinSpan, 100.0f, 3000.0f }, { "pitchType", withinSpan, 0.0f, 0.0f },
                      { "pitchSemitones", withinSpan, -24.0f, 24.0f }, { "pitchMix", withinSpan, 0.0f, 1.0f },
                      { "msSideAir", withinSpan, 0.0f, 1.0f }, { "preEqP1Gain", withinSpan, -15.0f, 15.0f },
                      { "preEqP1Q", withinSpan, 0.1f, 5.0f },
                  },
                  { { "Haunted Music Box", "cabTilt" } });
    // 6 + 4 and four single picks make 14. The ends of the row, 3 and 17, are each held by one
    // preset, so moving either of those breaks the row as well as this count.
    EXPECT_EQ(choiceCounts("Vintage", "cabType"),
              (std::map<int, int> { { 7, 6 }, { 6, 4 }, { 3, 1 }, { 10, 1 }, { 13, 1 }, { 17, 1 } }));
    // 9 + 2 + 1 = 12, the count of the reverbType row; two presets set none.
    EXPECT_EQ(choiceCounts("Vintage", "reverbType"), (std::map<int, int> { { 2, 9 }, { 0, 2 }, { 3, 1 } }));
    // Takes the place of the span check that beyondSpan switches off for this value. The f suffix
    // matters: the stored value is a float, and 0.6 as a double would not compare equal to it.
    EXPECT_EQ(presetsOf("Vintage").at("Haunted Music Box").at("cabTilt"), 0.6f);
    // One of the nine presets at index 2. The count above would not notice two presets trading
    // their reverbs; this does for the one it names.
    EXPECT_EQ(presetsOf("Vintage").at("California Spring").at("reverbType"), 2.0f) << "\"Room\"";
    // The slapback echoes.
    for (const auto& [name, time] : { std::make_pair("50s Slapback", 105.0f), std::make_pair("Slapback Blues", 128.0f) })
    {
        // This has to be a copy. presetsOf returns a temporary map that is destroyed at the end of
        // the statement, so a reference into it would dangle during the checks below.
        const auto values = presetsOf("Vintage").at(name);
        // The delayTime row only bounds six presets from 80 to 400, so these two are held to their
        // own times here.
        EXPECT_EQ(values.at("delayTime"), time) << name;
        // 0.15 is the low end of the delayFeedback row, and the 5000 below is that of
        // delayHighCut. Changing both presets therefore also breaks the rows, unless another
        // preset holds the same value.
        EXPECT_EQ(values.at("delayFeedback"), 0.15f) << name;
        EXPECT_EQ(values.at("delayHighCut"), 5000.0f) << name;
        EXPECT_EQ(values.at("delayType"), 1.0f) << name << " uses the \"Analog\" delay";
    }
}

// Rows at 20 or 21 of the 21 presets are the shared chain, among them preampGain, clipStages,
// interStageLpf, gateEnabled, driveEnabled, cabType, paGain and postEqEnabled. A row at 20 leaves
// out just one preset, and two of those absences are named further down.
TEST(FactoryPresetProfile, HeavyPresetsShareTheHighGainRhythmChain)
{
    // driveHpf is set by 19 presets, but two of them are kept out of its span, so 130 to 600
    // describes the other 17. reverbEnabled and dualMicEnabled run from 0 to 1 over two presets,
    // which means that one preset writes the switch as off and the other as on.
    expectProfile("Heavy",
                  {
                      { "preampGain", 21, 0.65f, 0.95f },      { "clipStages", 21, 6.0f, 8.0f },
                      { "biasAmount", 21, 0.3f, 0.75f },       { "interStageLpf", 21, 8000.0f, 10000.0f },
                      { "nuclearMode", 10, 1.0f, 2.0f },       { "tsBass", 20, 0.5f, 0.82f },
                      { "tsMid", 20, 0.22f, 0.68f },           { "tsTreble", 20, 0.35f, 0.68f },
                      { "tsPresence", 20, 0.3f, 0.75f },       { "tsBassFreq", 2, 100.0f, 100.0f },
                      { "tsMidFreq", 2, 600.0f, 750.0f },      { "tsMidQ", 2, 0.5f, 0.5f },
                      { "tsTrebleFreq", 2, 2000.0f, 2000.0f }, { "gateEnabled", 20, 1.0f, 1.0f },
                      { "gateThreshold", 20, -52.0f, -35.0f }, { "gateAttack", 19, 0.01f, 2.0f },
                      { "gateRelease", 19, 25.0f, 150.0f },    { "boostEnabled", 14, 1.0f, 1.0f },
                      { "boostGain", 14, 2.0f, 8.0f },         { "driveEnabled", 20, 1.0f, 1.0f },
                      { "driveType", 17, 1.0f, 2.0f },         { "driveGain", 20, 0.15f, 0.8f },
                      { "driveHpf", 19, 130.0f, 600.0f },      { "driveMidGain", 9, 1.5f, 6.0f },
                      { "driveMidFreq", 3, 1200.0f, 1600.0f }, { "driveMidQ", 3, 0.71f, 0.71f },
                      { "driveTone", 3, 0.5f, 0.6f },          { "fuzzEnabled", 1, 1.0f, 1.0f },
                      { "fuzzGain", 1, 0.65f, 0.65f },         { "fuzzTone", 1, 0.55f, 0.55f },
                      { "preEqHpfEnabled", 9, 1.0f, 1.0f },    { "preEqHpfFreq", 12, 90.0f, 250.0f },
                      { "preEqP1Freq", 5, 400.0f, 800.0f },    { "preEqP1Gain", 5, -8.0f, 3.0f },
                      { "preEqP1Q", 5, 0.71f, 2.0f },          { "preEqP2Freq", 3, 2500.0f, 2500.0f },
                      { "preEqP2Gain", 3, 5.0f, 6.0f },        { "preEqP2Q", 3, 0.71f, 0.71f },
                      { "deepEnabled", 4, 1.0f, 1.0f },        { "deepFreq", 4, 60.0f, 80.0f },
                      { "deepGain", 4, 4.0f, 5.0f },           { "deepQ", 4, 1.0f, 1.5f },
                      { "tamerDepth", 6, 0.7f, 0.85f },        { "cabType", 21, 1.0f, 13.0f },
                      { "cabTilt", 21, 0.2f, 0.4f },           { "cabDistance", 21, 0.0f, 0.35f },
                      { "cabLowCut", 20, 20.0f, 100.0f },      { "cabHighCut", 20, 7200.0f, 9000.0f },
                      { "cabThump", 1, 1.0f, 1.0f },           { "dualMicEnabled", 2, 0.0f, 1.0f },
                      { "micAType", 1, 0.0f, 0.0f },           { "micATilt", 1, 0.35f, 0.35f },
                      { "micADist", 1, 0.22f, 0.22f },         { "micBType", 1, 2.0f, 2.0f },
                      { "micBTilt", 1, 0.25f, 0.25f },         { "micBDist", 1, 0.3f, 0.3f },
                      { "dualMicBlend", 1, 0.5f, 0.5f },       { "paGain", 21, 0.5f, 1.0f } /* levelled: the quietest rhythm raised */,
                      { "paSag", 21, 0.0f, 0.6f },             { "paPresenceGain", 15, -3.0f, 4.0f },
                      { "paDepthGain", 20, 1.0f, 5.0f },       { "paSagAttack", 3, 5.0f, 5.0f },
                      { "paSagRelease", 3, 60.0f, 80.0f },     { "paDepthFreq", 2, 100.0f, 120.0f },
                      { "postEqEnabled", 20, 1.0f, 1.0f },     { "postEq500Hz", 17, -8.0f, -1.5f },
                      { "postEq1kHz", 5, 2.5f, 6.0f },         { "postEq2kHz", 8, 1.5f, 3.5f },
                      { "postEq4kHz", 8, 1.0f, 3.0f },         { "postEq250Hz", 7, -6.0f, 4.0f },
                      { "postEq8kHz", 2, -5.0f, 1.5f },        { "chorusEnabled", 1, 1.0f, 1.0f },
                      { "chorusType", 1, 0.0f, 0.0f },         { "chorusRate", 1, 0.8f, 0.8f },
                      { "chorusDepth", 1, 0.25f, 0.25f },      { "chorusMix", 1, 0.12f, 0.12f },
                      { "reverbEnabled", 2, 0.0f, 1.0f },      { "reverbType", 1, 1.0f, 1.0f },
                      { "reverbMix", 2, 0.0f, 0.15f },         { "reverbSize", 1, 0.35f, 0.35f },
                      { "phaserEnabled", 1, 1.0f, 1.0f },      { "phaserRate", 1, 0.3f, 0.3f },
                      { "phaserDepth", 1, 0.65f, 0.65f },      { "stereoEnabled", 1, 1.0f, 1.0f },
                      { "widthHaas", 1, 0.75f, 0.75f },        { "msSideAir", 1, 4.0f, 4.0f },
                      { "pitchEnabled", 1, 1.0f, 1.0f },       { "pitchType", 1, 0.0f, 0.0f },
                      { "pitchSemitones", 1, -5.0f, -5.0f },   { "pitchMix", 1, 1.0f, 1.0f },
                      { "delayEnabled", 1, 0.0f, 0.0f },       { "delayMix", 1, 0.0f, 0.0f },
                  },
                  { { "Tuned Down Doom", "driveHpf" }, { "Sludge Lord", "driveHpf" } });
    // 7 + 6 + 4 + 3 + 1 = 21. Four presets pick 13: the three doom presets checked below and one
    // more.
    EXPECT_EQ(choiceCounts("Heavy", "cabType"), (std::map<int, int> { { 1, 7 }, { 4, 6 }, { 13, 4 }, { 3, 3 }, { 2, 1 } }));
    // 10 + 7 = 17, while 20 presets set driveEnabled. The last loop of this test names three
    // presets that leave the type out.
    EXPECT_EQ(choiceCounts("Heavy", "driveType"), (std::map<int, int> { { 2, 10 }, { 1, 7 } }));

    // The doom presets are dark and sag; only they lower the power amp's presence.
    const auto heavy = presetsOf("Heavy");
    // Each limit keeps these presets at one end of the family's span: tsBass at 0.78 or more where
    // the family runs from 0.5 to 0.82, tsTreble at 0.38 or less where it starts at 0.35,
    // cabHighCut at 7500 or less where it starts at 7200. They may move within that corner without
    // an edit here.
    for (const auto* doom : { "Tuned Down Doom", "Sludge Lord", "Stoner Fuzz Doom" })
    {
        // A reference is enough here, because heavy is a named map that outlives the loop.
        const auto& values = heavy.at(doom);
        EXPECT_GE(values.at("tsBass"), 0.78f) << doom;
        EXPECT_LE(values.at("tsTreble"), 0.38f) << doom;
        EXPECT_LE(values.at("tsPresence"), 0.32f) << doom;
        // The family's paSag runs from 0 to 0.6, so this leaves the doom presets its top sixth.
        EXPECT_GE(values.at("paSag"), 0.5f) << doom;
        // cabType is an index, where nearness means nothing, so it is matched exactly and not
        // bounded like the settings around it.
        EXPECT_EQ(values.at("cabType"), 13.0f) << doom;
        EXPECT_LE(values.at("cabHighCut"), 7500.0f) << doom;
    }
    // Runs over the whole family, so that a preset outside the doom names is caught if it goes
    // below zero. It works one way only: a doom preset is not required to have a negative value.
    for (const auto& [name, values] : heavy)
    {
        // Only 15 of the 21 presets set paPresenceGain, so find is used where at() would throw for
        // the others. A value of exactly 0 is not looked at further. The row's low end of -3 means
        // that at least one preset does reach the check.
        if (const auto presence = values.find("paPresenceGain"); presence != values.end() && presence->second < 0.0f)
        {
            // "Sludge Lord" is spelled out because its name does not contain "Doom". A new preset
            // with that word in its name passes without an edit here.
            EXPECT_TRUE(name.contains("Doom") || name == "Sludge Lord") << name;
        }
    }
    // The two presets that set dualMicEnabled hold 0 and 1; this settles which of them holds the
    // 1.
    EXPECT_EQ(heavy.at("NWOBHM British Heavy").at("dualMicEnabled"), 1.0f);
    // count is used because absence is what is checked. The postEqEnabled row has 20 of the 21
    // presets, so this preset is the one left over.
    EXPECT_EQ(heavy.at("Virtuoso Precision Heavy").count("postEqEnabled"), 0u) << "its post EQ stays off";
    // The 0 of the two reverbEnabled values in the table. Here the switch is written as off, where
    // the post EQ switch above is not written at all.
    EXPECT_EQ(heavy.at("Virtuoso Precision Heavy").at("reverbEnabled"), 0.0f);
    // The gateEnabled row has 20 of the 21 presets, and this is the one it lacks.
    EXPECT_EQ(heavy.at("Tuned Down Doom").count("gateEnabled"), 0u) << "its gate stays at the defaults";
    // Three presets that leave out switches or types which much of the family writes, so absence
    // is checked and not a value.
    for (const auto* laterSeries : { "8-String Thall Low-G", "Gothenburg Melodeath", "Quad-Tracked Rhythm Wall" })
    {
        // Writing the type out, even with the index it already runs on, would raise the driveType
        // row above 17 and change the choice counts.
        EXPECT_EQ(heavy.at(laterSeries).count("driveType"), 0u) << laterSeries << " runs the \"Standard\" drive";
        EXPECT_EQ(heavy.at(laterSeries).count("preEqHpfEnabled"), 0u) << laterSeries;
        // These three account for the gap in the table: 12 presets set preEqHpfFreq but only 9 set
        // preEqHpfEnabled, and 12 - 3 = 9.
        EXPECT_EQ(heavy.at(laterSeries).count("preEqHpfFreq"), 1u) << laterSeries;
    }
}

// All 25 presets set synthEnabled and synthMix. The count of 16 for synthDryEnabled and
// synthDryLevel follows from the write order checked in the next test: 12 + 4 + 5 = 21 writes
// carry the pair, and five of those names are written again later without it, which leaves 16
// because only the last write counts.
TEST(FactoryPresetProfile, SynthPresetsFollowTheirFamilies)
{
    // Four Osc 2 detunes were given in cents; they are stored as fractions of the ±100-cent range
    // and kept out of the span the other five share.
    expectProfile("Synth", {
          { "synthEnabled", 25, 1.0f, 1.0f }, { "synthDryEnabled", 16, 0.0f, 0.0f },
          { "synthDryLevel", 16, 0.0f, 0.0f }, { "synthMode", 18, 0.0f, 1.0f },
          { "synthMix", 25, 0.5f, 0.95f }, { "synthOsc1Wave", 20, 0.0f, 8.0f },
          { "synthOsc1Level", 15, 0.6f, 0.8f }, { "synthOsc2Wave", 12, 0.0f, 7.0f },
          { "synthOsc2Level", 13, 0.0f, 0.75f }, { "synthOsc2Detune", 9, 0.15f, 0.32f },
          { "synthSubBypassFilter", 5, 0.0f, 1.0f }, { "synthCutoff", 22, 500.0f, 4800.0f },
          { "synthResonance", 22, 0.2f, 0.75f }, { "synthResonanceDrive", 15, 0.0f, 0.0f },
          { "cabType", 19, 8.0f, 15.0f }, { "delayMix", 15, 0.28f, 0.45f },
          { "delayTime", 13, 120.0f, 600.0f }, { "delayFeedback", 13, 0.3f, 0.65f },
          { "reverbMix", 14, 0.28f, 0.6f }, { "reverbSize", 12, 0.75f, 0.99f },
          { "reverbType", 7, 1.0f, 5.0f }, { "synthSubLevel", 8, 0.0f, 0.8f },
          { "synthSubOctave", 6, 0.0f, 1.0f }, { "synthSemFilterMorph", 1, 0.35f, 0.35f },
          { "synthEnvAttack", 8, 1.0f, 250.0f }, { "synthEnvRelease", 5, 1.0f, 800.0f },
          { "stereoEnabled", 6, 1.0f, 1.0f }, { "widthHaas", 6, 0.7f, 0.85f },
          { "msSideAir", 4, 0.35f, 0.5f }, { "chorusEnabled", 2, 1.0f, 1.0f },
          { "chorusType", 1, 1.0f, 1.0f }, { "chorusMix", 2, 0.45f, 0.6f },
          { "synthSubWave", 4, 3.0f, 7.0f }, { "synthHardSync", 2, 1.0f, 1.0f },
          { "synthFmDepth", 2, 0.2f, 0.4f }, { "synthWavefold", 6, 0.3f, 0.65f },
          { "synthFilterType", 1, 4.0f, 4.0f }, { "synthEnvDepth", 7, 0.55f, 0.8f },
          { "synthLfoRate", 6, 0.05f, 12.0f }, { "synthLfoDepth", 6, 0.49f, 0.8f },
          { "synthLfoWave", 1, 1.0f, 1.0f }, { "synthLfoDest", 1, 0.0f, 0.0f },
          { "synthLfoDelayTime", 1, 350.0f, 350.0f }, { "synthGlide", 6, 0.35f, 0.9f },
          { "delayType", 6, 1.0f, 3.0f }, { "widenerEnabled", 1, 1.0f, 1.0f },
          { "delayShimmer", 5, 0.4f, 0.7f }, { "phaserEnabled", 2, 1.0f, 1.0f },
          { "phaserRate", 2, 0.1f, 2.0f }, { "phaserDepth", 2, 0.7f, 0.9f },
          { "synthDrive", 1, 0.45f, 0.45f }, { "tremoloEnabled", 1, 1.0f, 1.0f },
          { "tremoloRate", 1, 8.0f, 8.0f }, { "tremoloDepth", 1, 0.9f, 0.9f },
          { "preEqP1Freq", 2, 700.0f, 800.0f }, { "preEqP1Gain", 2, 3.0f, 6.0f },
          { "preEqP1Q", 1, 2.0f, 2.0f }, { "synthPitchEnvDepth", 2, -5.0f, 5.0f },
          { "synthPitchEnvTime", 2, 40.0f, 80.0f }, { "synthAttackSwell", 4, 0.45f, 0.8f },
          { "reverbShimmer", 6, 0.3f, 0.75f }, { "paSag", 5, 0.3f, 0.8f },
          { "preampGain", 5, 0.25f, 0.6f }, { "synthFollower", 4, 1.0f, 1.0f },
          { "driveEnabled", 4, 1.0f, 1.0f }, { "driveType", 4, 1.0f, 1.0f },
          { "driveGain", 4, 0.25f, 0.35f }, { "driveTone", 4, 0.55f, 0.65f },
          { "driveHpf", 3, 720.0f, 800.0f }, { "driveMidFreq", 1, 1600.0f, 1600.0f },
          { "driveMidGain", 1, 6.0f, 6.0f }, { "clipStages", 4, 3.0f, 4.0f },
          { "nuclearMode", 4, 1.0f, 1.0f }, { "biasAmount", 4, 0.45f, 0.55f },
          { "preEqHpfEnabled", 1, 1.0f, 1.0f }, { "preEqHpfFreq", 1, 150.0f, 150.0f },
          { "preEqP2Freq", 1, 2500.0f, 2500.0f }, { "preEqP2Gain", 1, 6.0f, 6.0f },
          { "gateEnabled", 5, 0.0f, 1.0f }, { "gateThreshold", 4, -59.08f, -40.0f },
          { "paGain", 7, 0.85f, 2.0f } /* levelled: two drones raised to the category */, { "targetProfile", 4, 5.0f, 5.0f },
          { "synthVibratoRate", 3, 4.0f, 5.5f }, { "synthVibratoDepth", 3, 0.12f, 0.15f },
          { "synthOscCrossMod", 1, 0.3f, 0.3f }, { "synthFilterSlope", 1, 1.0f, 1.0f },
          { "synthRingMod", 1, 0.35f, 0.35f }, { "synthRingModEnvDepth", 1, -0.3f, -0.3f },
          { "synthOsc2Interval", 1, 0.0f, 0.0f }, { "synthChordMode", 1, 2.0f, 2.0f },
          { "synthVoicePanSpread", 1, 0.8f, 0.8f }, { "synthHpfCutoff", 1, 80.0f, 80.0f },
          { "synthArpEnabled", 1, 1.0f, 1.0f }, { "synthArpMode", 1, 0.0f, 0.0f },
          { "synthArpSync", 1, 1.0f, 1.0f }, { "synthArpSyncDivision", 1, 10.0f, 10.0f },
          { "synthArpGate", 1, 0.55f, 0.55f }, { "synthSubHarmonic", 1, 0.35f, 0.35f },
          { "gateRelease", 1, 10.0f, 10.0f }, { "cabTilt", 1, 0.3f, 0.3f },
          { "cabDistance", 1, 0.35f, 0.35f }, { "cabLowCut", 2, 35.0f, 90.0f },
          { "cabHighCut", 2, 8000.0f, 12000.0f }, { "chorusRate", 1, 0.8f, 0.8f },
          { "chorusDepth", 1, 0.8f, 0.8f }, { "reverbDamp", 1, 0.3f, 0.3f },
    }, { { "Alien Spaceship", "synthOsc2Detune" }, { "Radioactive Meltdown", "synthOsc2Detune" },
         { "Laser Harpsichord", "synthOsc2Detune" }, { "Retrofuturist Brass Swell", "synthOsc2Detune" } });

    using Counts = std::map<int, int>;
    // 10 + 8 = 18, so seven presets name no mode. Sixteen of the 18 are the presets that also set
    // the dry pair, since the next test requires synthMode beside it.
    EXPECT_EQ(choiceCounts("Synth", "synthMode"), (Counts { { 0, 10 }, { 1, 8 } }));
    // The counts add up to 20. No preset picks index 4, which the row's span of 0 to 8 cannot show
    // but the absent key does.
    EXPECT_EQ(choiceCounts("Synth", "synthOsc1Wave"),
              (Counts { { 0, 6 }, { 1, 2 }, { 2, 2 }, { 3, 1 }, { 5, 1 }, { 6, 4 }, { 7, 3 }, { 8, 1 } }));
    // 1 + 2 + 2 + 1 + 1 + 5 = 12, the count of the row; indexes 3 and 6 are picked by none.
    EXPECT_EQ(choiceCounts("Synth", "synthOsc2Wave"), (Counts { { 0, 1 }, { 1, 2 }, { 2, 2 }, { 4, 1 }, { 5, 1 }, { 7, 5 } }));
    // Four presets name a synthSubWave and, in the next check, six a synthSubOctave, so at least
    // two set the octave without naming a wave.
    EXPECT_EQ(choiceCounts("Synth", "synthSubWave"), (Counts { { 3, 2 }, { 4, 1 }, { 7, 1 } }));
    EXPECT_EQ(choiceCounts("Synth", "synthSubOctave"), (Counts { { 0, 5 }, { 1, 1 } }));
    // Counts levels of exactly 0. The synthOsc2Level row shows them only as its low end, 13
    // presets from 0 to 0.75, and would not notice a fourth.
    int silencedOsc2 = 0;
    // The key is looked for first because at() throws for the presets without it. The && groups
    // before the ?:, so each preset adds either 1 or 0.
    for (const auto& [name, values] : presetsOf("Synth"))
        silencedOsc2 += values.count("synthOsc2Level") != 0 && values.at("synthOsc2Level") == 0.0f ? 1 : 0;
    EXPECT_EQ(silencedOsc2, 3);
    // 3 + 15 + 1 = 19, so six of the 25 presets name no cabinet.
    EXPECT_EQ(choiceCounts("Synth", "cabType"), (Counts { { 8, 3 }, { 14, 15 }, { 15, 1 } }));
    // 1 + 1 + 4 = 6, as in the delayType row.
    EXPECT_EQ(choiceCounts("Synth", "delayType"), (Counts { { 1, 1 }, { 2, 1 }, { 3, 4 } }));
    // 1 + 1 + 1 + 4 = 7, as in the reverbType row; index 2 is picked by none.
    EXPECT_EQ(choiceCounts("Synth", "reverbType"), (Counts { { 1, 1 }, { 3, 1 }, { 4, 1 }, { 5, 4 } }));
}

// Reads the raw writes, where the profile tests see only the last write of each name. A write
// inserted or removed earlier in the set shifts every later position, so the ranges below must
// then move with it.
TEST(FactoryPresetProfile, SynthWritesKeepTheirSeriesShapes)
{
    // Positions in the write order: the compact patches, the full-rig leads, the feature presets,
    // and the later writes standing among other categories.
    struct Series
    {
        // Positions count from 1 and both ends belong to the series: 53 to 64 is twelve writes, at
        // indexes 52 to 63.
        int first, last;
        // Inclusive limits on the number of parameters in a write, with masterVol not counted.
        size_t smallest, largest;
        // If true, a write must name synthMode, synthDryEnabled and synthDryLevel, the last two at
        // 0. If false, the dry pair must be absent and synthMode is not checked.
        bool blockShape;
    };
    // The first three ranges join up from 53 to 73 and differ in size limits: a full-rig lead has
    // 44 to 51 parameters, a compact patch at most 28. Positions 74 to 101 belong to no series and
    // are not checked for shape.
    for (const auto& series : { Series { 53, 64, 15, 28, true }, Series { 65, 68, 44, 51, true },
                                Series { 69, 73, 13, 21, true }, Series { 102, 136, 11, 20, false } })
        for (int position = series.first; position <= series.last; ++position)
        {
            // operator[] does no range check, so the set must hold at least 136 writes for the
            // last series.
            const auto& write = factoryPresetSet()[static_cast<size_t>(position - 1)];
            // Needed for the last series, whose range mixes categories. In the others it also
            // means that a write of another category is passed over and not reported.
            if (write.category != "Synth")
                continue;
            SCOPED_TRACE(write.name + " at " + juce::String(position));
            // Built from this one write, so a later write of the same name does not replace it as
            // it would in presetsOf. It is not const because of the erase that follows.
            ValueMap values(write.values.begin(), write.values.end());
            values.erase("masterVol"); // the level it plays at
            EXPECT_GE(values.size(), series.smallest);
            EXPECT_LE(values.size(), series.largest);
            // The sum is 2 only if both keys are present and 0 only if neither is, so one key
            // without the other fails in either kind of series.
            EXPECT_EQ(values.count("synthDryEnabled") + values.count("synthDryLevel"), series.blockShape ? 2u : 0u);
            if (series.blockShape)
            {
                // An EXPECT does not stop the test, so execution goes on to the at() calls below,
                // which throw if a key is absent.
                EXPECT_EQ(values.count("synthMode"), 1u);
                EXPECT_EQ(values.at("synthDryEnabled"), 0.0f);
                EXPECT_EQ(values.at("synthDryLevel"), 0.0f);
            }
        }
    // The synth block's mixes stay between 0.65 and 0.8 (its five names written again later aside).
    for (int position = 53; position <= 73; ++position)
    {
        // The five writes at 60 to 64 are replaced by later ones of the same name, so their mixes
        // are not the ones left on disk.
        if (position >= 60 && position <= 64)
            continue;
        // There is no category filter here: the 21 positions less the five skipped are 16 writes,
        // and each must set synthMix or at() throws.
        const auto& write = factoryPresetSet()[static_cast<size_t>(position - 1)];
        const ValueMap values(write.values.begin(), write.values.end());
        // Tighter than the synthMix row of the profile, which runs from 0.5 to 0.95 over all 25
        // presets.
        EXPECT_GE(values.at("synthMix"), 0.65f) << write.name;
        EXPECT_LE(values.at("synthMix"), 0.8f) << write.name;
    }
}

// Seven presets with little in common: only cabType, cabLowCut and cabHighCut are set by all of
// them. The other rows describe what a few presets, often a single one, bring along.
TEST(FactoryPresetProfile, ExperimentalPresetsFollowTheirFamilies)
{
    // In a row with a count of 1 the two ends are the same number, so it checks one preset's
    // setting exactly. Changing that preset then means changing the row, and a second preset that
    // sets the parameter breaks the count.
    expectProfile("Experimental", {
          { "fuzzEnabled", 3, 1.0f, 1.0f }, { "fuzzGain", 3, 0.6f, 0.85f },
          { "fuzzTone", 1, 0.15f, 0.15f }, { "preEqHpfEnabled", 1, 1.0f, 1.0f },
          { "preEqHpfFreq", 1, 500.0f, 500.0f }, { "preEqP2Freq", 1, 3000.0f, 3000.0f },
          { "preEqP2Gain", 1, -12.0f, -12.0f }, { "preEqP2Q", 1, 2.0f, 2.0f },
          { "compEnabled", 1, 1.0f, 1.0f }, { "compThreshold", 1, -10.0f, -10.0f },
          { "compRatio", 1, 10.0f, 10.0f }, { "compGain", 1, 5.0f, 5.0f }, { "cabType", 7, 1.0f, 24.0f },
          { "cabTilt", 6, 0.3f, 0.4f }, { "cabDistance", 6, 0.15f, 0.32f },
          { "cabLowCut", 7, 90.0f, 120.0f }, { "cabHighCut", 7, 6500.0f, 11000.0f },
          { "chorusEnabled", 1, 1.0f, 1.0f }, { "chorusRate", 1, 8.0f, 8.0f },
          { "chorusDepth", 1, 0.25f, 0.25f }, { "chorusMix", 1, 0.45f, 0.45f },
          { "pitchEnabled", 4, 1.0f, 1.0f }, { "pitchType", 4, 0.0f, 0.0f },
          { "pitchSemitones", 4, -12.0f, 19.0f }, { "pitchMix", 4, 0.6f, 1.0f },
          { "synthEnabled", 1, 1.0f, 1.0f }, { "synthMix", 1, 0.5f, 0.5f },
          { "synthGlide", 1, 0.7f, 0.7f }, { "tremoloEnabled", 2, 1.0f, 1.0f },
          { "tremoloRate", 2, 10.0f, 12.0f }, { "tremoloDepth", 2, 0.95f, 1.0f },
          { "delayMix", 3, 0.4f, 0.45f }, { "delayTime", 3, 180.0f, 440.0f },
          { "delayFeedback", 3, 0.6f, 0.8f }, { "delayShimmer", 1, 0.5f, 0.5f },
          { "reverbMix", 4, 0.3f, 0.55f }, { "reverbSize", 3, 0.85f, 0.95f },
          { "preEqP1Freq", 1, 1500.0f, 1500.0f }, { "preEqP1Gain", 1, 6.0f, 6.0f },
          { "preEqP1Q", 1, 2.0f, 2.0f }, { "gateEnabled", 1, 1.0f, 1.0f },
          { "gateThreshold", 1, -35.0f, -35.0f }, { "gateRelease", 1, 10.0f, 10.0f },
          { "tamerHighEnabled", 1, 1.0f, 1.0f }, { "tamerHighSens", 1, 0.8f, 0.8f },
          { "tamerHighFreq", 1, 3200.0f, 3200.0f }, { "tamerHighDepth", 1, 10.0f, 10.0f },
          { "phaserEnabled", 2, 1.0f, 1.0f }, { "phaserRate", 2, 0.2f, 0.4f },
          { "phaserDepth", 2, 0.7f, 0.85f }, { "flangerEnabled", 2, 1.0f, 1.0f },
          { "flangerRate", 2, 1.5f, 4.0f }, { "flangerDepth", 2, 0.7f, 0.85f },
          { "flangerMix", 1, 0.6f, 0.6f }, { "delayDiffusion", 1, 0.8f, 0.8f },
          { "flangerFeedback", 1, 0.6f, 0.6f }, { "reverbShimmer", 1, 0.75f, 0.75f },
          { "formantEnabled", 1, 1.0f, 1.0f }, { "formantVowel", 1, 3.0f, 3.0f },
          { "formantSens", 1, 0.9f, 0.9f }, { "formantLfoRate", 1, 3.2f, 3.2f },
          { "formantMix", 1, 0.85f, 0.85f }, { "preampGain", 1, 0.65f, 0.65f },
          { "clipStages", 1, 5.0f, 5.0f }, { "paGain", 3, 0.95f, 1.778f } /* levelled: "Space Siren Pitch LFO" and "Black Hole Sweep" raised */,
    });
    using Counts = std::map<int, int>;
    // 1 + 2 + 1 + 2 + 1 = 7, one cabinet for each preset.
    EXPECT_EQ(choiceCounts("Experimental", "cabType"), (Counts { { 1, 1 }, { 5, 2 }, { 12, 1 }, { 14, 2 }, { 24, 1 } }));
    // The shifts are whole numbers, so the helper for choice indexes can count them too, and its
    // cast keeps the sign of -12. 1 + 2 + 1 = 4, the count of the pitchEnabled row.
    EXPECT_EQ(choiceCounts("Experimental", "pitchSemitones"), (Counts { { -12, 1 }, { 12, 2 }, { 19, 1 } }));
    // Bounds the length of each recipe as well as its contents: 15 to 21 parameters, both ends
    // allowed.
    for (const auto& [name, values] : presetsOf("Experimental"))
    {
        EXPECT_GE(values.size(), 15u) << name;
        EXPECT_LE(values.size(), 21u) << name;
    }
}

// Eleven of the 17 presets set gateEnabled, each to 0: the gate is written as off and not merely
// left alone. delayFeedback and reverbSize both reach 0.98 and so stay just under 1.
TEST(FactoryPresetProfile, AmbientPresetsKeepTheirCleanWideRecipe)
{
    // The msSideAir of "Infinite Granular Drone" counts towards the 11 of its row, while the span
    // of 0.22 to 0.42 is that of the other ten. reverbEnabled runs from 0 to 1 over three presets,
    // so at least one of them writes it as off.
    expectProfile("Ambient", {
          { "gateEnabled", 11, 0.0f, 0.0f }, { "preampGain", 14, 0.16f, 0.65f },
          { "clipStages", 14, 1.0f, 6.0f }, { "biasAmount", 12, 0.28f, 0.55f },
          { "tsBass", 11, 0.32f, 0.52f }, { "tsMid", 11, 0.38f, 0.5f }, { "tsTreble", 11, 0.5f, 0.75f },
          { "tsPresence", 11, 0.45f, 0.72f }, { "cabType", 17, 10.0f, 14.0f },
          { "cabTilt", 15, 0.25f, 0.38f }, { "cabDistance", 15, 0.28f, 0.42f },
          { "cabLowCut", 16, 40.0f, 120.0f }, { "cabHighCut", 17, 7500.0f, 16000.0f },
          { "paGain", 13, 0.9f, 1.65f }, { "paSag", 11, 0.02f, 0.3f }, { "paPresenceGain", 11, -1.0f, 3.0f },
          { "paDepthGain", 11, -2.0f, 1.5f }, { "stereoEnabled", 15, 1.0f, 1.0f },
          { "delayMix", 13, 0.35f, 0.7f }, { "delayFeedback", 13, 0.5f, 0.98f },
          { "delayShimmer", 6, 0.18f, 0.75f }, { "delayModDepth", 6, 0.18f, 0.3f },
          { "delayHighCut", 4, 7000.0f, 14500.0f }, { "reverbType", 12, 1.0f, 4.0f },
          { "reverbMix", 16, 0.32f, 0.78f }, { "reverbSize", 16, 0.72f, 0.98f },
          { "reverbDamp", 13, 0.08f, 0.8f }, { "reverbShimmer", 7, 0.55f, 0.85f },
          { "reverbPreDelay", 11, 10.0f, 35.0f }, { "reverbModDepth", 7, 0.3f, 0.6f },
          { "widenerEnabled", 5, 1.0f, 1.0f }, { "widthSpread", 5, 0.82f, 0.95f },
          { "widthHaas", 15, 0.65f, 0.98f }, { "msSideAir", 11, 0.22f, 0.42f },
          { "postEqEnabled", 4, 1.0f, 1.0f }, { "postEq500Hz", 1, -1.5f, -1.5f },
          { "postEq8kHz", 4, 2.0f, 2.5f }, { "delayTime", 11, 420.0f, 1000.0f },
          { "delay2Mix", 3, 0.2f, 0.3f }, { "delay2Time", 3, 310.0f, 750.0f },
          { "delay2Feedback", 3, 0.4f, 0.55f }, { "delay2Shimmer", 2, 0.35f, 0.5f },
          { "reverbModRate", 2, 0.2f, 0.3f }, { "reverb2Type", 2, 0.0f, 1.0f },
          { "reverb2Mix", 2, 0.25f, 0.3f }, { "reverb2Size", 2, 0.4f, 0.72f },
          { "reverb2Damp", 2, 0.15f, 0.5f }, { "delayDiffusion", 5, 0.55f, 0.95f },
          { "chorusEnabled", 3, 1.0f, 1.0f }, { "chorusMix", 3, 0.25f, 0.5f },
          { "chorusRate", 3, 0.5f, 1.5f }, { "chorusDepth", 3, 0.4f, 0.6f },
          { "delay2ModDepth", 1, 0.15f, 0.15f }, { "delayCrystalOffset", 3, 1.0f, 1.0f },
          { "flangerEnabled", 1, 1.0f, 1.0f }, { "flangerMix", 1, 0.2f, 0.2f },
          { "flangerRate", 1, 0.2f, 0.2f }, { "flangerDepth", 1, 0.5f, 0.5f },
          { "driveEnabled", 2, 1.0f, 1.0f }, { "driveType", 2, 1.0f, 1.0f }, { "driveGain", 2, 0.1f, 0.12f },
          { "driveTone", 2, 0.4f, 0.5f }, { "driveHpf", 1, 800.0f, 800.0f },
          { "pitchEnabled", 2, 1.0f, 1.0f }, { "pitchType", 2, 0.0f, 0.0f },
          { "pitchSemitones", 2, 12.0f, 12.0f }, { "pitchMix", 2, 0.35f, 0.8f },
          { "phaserEnabled", 2, 1.0f, 1.0f }, { "phaserRate", 2, 0.12f, 0.15f },
          { "phaserDepth", 2, 0.75f, 0.8f }, { "reverbLowCut", 1, 250.0f, 250.0f },
          { "synthEnabled", 2, 1.0f, 1.0f }, { "synthMix", 2, 0.3f, 0.6f },
          { "synthOsc1Level", 1, 0.5f, 0.5f }, { "synthOsc2Level", 1, 0.0f, 0.0f },
          { "synthDryEnabled", 1, 1.0f, 1.0f }, { "synthDryLevel", 1, 0.8f, 0.8f },
          { "wahEnabled", 1, 1.0f, 1.0f }, { "wahSens", 1, 0.0f, 0.0f }, { "wahRes", 1, 0.4f, 0.4f },
          { "wahFreq", 1, 1000.0f, 1000.0f }, { "compEnabled", 1, 1.0f, 1.0f },
          { "compThreshold", 1, -20.0f, -20.0f }, { "compRatio", 1, 3.0f, 3.0f },
          { "compAttack", 1, 15.0f, 15.0f }, { "compRelease", 1, 200.0f, 200.0f },
          { "delayEnabled", 3, 1.0f, 1.0f }, { "delayType", 2, 4.0f, 4.0f },
          { "delayModRate", 1, 0.35f, 0.35f }, { "delayLowCut", 1, 120.0f, 120.0f },
          { "reverbEnabled", 3, 0.0f, 1.0f }, { "synthSubWave", 1, 3.0f, 3.0f },
          { "synthSubLevel", 1, 0.9f, 0.9f }, { "synthSubOctave", 1, 0.0f, 0.0f },
          { "synthAttackSwell", 1, 0.85f, 0.85f }, { "synthCutoff", 1, 450.0f, 450.0f },
    },
                  { { "Infinite Granular Drone", "msSideAir" } });
    // 1 + 16 = 17: every preset names a cabinet, and a single one departs from index 14.
    EXPECT_EQ(choiceCounts("Ambient", "cabType"), (std::map<int, int> { { 10, 1 }, { 14, 16 } }));
}

// All 12 presets set fuzzEnabled, fuzzGain and fuzzTone. paPresenceGain has 0 as its highest
// value, so no preset here raises it, and paSag starts at 0.6, where the Heavy span ends.
TEST(FactoryPresetProfile, FuzzPresetsKeepTheirDarkDrivenRecipe)
{
    // Two presets set pitchType, but "Octave Fuzz Swell" is kept out of the span, so the row's 0
    // to 0 rests on the other one alone. Three set pitchEnabled, so at least one of those names no
    // type.
    expectProfile("Fuzz", {
          { "fuzzEnabled", 12, 1.0f, 1.0f }, { "fuzzGain", 12, 0.65f, 0.85f },
          { "fuzzTone", 12, 0.22f, 0.42f }, { "tsBass", 11, 0.5f, 0.85f }, { "tsMid", 11, 0.28f, 0.52f },
          { "tsTreble", 11, 0.28f, 0.52f }, { "tsPresence", 10, 0.18f, 0.45f },
          { "cabType", 12, 1.0f, 14.0f }, { "cabTilt", 11, 0.18f, 0.32f }, { "cabDistance", 11, 0.2f, 0.3f },
          { "cabLowCut", 11, 40.0f, 80.0f }, { "cabHighCut", 11, 7200.0f, 9500.0f },
          { "paGain", 11, 0.98f, 1.6f }, { "paSag", 11, 0.6f, 0.88f }, { "paPresenceGain", 10, -4.0f, 0.0f },
          { "paDepthGain", 11, 2.5f, 6.0f }, { "reverbType", 6, 1.0f, 2.0f },
          { "reverbMix", 7, 0.1f, 0.25f }, { "reverbSize", 6, 0.4f, 0.6f },
          { "reverbDamp", 6, 0.42f, 0.65f }, { "postEqEnabled", 6, 1.0f, 1.0f },
          { "postEq500Hz", 5, -3.0f, -2.0f }, { "postEq4kHz", 1, 1.5f, 1.5f },
          { "preampGain", 9, 0.68f, 0.85f }, { "clipStages", 9, 5.0f, 8.0f },
          { "biasAmount", 9, 0.65f, 0.88f }, { "preEqHpfEnabled", 1, 1.0f, 1.0f },
          { "preEqHpfFreq", 1, 60.0f, 60.0f }, { "deepEnabled", 2, 1.0f, 1.0f },
          { "deepFreq", 2, 55.0f, 65.0f }, { "deepGain", 2, 4.0f, 5.0f }, { "deepQ", 2, 0.8f, 0.8f },
          { "postEq250Hz", 3, 2.5f, 3.5f }, { "reverbPreDelay", 2, 5.0f, 8.0f },
          { "pitchEnabled", 3, 1.0f, 1.0f }, { "pitchSemitones", 3, -24.0f, 12.0f },
          { "pitchMix", 3, 0.32f, 0.5f }, { "phaserEnabled", 2, 1.0f, 1.0f },
          { "phaserRate", 2, 0.3f, 0.6f }, { "phaserDepth", 2, 0.65f, 0.72f },
          { "gateEnabled", 1, 1.0f, 1.0f }, { "gateThreshold", 1, -38.0f, -38.0f },
          { "gateAttack", 1, 1.5f, 1.5f }, { "gateRelease", 1, 30.0f, 30.0f },
          { "postEq2kHz", 1, 2.0f, 2.0f }, { "compEnabled", 1, 1.0f, 1.0f },
          { "compThreshold", 1, -22.0f, -22.0f }, { "compRatio", 1, 4.5f, 4.5f },
          { "compAttack", 1, 10.0f, 10.0f }, { "compRelease", 1, 100.0f, 100.0f },
          { "pitchType", 2, 0.0f, 0.0f }, { "synthEnabled", 1, 1.0f, 1.0f }, { "synthMix", 1, 0.3f, 0.3f },
          { "synthOsc1Level", 1, 0.5f, 0.5f }, { "synthOsc2Level", 1, 0.0f, 0.0f },
          { "synthOsc1Wave", 1, 4.0f, 4.0f }, { "synthAttackSwell", 1, 0.4f, 0.4f },
          { "synthCutoff", 1, 1200.0f, 1200.0f }, { "delayMix", 1, 0.12f, 0.12f },
          { "delayTime", 1, 120.0f, 120.0f }, { "delayFeedback", 1, 0.15f, 0.15f },
          { "postEq62Hz", 1, 6.0f, 6.0f },
    },
                  { { "Octave Fuzz Swell", "pitchType" } });
    // Seven of the twelve presets pick 13; the other five pick one index each.
    EXPECT_EQ(choiceCounts("Fuzz", "cabType"), (std::map<int, int> { { 1, 1 }, { 5, 1 }, { 6, 1 }, { 7, 1 }, { 13, 7 }, { 14, 1 } }));
}

// Both presets set ampBypass, preampBypass and powerAmpBypass to 1. They still write preampGain,
// the ts values and paGain, so those parameters need rows too, or the closing pass of
// expectProfile rejects them.
TEST(FactoryPresetProfile, AcousticPresetsRunTheAcousticPath)
{
    // With two presets, the ends of a span are the two values themselves: a reverbType from 1 to 3
    // means one preset at 1 and the other at 3. Rows with equal ends hold both presets to one
    // value, and rows with a count of 1 belong to just one of the two.
    expectProfile("Acoustic", {
          { "targetProfile", 2, 7.0f, 7.0f }, { "profileDepth", 2, 1.0f, 1.0f },
          { "ampBypass", 2, 1.0f, 1.0f }, { "preampBypass", 2, 1.0f, 1.0f },
          { "powerAmpBypass", 2, 1.0f, 1.0f }, { "gateEnabled", 2, 0.0f, 0.0f },
          { "compEnabled", 2, 0.0f, 0.0f }, { "preEqHpfEnabled", 2, 1.0f, 1.0f },
          { "preEqHpfFreq", 2, 82.4f, 82.4f }, { "preampGain", 2, 0.2f, 0.2f },
          { "clipStages", 2, 1.0f, 1.0f }, { "tsBass", 2, 0.58f, 0.58f }, { "tsMid", 2, 0.5f, 0.5f },
          { "tsTreble", 2, 0.52f, 0.52f }, { "tsPresence", 2, 0.5f, 0.5f },
          { "acousticPickupType", 2, 0.0f, 0.0f }, { "acousticDeColoration", 2, 0.75f, 0.85f },
          { "acousticPickSnap", 2, 0.55f, 0.65f }, { "acousticBodyPump", 2, 0.18f, 0.25f },
          { "acousticWoodResonance", 2, 0.25f, 0.25f }, { "acousticEq31Hz", 2, 0.0f, 0.0f },
          { "acousticEq62Hz", 2, 0.0f, 0.0f }, { "acousticEq125Hz", 2, 0.0f, 0.0f },
          { "acousticEq250Hz", 2, 0.0f, 0.0f }, { "acousticEq500Hz", 2, 0.0f, 0.0f },
          { "acousticEq1kHz", 2, 0.0f, 0.0f }, { "acousticEq2kHz", 2, 0.0f, 0.0f },
          { "acousticEq4kHz", 2, 12.0f, 12.0f }, { "acousticEq8kHz", 2, 12.0f, 12.0f },
          { "acousticEq16kHz", 2, 0.0f, 0.0f }, { "acousticNotchEnabled", 2, 0.0f, 0.0f },
          { "acousticNotchFreq", 2, 98.0f, 98.0f }, { "acousticPhaseInvert", 2, 0.0f, 0.0f },
          { "acousticPiezoMicBlend", 2, 0.75f, 0.75f }, { "acousticBoostDb", 2, 5.0f, 5.0f },
          { "cabType", 2, 0.0f, 0.0f }, { "paGain", 2, 1.0f, 1.0f }, { "paSag", 2, 0.0f, 0.0f },
          { "paPresenceGain", 2, 0.0f, 0.0f }, { "paDepthGain", 2, 0.0f, 0.0f },
          { "reverbType", 2, 1.0f, 3.0f }, { "reverbMix", 2, 0.18f, 0.35f },
          { "reverbSize", 2, 0.55f, 0.9f }, { "reverbDamp", 2, 0.35f, 0.45f },
          { "reverbPreDelay", 2, 12.0f, 22.0f }, { "postEqEnabled", 2, 0.0f, 0.0f },
          { "biasAmount", 1, 0.4f, 0.4f }, { "nuclearMode", 1, 0.0f, 0.0f },
          { "delayEnabled", 1, 1.0f, 1.0f }, { "delayMix", 1, 0.15f, 0.15f },
          { "delayTime", 1, 375.0f, 375.0f }, { "delayFeedback", 1, 0.3f, 0.3f },
          { "stereoEnabled", 1, 1.0f, 1.0f }, { "widthHaas", 1, 0.35f, 0.35f },
          { "msSideAir", 1, 0.35f, 0.35f },
    });
    // Both presets write the 0 themselves. If they left cabType out, the map would be empty and
    // the comparison would fail.
    EXPECT_EQ(choiceCounts("Acoustic", "cabType"), (std::map<int, int> { { 0, 2 } }));
}

// All six presets keep tsBass from 0.68 to 0.85 and cabLowCut from 30 to 40, wholly below the 60
// to 100 of Clean.
TEST(FactoryPresetProfile, BassPresetsKeepTheirLowCutsAndRaisedBass)
{
    // Five presets set preEqHpfFreq, but there is no row for preEqHpfEnabled, so a Bass preset
    // that writes the switch fails as setting a parameter its category never sets. The Lo-Fi table
    // works the same way.
    expectProfile("Bass", {
          { "compEnabled", 2, 1.0f, 1.0f }, { "compThreshold", 2, -20.0f, -18.0f },
          { "compRatio", 2, 3.5f, 4.5f }, { "compAttack", 2, 5.0f, 12.0f },
          { "compRelease", 2, 100.0f, 150.0f }, { "preEqHpfFreq", 5, 35.0f, 45.0f },
          { "preampGain", 4, 0.22f, 0.75f }, { "clipStages", 4, 2.0f, 6.0f },
          { "biasAmount", 3, 0.45f, 0.75f }, { "tsBass", 6, 0.68f, 0.85f }, { "tsMid", 6, 0.35f, 0.58f },
          { "tsTreble", 6, 0.35f, 0.75f }, { "tsPresence", 4, 0.32f, 0.7f }, { "cabType", 6, 15.0f, 15.0f },
          { "cabTilt", 5, 0.18f, 0.3f }, { "cabDistance", 5, 0.15f, 0.25f },
          { "cabLowCut", 6, 30.0f, 40.0f }, { "cabHighCut", 6, 6500.0f, 11000.0f },
          { "paGain", 6, 0.95f, 1.02f }, { "paSag", 5, 0.08f, 0.7f }, { "paDepthGain", 4, 3.0f, 5.0f },
          { "postEqEnabled", 5, 1.0f, 1.0f }, { "postEq62Hz", 2, 2.5f, 5.0f },
          { "postEq2kHz", 1, 1.5f, 1.5f }, { "gateEnabled", 1, 1.0f, 1.0f },
          { "gateThreshold", 1, -45.0f, -45.0f }, { "gateAttack", 1, 2.0f, 2.0f },
          { "gateRelease", 1, 30.0f, 30.0f }, { "driveEnabled", 1, 1.0f, 1.0f },
          { "driveGain", 1, 0.55f, 0.55f }, { "driveHpf", 1, 140.0f, 140.0f },
          { "driveMidGain", 1, 3.0f, 3.0f }, { "interStageLpf", 1, 8500.0f, 8500.0f },
          { "postEq500Hz", 2, -4.0f, -3.5f }, { "postEq1kHz", 1, 2.5f, 2.5f },
          { "paPresenceGain", 1, 3.0f, 3.0f }, { "postEq4kHz", 1, 3.5f, 3.5f },
          { "postEq250Hz", 1, 2.5f, 2.5f }, { "reverbType", 1, 1.0f, 1.0f },
          { "reverbMix", 1, 0.12f, 0.12f }, { "pitchEnabled", 1, 1.0f, 1.0f },
          { "pitchType", 1, 0.0f, 0.0f }, { "pitchSemitones", 1, -12.0f, -12.0f },
          { "pitchMix", 1, 0.6f, 0.6f }, { "synthEnabled", 1, 1.0f, 1.0f }, { "synthMix", 1, 0.7f, 0.7f },
          { "synthSubWave", 1, 3.0f, 3.0f }, { "synthSubLevel", 1, 0.9f, 0.9f },
          { "synthSubOctave", 1, 0.0f, 0.0f }, { "synthSubBypassFilter", 1, 1.0f, 1.0f },
          { "synthCutoff", 1, 600.0f, 600.0f }, { "fuzzEnabled", 1, 1.0f, 1.0f },
          { "fuzzGain", 1, 0.75f, 0.75f }, { "fuzzTone", 1, 0.3f, 0.3f },
    });
    // The row's span of 15 to 15 already demands this; the map adds that a stray cabinet shows up
    // in the failure message by its index.
    EXPECT_EQ(choiceCounts("Bass", "cabType"), (std::map<int, int> { { 15, 6 } }));
}

// The narrowness lies in cabLowCut, from 80 to 130, and cabHighCut, from 4200 to 6800, which all
// four presets set. In Clean cabHighCut starts at 9000.
TEST(FactoryPresetProfile, LoFiPresetsStayNarrow)
{
    // With so few presets the rows are strict. postEq8kHz is set by two, so one holds -6 and the
    // other -4, and moving either breaks the row.
    expectProfile("Lo-Fi", {
          { "preEqHpfFreq", 4, 75.0f, 140.0f }, { "preampGain", 4, 0.25f, 0.42f },
          { "clipStages", 4, 1.0f, 3.0f }, { "biasAmount", 1, 0.65f, 0.65f }, { "tsBass", 4, 0.45f, 0.65f },
          { "tsMid", 4, 0.52f, 0.78f }, { "tsTreble", 4, 0.38f, 0.45f }, { "tsPresence", 4, 0.3f, 0.35f },
          { "cabType", 4, 13.0f, 24.0f }, { "cabTilt", 1, 0.2f, 0.2f }, { "cabDistance", 1, 0.25f, 0.25f },
          { "cabLowCut", 4, 80.0f, 130.0f }, { "cabHighCut", 4, 4200.0f, 6800.0f },
          { "paGain", 4, 0.68f, 1.65f }, { "paSag", 1, 0.35f, 0.35f }, { "chorusEnabled", 2, 1.0f, 1.0f },
          { "chorusMix", 2, 0.4f, 0.5f }, { "chorusRate", 2, 0.38f, 0.55f },
          { "chorusDepth", 2, 0.5f, 0.65f }, { "delayType", 1, 2.0f, 2.0f }, { "delayMix", 1, 0.22f, 0.22f },
          { "delayTime", 1, 280.0f, 280.0f }, { "delayFeedback", 1, 0.3f, 0.3f },
          { "postEqEnabled", 2, 1.0f, 1.0f }, { "postEq250Hz", 2, -3.0f, 1.5f },
          { "postEq4kHz", 2, -4.0f, -2.0f }, { "postEq8kHz", 2, -6.0f, -4.0f },
          { "compEnabled", 2, 1.0f, 1.0f }, { "compThreshold", 2, -20.0f, -14.0f },
          { "compRatio", 2, 2.0f, 3.0f }, { "compGain", 2, 2.0f, 2.5f }, { "reverbType", 2, 1.0f, 3.0f },
          { "reverbMix", 2, 0.22f, 0.35f }, { "reverbSize", 2, 0.55f, 0.85f },
          { "reverbDamp", 1, 0.55f, 0.55f }, { "stereoEnabled", 1, 1.0f, 1.0f },
          { "widthHaas", 1, 0.4f, 0.4f }, { "msSideAir", 1, 1.5f, 1.5f },
          { "tremoloEnabled", 1, 1.0f, 1.0f }, { "tremoloRate", 1, 3.2f, 3.2f },
          { "tremoloDepth", 1, 0.28f, 0.28f }, { "postEq500Hz", 1, 1.5f, 1.5f },
          { "postEq1kHz", 1, 1.0f, 1.0f },
    });
    // 2 + 1 + 1 = 4, one cabinet for each preset, with 13 and 24 as the ends of the row.
    EXPECT_EQ(choiceCounts("Lo-Fi", "cabType"), (std::map<int, int> { { 13, 2 }, { 17, 1 }, { 24, 1 } }));
}
