// The factory set as data: write order, names, categories and values checked against the
// processor's real parameter layout, and the installer's name tables against the set.
#include "presets/PresetManager.h"
#include "presets/factory/FactoryPresetSet.h"
#include "presets/factory/FactoryPresetTables.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace
{
using Kordo::AI::factoryPresetSet;

// Values the set stores beyond their parameter's range on purpose; loading clamps them.
const std::set<std::pair<juce::String, juce::String>> valuesBeyondRange {
    { "Neo Soul Math Clean", "preEqP1Freq" },  { "Broken Vinyl Scratch", "preEqP1Freq" },
    { "Stereo Glass Widener", "msSideAir" },   { "Tuned Down Doom", "driveHpf" },
    { "Sludge Lord", "driveHpf" },             { "Quad-Tracked Rhythm Wall", "msSideAir" },
    { "Alien Spaceship", "synthOsc2Detune" },  { "Radioactive Meltdown", "synthOsc2Detune" },
    { "Laser Harpsichord", "synthOsc2Detune" }, { "Retrofuturist Brass Swell", "synthOsc2Detune" },
    { "Infinite Granular Drone", "msSideAir" }, { "Vaporwave Chill Clean", "msSideAir" },
    { "Octave Fuzz Swell", "pitchType" },
};

// Names the set still writes although the installer's table counts them as retired.
// NameTablesAgreeWithTheSet wants each of them in retiredPresetNames, absent from
// factoryPresetNames and refused by isFactoryPreset. Retiring another name that is still written
// means adding it here.
const juce::StringArray writtenRetiredNames { "Glitch Shimmer Pad", "Octave Fuzz", "Quad-Tracked Rhythm Wall",
                                               "Stereo Glass Widener", "Sub-Octave Bass Synth" };
// Names that isFactoryPreset must refuse although they are not retired. A written name on this
// list must still appear in factoryPresetNames, so being listed and being protected are two
// separate things. These five are the gap between 143 listed names and 138 protected ones.
const juce::StringArray editableSynthNames { "80s Synthwave Chaser", "Cosmic Space Lead 1976",
                                             "Expressive Ring-Mod Brass", "Matrix Polyphonic Brass",
                                             "Kelvaris 80s Jump Lead" };

// Gives the 1-based write positions of a name in ascending order, on the same scale as the
// position tables below. A name written twice gives two entries, so "Alien Spaceship" should give
// 60 and 102; an unknown name gives an empty vector.
std::vector<int> positionsOf(const juce::String& name)
{
    std::vector<int> positions;
    const auto& set = factoryPresetSet();
    for (size_t i = 0; i < set.size(); ++i)
        if (set[i].name == name)
            positions.push_back(static_cast<int>(i) + 1);
    return positions;
}
} // namespace

// Pins the write order from three sides: the category at each position, the names at chosen
// positions, and the names that may occur twice. The counts at the end follow from these, so
// adding, moving or removing one write usually means editing several tables here together.
TEST(FactoryPresetSet, WritesFollowTheCategoryRunsAndNamesRepeatOnlyWhereMeant)
{
    const auto& set = factoryPresetSet();
    // Fatal on purpose: the loops below index the set directly up to position 152, which would
    // read past the end of a shorter one.
    ASSERT_EQ(set.size(), 152u) << "the embedded set did not parse";

    // Each category's write positions, 1-based.
    const std::map<juce::String, std::vector<std::pair<int, int>>> positions {
        { "Clean", { { 1, 10 }, { 117, 120 }, { 150, 150 } } },
        { "Crunch", { { 11, 19 }, { 121, 123 } } },
        { "Heavy", { { 20, 35 }, { 124, 128 } } },
        { "Lead", { { 36, 42 }, { 129, 132 }, { 151, 151 } } },
        { "Ambient", { { 43, 52 }, { 96, 96 }, { 99, 99 }, { 103, 103 }, { 112, 112 }, { 116, 116 }, { 133, 134 } } },
        { "Synth", { { 53, 73 }, { 102, 102 }, { 104, 105 }, { 108, 109 }, { 113, 114 }, { 135, 136 } } },
        { "Fuzz", { { 74, 83 }, { 97, 97 }, { 137, 137 } } },
        { "Vintage", { { 84, 93 }, { 98, 98 }, { 106, 106 }, { 111, 111 }, { 138, 138 } } },
        { "Acoustic", { { 94, 95 } } },
        { "Experimental", { { 100, 101 }, { 107, 107 }, { 110, 110 }, { 115, 115 }, { 139, 139 }, { 152, 152 } } },
        { "Bass", { { 140, 145 } } },
        { "Lo-Fi", { { 146, 149 } } },
    };
    // Both ends of a run are inclusive. The run lengths add up to 152, so with no overlap each
    // write is checked against exactly one category; Clean, for instance, has 10 + 4 + 1 = 15
    // positions.
    for (const auto& [category, runs] : positions)
        for (const auto& [first, last] : runs)
            for (int p = first; p <= last; ++p)
                EXPECT_EQ(set[static_cast<size_t>(p - 1)].category, category) << "position " << p;

    // A few anchors of the order, including both writes of every repeated name.
    const std::vector<std::pair<int, const char*>> anchors {
        { 1, "Default Clean" }, { 11, "Default Crunch" }, { 20, "Default Heavy" }, { 36, "Default Lead" },
        { 43, "Default Ambient" }, { 53, "Polyphonic Supersaw" }, { 74, "Default Fuzz" }, { 77, "Octave Fuzz" },
        { 84, "Default Vintage" }, { 94, "Acoustic Ambassador" }, { 96, "Glitch Shimmer Pad" },
        { 120, "Stereo Glass Widener" }, { 126, "Quad-Tracked Rhythm Wall" }, { 129, "Dual Harmony Lead (+5th)" },
        { 144, "Sub-Octave Bass Synth" }, { 150, "Silky Studio Clean" }, { 151, "Vocal Formant Funk Lead" },
        { 152, "Vowel Talking Envelope Sweep" },
    };
    for (const auto& [position, name] : anchors)
        EXPECT_EQ(set[static_cast<size_t>(position - 1)].name, name) << "position " << position;

    // The only names that may be written twice, with both positions. All ten positions fall in
    // Synth runs, which is why that category has more writes than presets.
    const std::map<juce::String, std::vector<int>> repeated { { "Alien Spaceship", { 60, 102 } },
                                                               { "Radioactive Meltdown", { 61, 108 } },
                                                               { "Retro Arcade Chaser", { 62, 109 } },
                                                               { "Laser Harpsichord", { 63, 113 } },
                                                               { "Nebula Drone", { 64, 114 } } };
    // Gathers the categories seen under each name. Its size is the number of distinct names, and a
    // set with more than one entry exposes a name filed in two places.
    std::map<juce::String, std::set<juce::String>> categoriesOfName;
    for (const auto& write : set)
        categoriesOfName[write.name].insert(write.category);
    // 152 writes less the 5 second writes of repeated names leaves 147 distinct names.
    EXPECT_EQ(categoriesOfName.size(), 147u);
    for (const auto& [name, categories] : categoriesOfName)
    {
        EXPECT_EQ(categories.size(), 1u) << name << " lies in two categories";
        const auto found = repeated.find(name);
        // For a name outside the repeated table, the expected value is built from its own first
        // position, so the comparison holds only when there is exactly one. Calling front() is
        // fine here because the name was taken from the set and so has at least one position.
        EXPECT_EQ(positionsOf(name), found != repeated.end() ? found->second : std::vector<int> { positionsOf(name).front() })
            << name;
    }

    // Presets left on disk per category, in folder order.
    std::map<juce::String, int> presetsPerCategory;
    // Counts each name once however often it was written. Taking the first category is enough
    // because the loop above has already reported any name with more than one.
    for (const auto& [name, categories] : categoriesOfName)
        ++presetsPerCategory[*categories.begin()];
    // Follows the order of factoryCategories(), Clean first and Lo-Fi last, and adds up to the 147
    // distinct names. A new category needs its count at the matching index, since the loop below
    // runs over the category table and not over this list.
    const std::vector<int> expectedCounts { 15, 12, 21, 12, 17, 25, 12, 14, 2, 7, 6, 4 };
    for (int i = 0; i < Kordo::AI::factoryCategories().size(); ++i)
        EXPECT_EQ(presetsPerCategory[Kordo::AI::factoryCategories()[i]], expectedCounts[static_cast<size_t>(i)])
            << Kordo::AI::factoryCategories()[i];
    // Counts writes, not presets: the Synth runs hold 21 + 1 + 2 + 2 + 2 + 2 = 30 positions, and
    // taking off the five repeated names gives the 25 expected above.
    EXPECT_EQ(std::count_if(set.begin(), set.end(), [](const auto& w) { return w.category == "Synth"; }), 30);
}

// Checks the raw text first and the parsed values second, because a repeated key can be seen only
// while the text is being read. The second half then holds each value against the parameter it
// names in a live processor.
TEST(FactoryPresetSet, EveryValueNamesAStoredParameterOnceAndStaysInItsRange)
{
    // A repeated key would vanish silently when parsed into an object, so count keys as they
    // stream past, one tally per open object.
    std::vector<std::map<std::string, int>> open;
    // Receives a key at the moment its tally reaches 2, so a key given three times in one object
    // is still listed once.
    std::vector<std::string> repeated;
    // The parser calls back at each step of the document. Malformed text throws here and fails the
    // test before any of the checks below run.
    const auto document = nlohmann::json::parse(Kordo::AI::factoryPresetSetText().toStdString(),
                          [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
                              using Event = nlohmann::json::parse_event_t;
                              // The back of the stack is always the innermost open object, so the
                              // same key in two different objects is no repeat. In {"a":1,"a":2}
                              // the first "a" brings the tally to 1 and the second to 2, which
                              // records it.
                              if (event == Event::object_start)
                                  open.emplace_back();
                              else if (event == Event::object_end && ! open.empty())
                                  open.pop_back();
                              else if (event == Event::key && ! open.empty()
                                       && ++open.back()[parsed.get<std::string>()] == 2)
                                  repeated.push_back(parsed.get<std::string>());
                              // Returning true keeps the element in the result; false would drop
                              // it from the document that is checked next.
                              return true;
                          });
    EXPECT_TRUE(document.is_array());
    EXPECT_TRUE(repeated.empty()) << "a key given twice in one object: " << (repeated.empty() ? "" : repeated.front());

    // Built for its parameter layout. It has to outlive the loop, as the parameter pointers
    // fetched below belong to it.
    auto processor = varn::test::makeProcessor();
    const auto excluded = KordoAudioProcessor::presetExcludedParameterIds();
    for (const auto& write : factoryPresetSet())
        for (const auto& [id, value] : write.values)
        {
            // Adds the preset and parameter to any failure in this pass, since the checks below do
            // not name them.
            SCOPED_TRACE((write.name + " / " + id).toStdString());
            EXPECT_FALSE(excluded.contains(id)) << "presets never carry an excluded parameter";
            auto* parameter = processor->apvts.getParameter(id);
            // Fatal because the pointer is dereferenced below. The first unknown id therefore ends
            // the whole test, and later writes stay unchecked until it is put right.
            ASSERT_NE(parameter, nullptr) << "not a parameter of the layout";
            // Needed besides the range check: a NaN compares false with both limits and would slip
            // past it.
            EXPECT_TRUE(std::isfinite(value));
            // The limits are in the parameter's own units, as are the stored values, so a
            // cabHighCut of 12000 is compared as it stands and not as a 0 to 1 position.
            const auto range = parameter->getNormalisableRange();
            if (parameter->isDiscrete())
            {
                // 2.0 passes and 2.5 fails. The stored value has to be whole already; the test
                // does not count on a later step rounding it.
                EXPECT_EQ(value, std::round(value)) << "a choice, switch or whole number takes whole values";
            }
            if (value < range.start || value > range.end)
            {
                // Only a preset and parameter pair listed at the top may lie outside. The
                // exception covers that one value, so the same parameter in another preset must
                // still keep to its range.
                EXPECT_EQ(valuesBeyondRange.count({ write.name, id }), 1u) << value << " lies beyond the range";
            }
        }
}

// Holds one complete preset as a sample, so that a slip in reading ids, values or their order
// shows up against known numbers.
TEST(FactoryPresetSet, DefaultCleanHoldsItsTwentyThreeValues)
{
    const auto& first = factoryPresetSet().front();
    EXPECT_EQ(first.name, "Default Clean");
    EXPECT_EQ(first.category, "Clean");
    const std::vector<std::pair<juce::String, float>> expected {
        { "preampGain", 0.35f },  { "clipStages", 2.0f },   { "biasAmount", 0.45f },      { "tsBass", 0.55f },
        { "tsMid", 0.5f },        { "tsTreble", 0.48f },    { "tsPresence", 0.42f },      { "cabType", 10.0f },
        { "cabTilt", 0.28f },     { "cabDistance", 0.2f },  { "cabLowCut", 80.0f },       { "cabHighCut", 12000.0f },
        { "paSag", 0.1f },        { "paGain", 1.75f },      { "paPresenceGain", -1.0f },  { "paDepthGain", 1.0f },
        { "reverbMix", 0.2f },    { "reverbType", 0.0f },   { "reverbSize", 0.55f },      { "reverbDamp", 0.5f },
        { "postEqEnabled", 1.0f }, { "postEq500Hz", -1.5f }, { "postEq8kHz", 1.5f },
    };
    // Compares ids, values and order together, with exact float equality. Reordering the entries
    // in the set fails this even when no value has changed.
    EXPECT_EQ(first.values, expected);
}

// Ties three sources together: the names the set writes, the installer's listed and retired
// tables, and the answers of isFactoryPreset. The loops run in both directions, from set to tables
// and back, so a name missing on either side is caught.
TEST(FactoryPresetTables, NameTablesAgreeWithTheSet)
{
    using namespace Kordo::AI;
    EXPECT_EQ(factoryCategories(), juce::StringArray({ "Clean", "Crunch", "Heavy", "Lead", "Ambient", "Synth", "Fuzz",
                                                       "Vintage", "Acoustic", "Experimental", "Bass", "Lo-Fi" }));
    // The 147 distinct written names, less the 5 that are retired, plus "Nu Metal Wall", which is
    // listed but not written, make 143.
    EXPECT_EQ(factoryPresetNames().size(), 143);
    EXPECT_EQ(factoryPresetNames()[0], "Default Clean");
    EXPECT_EQ(factoryPresetNames()[142], "Vintage AM Broadcast");
    EXPECT_EQ(retiredPresetNames().size(), 60);

    std::set<juce::String> written;
    for (const auto& write : factoryPresetSet())
        written.insert(write.name);
    for (const auto& name : written)
    {
        const bool retiredOnPurpose = writtenRetiredNames.contains(name);
        // Together with the next check this puts each written name in exactly one of the two
        // tables, never both and never neither.
        EXPECT_EQ(factoryPresetNames().contains(name), ! retiredOnPurpose) << name;
        EXPECT_EQ(retiredPresetNames().contains(name), retiredOnPurpose) << name;
        // A character that is not allowed in file names would be changed or removed by this call,
        // and the file would then no longer carry the preset's name.
        EXPECT_EQ(juce::File::createLegalFileName(name), name) << "a name that is not its own file name";
        EXPECT_EQ(PresetManager::isFactoryPreset(name), ! retiredOnPurpose && ! editableSynthNames.contains(name))
            << name;
    }
    for (const auto& name : factoryPresetNames())
    {
        EXPECT_FALSE(retiredPresetNames().contains(name)) << name;
        // The way back from table to set. The written names are held in a std::set, so a name
        // written twice still counts as 1 here; "Nu Metal Wall" is the one listed name that must
        // not be written.
        EXPECT_EQ(written.count(name), name == "Nu Metal Wall" ? 0u : 1u) << name;
    }
    // Surrounding spaces and letter case must not matter to the lookup, and a listed name counts
    // as a factory preset even though the set never writes it.
    EXPECT_TRUE(PresetManager::isFactoryPreset("  nu metal wall "));
    EXPECT_EQ(protectedPresetNames().size(), 138);

    // Every category of the set is one of the twelve, and each table is in its group order.
    int lastGroup = 0;
    std::map<juce::String, juce::String> categoryOf;
    for (const auto& write : factoryPresetSet())
        categoryOf[write.name] = write.category;
    // The set gives this name no category, so it is supplied by hand. Without it the lookup below
    // would yield an empty category, indexOf would return -1 and the order check would fail.
    categoryOf["Nu Metal Wall"] = "Heavy";
    for (const auto& name : factoryPresetNames())
    {
        // An unknown category gives -1, which is below the starting group of 0, so this one
        // comparison catches both a foreign category and a name out of order. Equal groups are
        // fine, as neighbours normally share one.
        const int group = factoryCategories().indexOf(categoryOf[name]);
        EXPECT_GE(group, lastGroup) << name << " is out of its group";
        lastGroup = group;
    }
}

// Takes a census of the whole set: which parameters it uses and in how many presets, how large the
// presets are, and which delays and reverbs play. Changing one preset's ids can move several of
// these totals at once.
TEST(FactoryPresetSet, WholeSetUsesItsVocabularyAndSharesItsShape)
{
    // The preset each name leaves on disk: its last write.
    std::map<juce::String, std::map<juce::String, float>> presets;
    // Assigning replaces the whole map, so a second write leaves nothing behind from the first.
    // Ids that only the earlier write carried are not counted.
    for (const auto& write : factoryPresetSet())
        presets[write.name] = std::map<juce::String, float>(write.values.begin(), write.values.end());
    ASSERT_EQ(presets.size(), 147u);

    // How many presets set each parameter the set uses; every other parameter is left to its default.
    const std::map<juce::String, int> vocabulary {
        { "ampBypass", 2 }, { "preampBypass", 2 }, { "powerAmpBypass", 2 }, { "preampGain", 112 },
        { "gateEnabled", 43 }, { "gateThreshold", 29 }, { "gateAttack", 23 }, { "gateRelease", 25 },
        { "targetProfile", 6 }, { "profileDepth", 2 }, { "acousticPickupType", 2 },
        { "acousticDeColoration", 2 }, { "acousticPickSnap", 2 }, { "acousticBodyPump", 2 },
        { "acousticWoodResonance", 2 }, { "acousticEq31Hz", 2 }, { "acousticEq62Hz", 2 },
        { "acousticEq125Hz", 2 }, { "acousticEq250Hz", 2 }, { "acousticEq500Hz", 2 },
        { "acousticEq1kHz", 2 }, { "acousticEq2kHz", 2 }, { "acousticEq4kHz", 2 }, { "acousticEq8kHz", 2 },
        { "acousticEq16kHz", 2 }, { "acousticNotchFreq", 2 }, { "acousticNotchEnabled", 2 },
        { "acousticPhaseInvert", 2 }, { "acousticPiezoMicBlend", 2 }, { "acousticBoostDb", 2 },
        { "compEnabled", 15 }, { "compMode", 1 }, { "compThreshold", 13 }, { "compRatio", 13 },
        { "compAttack", 9 }, { "compRelease", 9 }, { "compGain", 6 }, { "formantEnabled", 2 },
        { "formantVowel", 2 }, { "formantSens", 2 }, { "formantLfoRate", 2 }, { "formantMix", 2 },
        { "tamerHighEnabled", 1 }, { "tamerHighSens", 1 }, { "tamerHighFreq", 1 }, { "tamerHighDepth", 1 },
        { "boostEnabled", 15 }, { "boostGain", 15 }, { "fuzzEnabled", 19 }, { "fuzzGain", 19 },
        { "fuzzTone", 16 }, { "driveEnabled", 49 }, { "driveType", 44 }, { "driveGain", 49 },
        { "driveTone", 23 }, { "driveHpf", 27 }, { "driveMidFreq", 7 }, { "driveMidGain", 15 },
        { "driveMidQ", 5 }, { "chorusEnabled", 16 }, { "chorusType", 2 }, { "chorusRate", 15 },
        { "chorusDepth", 15 }, { "chorusMix", 16 }, { "flangerEnabled", 4 }, { "flangerRate", 4 },
        { "flangerDepth", 4 }, { "flangerFeedback", 2 }, { "flangerMix", 3 }, { "phaserEnabled", 14 },
        { "phaserRate", 14 }, { "phaserDepth", 14 }, { "tremoloEnabled", 12 }, { "tremoloRate", 12 },
        { "tremoloDepth", 12 }, { "wahEnabled", 3 }, { "wahSens", 3 }, { "wahRes", 3 }, { "wahFreq", 3 },
        { "pitchEnabled", 13 }, { "pitchType", 12 }, { "pitchSemitones", 13 }, { "pitchMix", 13 },
        { "preEqHpfEnabled", 15 }, { "preEqHpfFreq", 27 }, { "preEqP1Freq", 12 }, { "preEqP1Gain", 12 },
        { "preEqP1Q", 11 }, { "preEqP2Freq", 7 }, { "preEqP2Gain", 7 }, { "preEqP2Q", 6 },
        { "clipStages", 109 }, { "interStageLpf", 26 }, { "nuclearMode", 17 }, { "biasAmount", 99 },
        { "tamerDepth", 6 }, { "tsBass", 103 }, { "tsMid", 103 }, { "tsTreble", 103 },
        { "tsPresence", 99 }, { "tsBassFreq", 2 }, { "tsMidFreq", 4 }, { "tsMidQ", 4 },
        { "tsTrebleFreq", 2 }, { "deepEnabled", 6 }, { "deepFreq", 6 }, { "deepGain", 6 }, { "deepQ", 6 },
        { "postEqEnabled", 75 }, { "postEq62Hz", 3 }, { "postEq250Hz", 24 }, { "postEq500Hz", 47 },
        { "postEq1kHz", 11 }, { "postEq2kHz", 19 }, { "postEq4kHz", 27 }, { "postEq8kHz", 20 },
        { "paGain", 116 }, { "paSag", 100 }, { "paSagAttack", 5 }, { "paSagRelease", 5 },
        { "paPresenceGain", 79 }, { "paDepthFreq", 2 }, { "paDepthGain", 87 }, { "delayEnabled", 7 },
        { "delayType", 15 }, { "delayTime", 51 }, { "delayFeedback", 52 }, { "delayMix", 57 },
        { "delayShimmer", 13 }, { "delayDiffusion", 6 }, { "delayModDepth", 8 }, { "delayModRate", 1 },
        { "delayLowCut", 2 }, { "delayHighCut", 9 }, { "delayDucking", 2 }, { "delayCrystalOffset", 3 },
        { "delay2Time", 3 }, { "delay2Feedback", 3 }, { "delay2Mix", 3 }, { "delay2Shimmer", 2 },
        { "delay2ModDepth", 1 }, { "reverbEnabled", 7 }, { "reverbType", 76 }, { "reverbMix", 96 },
        { "reverbSize", 85 }, { "reverbDamp", 60 }, { "reverbShimmer", 19 }, { "reverbPreDelay", 27 },
        { "reverbLowCut", 1 }, { "reverbHighCut", 1 }, { "reverbModDepth", 8 }, { "reverbModRate", 2 },
        { "reverb2Type", 2 }, { "reverb2Mix", 2 }, { "reverb2Size", 2 }, { "reverb2Damp", 2 },
        { "cabTilt", 112 }, { "cabDistance", 111 }, { "cabLowCut", 118 }, { "cabHighCut", 119 },
        { "cabThump", 1 }, { "cabType", 141 }, { "dualMicEnabled", 2 }, { "micAType", 1 },
        { "micATilt", 1 }, { "micADist", 1 }, { "micBType", 1 }, { "micBTilt", 1 }, { "micBDist", 1 },
        { "dualMicBlend", 1 }, { "msSideAir", 24 }, { "widthSpread", 5 }, { "widthHaas", 35 },
        { "widenerEnabled", 6 }, { "stereoEnabled", 36 }, { "synthEnabled", 30 }, { "synthMode", 18 },
        { "synthOsc1Wave", 21 }, { "synthOsc2Wave", 12 }, { "synthSubWave", 6 }, { "synthMix", 30 },
        { "synthDrive", 1 }, { "synthCutoff", 25 }, { "synthResonance", 22 }, { "synthEnvDepth", 7 },
        { "synthEnvAttack", 8 }, { "synthEnvRelease", 5 }, { "synthLfoRate", 6 }, { "synthLfoDepth", 6 },
        { "synthLfoDest", 1 }, { "synthHardSync", 2 }, { "synthOsc1Level", 17 }, { "synthOsc2Level", 15 },
        { "synthSubLevel", 10 }, { "synthDryLevel", 17 }, { "synthDryEnabled", 17 },
        { "synthChordMode", 1 }, { "synthOsc2Interval", 1 }, { "synthOsc2Detune", 9 }, { "synthGlide", 7 },
        { "synthAttackSwell", 6 }, { "synthFollower", 4 }, { "synthSubOctave", 8 }, { "synthLfoWave", 1 },
        { "synthFilterType", 1 }, { "synthRingMod", 1 }, { "synthFmDepth", 2 }, { "synthWavefold", 6 },
        { "synthVibratoRate", 3 }, { "synthVibratoDepth", 3 }, { "synthSubBypassFilter", 6 },
        { "synthArpEnabled", 1 }, { "synthArpMode", 1 }, { "synthArpSync", 1 },
        { "synthArpSyncDivision", 1 }, { "synthArpGate", 1 }, { "synthPitchEnvDepth", 2 },
        { "synthPitchEnvTime", 2 }, { "synthFilterSlope", 1 }, { "synthSemFilterMorph", 1 },
        { "synthOscCrossMod", 1 }, { "synthHpfCutoff", 1 }, { "synthLfoDelayTime", 1 },
        { "synthRingModEnvDepth", 1 }, { "synthResonanceDrive", 15 }, { "synthVoicePanSpread", 1 },
        { "synthSubHarmonic", 1 }
    };
    // The master volume each levelled preset plays at is counted apart: it is no part of a sound.
    std::map<juce::String, int> setting;
    // The conditional picks which counter to raise, and setting[id] is evaluated only for other
    // ids. "masterVol" therefore never gains an entry in setting, which would break both the size
    // of 227 and the comparison with the vocabulary.
    int levelled = 0;
    for (const auto& [name, values] : presets)
        for (const auto& [id, value] : values)
            ++(id == "masterVol" ? levelled : setting[id]);
    EXPECT_GT(levelled, 100);
    EXPECT_EQ(setting.size(), 227u);
    // Map equality works both ways: an id the set no longer uses, a new id missing from the table
    // and a changed count all fail.
    EXPECT_EQ(setting, vocabulary);

    // The basic amp and cabinet controls. A preset counts towards wholeCore only if it sets all
    // fourteen, as "Default Clean" does; leaving out a single one drops it from the total.
    const juce::StringArray core { "preampGain", "clipStages", "biasAmount", "tsBass", "tsMid", "tsTreble",
                                   "tsPresence", "cabType", "cabTilt", "cabDistance", "cabLowCut", "cabHighCut",
                                   "paSag", "paGain" };
    int wholeCore = 0, withCabinet = 0;
    std::vector<size_t> sizes;
    std::map<juce::String, int> switchedOn;
    for (const auto& [name, values] : presets)
    {
        wholeCore += std::all_of(core.begin(), core.end(), [&](const auto& id) { return values.count(id) != 0; }) ? 1 : 0;
        withCabinet += values.count("cabType") != 0 ? 1 : 0;
        // count gives 0 or 1, so this takes off the master volume only where the preset has one,
        // and the sizes describe the sound alone.
        sizes.push_back(values.size() - values.count("masterVol"));
        // The writer's rule: a switch the map names counts as given, else its mix decides.
        for (const auto& [toggle, mix] : { std::pair { "delayEnabled", "delayMix" }, std::pair { "reverbEnabled", "reverbMix" },
                                           std::pair { "delay2Enabled", "delay2Mix" },
                                           std::pair { "reverb2Enabled", "reverb2Mix" } })
        {
            const auto named = values.find(toggle);
            const auto level = values.find(mix);
            // A named switch wins whatever the mix says. "Default Clean" names no reverbEnabled
            // but has a reverbMix of 0.2, so its reverb counts as on; with neither switch nor mix
            // the effect counts as off.
            if (named != values.end() ? named->second > 0.5f : (level != values.end() && level->second > 0.001f))
                ++switchedOn[toggle];
        }
    }
    EXPECT_EQ(wholeCore, 87);
    EXPECT_EQ(withCabinet, 141);
    // Sorting puts the smallest size in front and the largest at the back, and lets the middle
    // element serve as the median: 147 / 2 gives index 73, with 73 presets on either side.
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes.front(), 11u);
    EXPECT_EQ(sizes.back(), 53u);
    EXPECT_EQ(sizes[sizes.size() / 2], 27u);
    // 57 presets name the first delay's mix and 96 the first reverb's; only "Virtuoso Precision Lead"
    // and "Virtuoso Precision Heavy" turn them off by name, so 55 and 94 presets play them.
    EXPECT_EQ(switchedOn, (std::map<juce::String, int> { { "delayEnabled", 55 }, { "reverbEnabled", 94 },
                                                          { "delay2Enabled", 3 }, { "reverb2Enabled", 2 } }));
}
