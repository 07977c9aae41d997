#include "PresetTestRig.h"

#include "presets/FactoryPresetNames.h"

#include <unistd.h>

namespace varn::test
{
namespace
{
using Kordo::AI::PresetInfo;
using Kordo::AI::PresetManager;

juce::File packFile(const juce::String& relativePath)
{
    const auto file = PresetManager::getExpansionsFolder().getChildFile(relativePath);
    file.getParentDirectory().createDirectory();
    return file;
}

void writePackFile(const juce::String& relativePath, const juce::String& text)
{
    packFile(relativePath).replaceWithText(text);
}

juce::StringArray namesOf(const juce::Array<PresetInfo>& list)
{
    juce::StringArray names;
    for (const auto& info : list)
        names.add(info.name);
    return names;
}

TEST_F(PresetTest, PresetInfoFillsWhatTheFileLacksFromItsNameAndValues)
{
    const struct
    {
        const char *category, *name, *json;
        const char *subCategory, *tags, *preamp, *postFx, *synth;
        bool hasSynth, isFactory;
        const char* author;
    } cases[] = {
        { "Clean", "Crystal Chorus", R"({ "delayMix": 0.3, "reverbMix": 0.02, "chorusMix": 0.5, "compEnabled": 1 })",
          "Ambient Sparkle", "Clean|Ambient Sparkle|Delay|Chorus|Compressed", "Dynamic Crunch (4-Stage)",
          "Delay + Chorus", "OFF", false, true, "Varn Amp Architect" },
        { "Jazz Box", "Tone", "{}", "Jazz Box Rig", "Jazz Box|Jazz Box Rig", "Dynamic Crunch (4-Stage)",
          "Dry Rig (No Post FX)", "OFF", false, true, "Varn Amp Architect" },
        { "Heavy", "Wall", R"({ "preampGain": 0.9, "clipStages": 6 })", "Crushing Chug", "Heavy|Crushing Chug",
          "High-Gain Stack (6-Stage)", "Dry Rig (No Post FX)", "OFF", false, true, "Varn Amp Architect" },
        { "User", "Glass", R"({ "preampGain": 0.2, "clipStages": 2, "delayMix": 0.5, "reverbMix": 0.5,
                                "chorusMix": 0.5, "phaserEnabled": 1 })",
          "User Rig", "User|User Rig|Delay|Reverb|Chorus", "Pristine Headroom Clean (2-Stage)",
          "Delay + Reverb + Chorus + Phaser", "OFF", false, false, "User Rig" },
        { "Synth", "Neon", R"({ "preampGain": 0.1 })", "Futuristic Osc", "Synth|Futuristic Osc",
          "Pristine Headroom Clean (2-Stage)", "Dry Rig (No Post FX)", "Futuristic Osc", true, true, "Varn Amp Architect" },
        { "Synth", "Off Saw", R"({ "synthEnabled": 0 })", "Supersaw Unison", "Synth|Supersaw Unison",
          "Dynamic Crunch (4-Stage)", "Dry Rig (No Post FX)", "OFF", false, true, "Varn Amp Architect" },
        { "User", "Sub Pulse", R"({ "synthEnabled": 1, "synthOsc1Wave": 4, "synthSubLevel": 0.5 })", "User Rig",
          "User|User Rig", "Dynamic Crunch (4-Stage)", "Dry Rig (No Post FX)", "Pulse + Sub-Octave", true, false, "User Rig" },
        { "User", "Swarm", R"({ "synthEnabled": 1, "synthOsc1Wave": 4, "synthOsc2Wave": 7, "synthFilterType": 4 })",
          "User Rig", "User|User Rig", "Dynamic Crunch (4-Stage)", "Dry Rig (No Post FX)", "Supersaw Unison", true, false, "User Rig" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        writePreset(c.category, c.name, c.json);
        const auto info = presets.buildPresetInfo(c.name, c.category);
        EXPECT_EQ(info.name, c.name);
        EXPECT_EQ(info.category, c.category);
        EXPECT_EQ(info.subCategory, c.subCategory);
        EXPECT_EQ(info.tags.joinIntoString("|"), c.tags);
        EXPECT_EQ(info.preampSummary, c.preamp);
        EXPECT_EQ(info.postFxSummary, c.postFx);
        EXPECT_EQ(info.synthSummary, c.synth);
        EXPECT_EQ(info.cabinetSummary, "Cabinet Type 0");
        EXPECT_EQ(info.hasSynth, c.hasSynth);
        EXPECT_EQ(info.isFactory, c.isFactory);
        EXPECT_EQ(info.author, c.author);
    }
}

TEST_F(PresetTest, PresetInfoTakesStoredMetadataAndTheUsersRatingsWin)
{
    writePreset("Lead", "Solo", R"({ "_metadata_name": "Solo", "_metadata_rating": 9, "_metadata_favorite": true,
        "_metadata_subCategory": "Mine", "_metadata_author": "Ann", "_metadata_description": "Loud",
        "_metadata_tags": ["Fast", 7], "_metadata_expansionPack": "Old Pack", "cabType": 3.7 })");
    auto info = presets.buildPresetInfo("Solo", " Lead ");
    EXPECT_EQ(info.category, "Lead");
    EXPECT_EQ(info.rating, 5);
    EXPECT_TRUE(info.isFavorite);
    EXPECT_EQ(info.subCategory, "Mine");
    EXPECT_EQ(info.author, "Ann");
    EXPECT_EQ(info.description, "Loud");
    EXPECT_EQ(info.tags.joinIntoString("|"), "Fast|7");
    EXPECT_EQ(info.expansionPack, "Old Pack");
    EXPECT_EQ(info.cabinetSummary, "Cabinet Type 3");
    EXPECT_FALSE(info.isFactory) << "a pack's own preset can be deleted";
    EXPECT_EQ(presets.getUserMetadata("old pack::lead/solo").rating, 5) << "the file's rating is remembered";

    // The user's metadata file wins over what a preset file says.
    writePreset("User", "Riff", "{}");
    presets.setPresetFavorite("Riff", "User", true);
    writePreset("User", "Riff", R"({ "_metadata_favorite": false, "_metadata_rating": 4 })");
    info = presets.buildPresetInfo("Riff", "");
    EXPECT_TRUE(info.isFavorite);
    EXPECT_EQ(info.rating, 0);

    // Missing or damaged files give only what the name and category say.
    writePreset("Clean", "Broken", "[1, 2]");
    for (const auto* name : { "Broken", "Nowhere" })
    {
        info = presets.buildPresetInfo(name, "Clean");
        EXPECT_EQ(info.name, name);
        EXPECT_EQ(info.author, "Varn Amp Architect");
        EXPECT_TRUE(info.subCategory.isEmpty());
        EXPECT_TRUE(info.tags.isEmpty());
        EXPECT_TRUE(info.preampSummary.isEmpty());
        EXPECT_FALSE(info.isFactory);
    }
}

TEST_F(PresetTest, CategoriesAreTheFoldersWithUserAlwaysAndExpansionsNever)
{
    EXPECT_EQ(PresetManager::getCategories(), juce::StringArray { "User" }) << "no presets folder yet";

    writePreset("Heavy", "Chug", "{}");
    writePreset("clean", "Glass", "{}");
    writePreset("clean", "alpha", "{}");
    writePreset("clean", "Beta", "{}");
    presetsFolder().getChildFile("Empty").createDirectory();
    PresetManager::getExpansionsFolder();
    EXPECT_EQ(PresetManager::getCategories(), (juce::StringArray { "clean", "Empty", "Heavy", "User" }));
    EXPECT_EQ(presets.getPresetsInCategory("clean"), (juce::StringArray { "alpha", "Beta", "Glass" }));
    EXPECT_TRUE(presets.getPresetsInCategory("User").isEmpty());
    EXPECT_TRUE(presets.getPresetsInCategory("Nowhere").isEmpty());
}

TEST_F(PresetTest, PacksMergeByNameAndTakeTheirCategoriesFromManifestOrPresets)
{
    writePackFile("Metal A/expansion.json", R"({ "name": "Metal Pack", "id": "MP", "categories": ["Heavy", " "], "genres": "Thrash" })");
    writePackFile("Metal A/Presets/Heavy/One.json", "{}");
    writePackFile("Metal A/Presets/Heavy/Two.json", "{}");
    writePackFile("Metal B/nested/expansion.json", R"({ "name": "metal pack", "sets": ["Doom", "Heavy"] })");
    writePackFile("Metal B/nested/Presets/Three.json", "{}");
    writePackFile("loose/b.json", R"({ "category": "Clean" })");
    writePackFile("loose/Presets/a.json", R"({ "category": " Heavy " })");
    writePackFile("loose/EXPANSION.JSON", "not a manifest");

    const auto packs = PresetManager::scanExpansions();
    ASSERT_EQ(packs.size(), 2);
    const auto& loose = packs[0];
    EXPECT_EQ(loose.id, "EXP_LOOSE");
    EXPECT_EQ(loose.name, "loose");
    EXPECT_EQ(loose.author, "Varn Creator");
    EXPECT_EQ(loose.version, "1.0.0");
    EXPECT_EQ(loose.presetCount, 2);
    EXPECT_EQ(loose.categories, juce::StringArray { "Heavy" }) << "only the first parsed preset names one";
    const auto& metal = packs[1];
    EXPECT_EQ(metal.name, "Metal Pack");
    EXPECT_EQ(metal.presetCount, 3);
    EXPECT_EQ(metal.categories, (juce::StringArray { "Heavy", "Doom" }));

    // Every folder of the merged pack is listed, under the pack's name.
    const auto list = presets.refreshPresetList();
    ASSERT_EQ(list.size(), 5);
    juce::StringArray described;
    for (const auto& info : list)
        described.add(info.expansionPack + ":" + info.category + "/" + info.name + (info.isFactory ? " F" : ""));
    EXPECT_EQ(described.joinIntoString(", "),
              "loose:User/a, loose:User/b, Metal Pack:Heavy/One F, Metal Pack:Heavy/Two F, Metal Pack:User/Three");

    EXPECT_EQ(presets.getCategoriesForSource("mp"), (juce::StringArray { "Heavy", "Doom" }));
    EXPECT_EQ(presets.getCategoriesForSource("EXP_UNKNOWN"), Kordo::AI::factoryCategoryNames());
    EXPECT_EQ(presets.getCategoriesForSource("factory"), Kordo::AI::factoryCategoryNames());
    EXPECT_EQ(presets.getCategoriesForSource("USER"), juce::StringArray { "User" });
    auto all = Kordo::AI::factoryCategoryNames();
    all.addArray({ "Doom", "User" });
    EXPECT_EQ(presets.getCategoriesForSource("ALL"), all);
}

TEST_F(PresetTest, PackScansDoNotFollowLinkedFolders)
{
    writePackFile("Looped/Presets/One.json", "{}");
    const auto folder = PresetManager::getExpansionsFolder().getChildFile("Looped/Presets");
    ASSERT_EQ(::symlink("..", folder.getChildFile("again").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ(::symlink("/", folder.getChildFile("root").getFullPathName().toRawUTF8()), 0);

    const auto packs = PresetManager::scanExpansions();
    ASSERT_EQ(packs.size(), 1);
    EXPECT_EQ(packs[0].presetCount, 1);
    EXPECT_EQ(namesOf(presets.refreshPresetList()), juce::StringArray { "One" });
    EXPECT_FALSE(presets.getPresetFile("Nowhere", "User").existsAsFile());
}

TEST_F(PresetTest, SteppingWrapsThroughTheNavigationListElseThePackElseTheCatalogue)
{
    for (const auto* name : { "A", "B", "C" })
        writePreset("User", name, R"({ "preampGain": 0.4 })");
    writePackFile("Pack/Presets/P1.json", R"({ "preampGain": 0.4 })");
    writePackFile("Pack/Presets/P2.json", R"({ "preampGain": 0.4 })");

    juce::Array<PresetInfo> navigation;
    for (const auto* name : { "C", "A", "B" })
        navigation.add(presets.buildPresetInfo(name, "User"));
    presets.setNavigationList(navigation);

    ASSERT_TRUE(presets.loadPreset("B", "User"));
    presets.stepPreset(+1);
    EXPECT_EQ(presets.getCurrentPresetName(), "C") << "the last entry steps to the first";
    presets.stepPreset(-1);
    EXPECT_EQ(presets.getCurrentPresetName(), "B");

    // The pack's preset is in no navigation list: stepping stays within its pack.
    ASSERT_TRUE(presets.loadPreset("P2", "User"));
    presets.stepPreset(+1);
    EXPECT_EQ(presets.getCurrentPresetName(), "P1");

    // No current preset: the first entry of the whole catalogue.
    presets.setNavigationList({});
    presets.initialiseRig();
    presets.stepPreset(+1);
    EXPECT_EQ(presets.getCurrentPresetName(), "A");
}
} // namespace
} // namespace varn::test
