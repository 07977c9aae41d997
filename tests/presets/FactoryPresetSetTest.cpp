// The factory set as data: write order, names, categories and values checked against the
// processor's real parameter layout, and the installer's name tables against the set.
#include "presets/PresetManager.h"
#include "presets/factory/FactoryPresetSet.h"
#include "presets/factory/FactoryPresetTables.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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

const juce::StringArray writtenRetiredNames { "Glitch Shimmer Pad", "Octave Fuzz", "Quad-Tracked Rhythm Wall",
                                               "Stereo Glass Widener", "Sub-Octave Bass Synth" };
const juce::StringArray editableSynthNames { "80s Synthwave Chaser", "Cosmic Space Lead 1976",
                                             "Expressive Ring-Mod Brass", "Matrix Polyphonic Brass",
                                             "Kelvaris 80s Jump Lead" };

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

TEST(FactoryPresetSet, WritesFollowTheCategoryRunsAndNamesRepeatOnlyWhereMeant)
{
    const auto& set = factoryPresetSet();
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

    const std::map<juce::String, std::vector<int>> repeated { { "Alien Spaceship", { 60, 102 } },
                                                               { "Radioactive Meltdown", { 61, 108 } },
                                                               { "Retro Arcade Chaser", { 62, 109 } },
                                                               { "Laser Harpsichord", { 63, 113 } },
                                                               { "Nebula Drone", { 64, 114 } } };
    std::map<juce::String, std::set<juce::String>> categoriesOfName;
    for (const auto& write : set)
        categoriesOfName[write.name].insert(write.category);
    EXPECT_EQ(categoriesOfName.size(), 147u);
    for (const auto& [name, categories] : categoriesOfName)
    {
        EXPECT_EQ(categories.size(), 1u) << name << " lies in two categories";
        const auto found = repeated.find(name);
        EXPECT_EQ(positionsOf(name), found != repeated.end() ? found->second : std::vector<int> { positionsOf(name).front() })
            << name;
    }

    // Presets left on disk per category, in folder order.
    std::map<juce::String, int> presetsPerCategory;
    for (const auto& [name, categories] : categoriesOfName)
        ++presetsPerCategory[*categories.begin()];
    const std::vector<int> expectedCounts { 15, 12, 21, 12, 17, 25, 12, 14, 2, 7, 6, 4 };
    for (int i = 0; i < Kordo::AI::factoryCategories().size(); ++i)
        EXPECT_EQ(presetsPerCategory[Kordo::AI::factoryCategories()[i]], expectedCounts[static_cast<size_t>(i)])
            << Kordo::AI::factoryCategories()[i];
    EXPECT_EQ(std::count_if(set.begin(), set.end(), [](const auto& w) { return w.category == "Synth"; }), 30);
}

TEST(FactoryPresetSet, EveryValueNamesAStoredParameterOnceAndStaysInItsRange)
{
    // A repeated key would vanish silently when parsed into an object, so count keys as they
    // stream past, one tally per open object.
    std::vector<std::map<std::string, int>> open;
    std::vector<std::string> repeated;
    const auto document = nlohmann::json::parse(Kordo::AI::factoryPresetSetText().toStdString(),
                          [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
                              using Event = nlohmann::json::parse_event_t;
                              if (event == Event::object_start)
                                  open.emplace_back();
                              else if (event == Event::object_end && ! open.empty())
                                  open.pop_back();
                              else if (event == Event::key && ! open.empty()
                                       && ++open.back()[parsed.get<std::string>()] == 2)
                                  repeated.push_back(parsed.get<std::string>());
                              return true;
                          });
    EXPECT_TRUE(document.is_array());
    EXPECT_TRUE(repeated.empty()) << "a key given twice in one object: " << (repeated.empty() ? "" : repeated.front());

    auto processor = varn::test::makeProcessor();
    const auto excluded = KordoAudioProcessor::presetExcludedParameterIds();
    for (const auto& write : factoryPresetSet())
        for (const auto& [id, value] : write.values)
        {
            SCOPED_TRACE((write.name + " / " + id).toStdString());
            EXPECT_FALSE(excluded.contains(id)) << "presets never carry an excluded parameter";
            auto* parameter = processor->apvts.getParameter(id);
            ASSERT_NE(parameter, nullptr) << "not a parameter of the layout";
            EXPECT_TRUE(std::isfinite(value));
            const auto range = parameter->getNormalisableRange();
            if (parameter->isDiscrete())
            {
                EXPECT_EQ(value, std::round(value)) << "a choice, switch or whole number takes whole values";
            }
            if (value < range.start || value > range.end)
            {
                EXPECT_EQ(valuesBeyondRange.count({ write.name, id }), 1u) << value << " lies beyond the range";
            }
        }
}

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
    EXPECT_EQ(first.values, expected);
}

TEST(FactoryPresetTables, NameTablesAgreeWithTheSet)
{
    using namespace Kordo::AI;
    EXPECT_EQ(factoryCategories(), juce::StringArray({ "Clean", "Crunch", "Heavy", "Lead", "Ambient", "Synth", "Fuzz",
                                                       "Vintage", "Acoustic", "Experimental", "Bass", "Lo-Fi" }));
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
        EXPECT_EQ(factoryPresetNames().contains(name), ! retiredOnPurpose) << name;
        EXPECT_EQ(retiredPresetNames().contains(name), retiredOnPurpose) << name;
        EXPECT_EQ(juce::File::createLegalFileName(name), name) << "a name that is not its own file name";
        EXPECT_EQ(PresetManager::isFactoryPreset(name), ! retiredOnPurpose && ! editableSynthNames.contains(name))
            << name;
    }
    for (const auto& name : factoryPresetNames())
    {
        EXPECT_FALSE(retiredPresetNames().contains(name)) << name;
        EXPECT_EQ(written.count(name), name == "Nu Metal Wall" ? 0u : 1u) << name;
    }
    EXPECT_TRUE(PresetManager::isFactoryPreset("  nu metal wall "));
    EXPECT_EQ(protectedPresetNames().size(), 138);

    // Every category of the set is one of the twelve, and each table is in its group order.
    int lastGroup = 0;
    std::map<juce::String, juce::String> categoryOf;
    for (const auto& write : factoryPresetSet())
        categoryOf[write.name] = write.category;
    categoryOf["Nu Metal Wall"] = "Heavy";
    for (const auto& name : factoryPresetNames())
    {
        const int group = factoryCategories().indexOf(categoryOf[name]);
        EXPECT_GE(group, lastGroup) << name << " is out of its group";
        lastGroup = group;
    }
}
