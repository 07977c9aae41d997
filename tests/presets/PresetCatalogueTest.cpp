#include "PresetTestRig.h"

#include "presets/FactoryPresetNames.h"
#include "presets/browser/LibraryRules.h"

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
        { "Clean", "Crystal Chorus", R"({ "delayEnabled": 1, "delayMix": 0.3, "reverbEnabled": 1, "reverbMix": 0.02,
                                          "chorusEnabled": 1, "chorusMix": 0.5, "compEnabled": 1 })",
          "Ambient Sparkle", "Clean|Ambient Sparkle|Delay|Chorus|Compressed", "Dynamic Crunch (4-Stage)",
          "Delay + Chorus", "OFF", false, true, "Varn Amp Architect" },
        { "Jazz Box", "Tone", "{}", "Jazz Box Rig", "Jazz Box|Jazz Box Rig", "Dynamic Crunch (4-Stage)",
          "Dry Rig (No Post FX)", "OFF", false, true, "Varn Amp Architect" },
        { "Heavy", "Wall", R"({ "preampGain": 0.9, "clipStages": 6 })", "Crushing Chug", "Heavy|Crushing Chug",
          "High-Gain Stack (6-Stage)", "Dry Rig (No Post FX)", "OFF", false, true, "Varn Amp Architect" },
        { "User", "Glass", R"({ "preampGain": 0.2, "clipStages": 2, "delayEnabled": 1, "delayMix": 0.5, "reverbEnabled": 1,
                                "reverbMix": 0.5, "chorusEnabled": 1, "chorusMix": 0.5, "phaserEnabled": 1 })",
          "User Rig", "User|User Rig|Delay|Reverb|Chorus", "Pristine Headroom Clean (2-Stage)",
          "Delay + Reverb + Chorus + Phaser", "OFF", false, false, "User Rig" },
        { "Synth", "Neon", R"({ "preampGain": 0.1, "synthEnabled": 1 })", "Futuristic Osc", "Synth|Futuristic Osc",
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

// Every file stores every mix (the factory writer writes all parameters), so a module is named on
// a card and found by a search only when its switch is on, as loading the file would set it.
TEST_F(PresetTest, TagsAndCardsNameOnlyModulesThatAreSwitchedOn)
{
    const struct
    {
        const char* module;
        const char* onJson;   // switched on, with a mix that is heard
        const char* offJson;  // the same mix, switched off (or the switch missing: off by default)
        const char* tag;      // in the tags when on; null when the module has no tag
        const char* postFx;   // the post-effects card when on; null when the card ignores it
    } rules[] = {
        { "delay", R"("delayEnabled": 1, "delayMix": 0.4)", R"("delayEnabled": 0, "delayMix": 0.4)", "Delay", "Delay" },
        { "reverb", R"("reverbEnabled": 1, "reverbMix": 0.4)", R"("reverbMix": 0.4)", "Reverb", "Reverb" },
        { "chorus", R"("chorusEnabled": 1, "chorusMix": 0.5)", R"("chorusEnabled": 0, "chorusMix": 0.5)", "Chorus", "Chorus" },
        { "phaser", R"("phaserEnabled": 1)", R"("phaserEnabled": 0)", nullptr, "Phaser" },
        { "compressor", R"("compEnabled": 1)", R"("compEnabled": 0, "compThreshold": -30)", "Compressed", nullptr },
        { "synth", R"("synthEnabled": 1)", R"("synthOsc1Wave": 7)", nullptr, nullptr },
    };
    for (const auto& rule : rules)
        for (const bool on : { true, false })
        {
            SCOPED_TRACE(juce::String(rule.module) + (on ? " on" : " off"));
            const auto name = juce::String("Rule ") + rule.module + (on ? " on" : " off");
            writePreset("User", name, juce::String("{ ") + (on ? rule.onJson : rule.offJson) + " }");
            const auto info = presets.buildPresetInfo(name, "User");
            if (rule.tag != nullptr)
            {
                EXPECT_EQ(info.tags.contains(rule.tag), on) << info.tags.joinIntoString("|");
            }
            if (rule.postFx != nullptr)
            {
                EXPECT_EQ(info.postFxSummary, on ? juce::String(rule.postFx) : juce::String("Dry Rig (No Post FX)"));
            }
            if (juce::String(rule.module) == "synth")
            {
                EXPECT_EQ(info.hasSynth, on);
                EXPECT_EQ(info.synthSummary == "OFF", ! on);
            }
        }

    // A module switched on but mixed to nothing is not heard, so it is not named either.
    writePreset("User", "Silent delay", R"({ "delayEnabled": 1, "delayMix": 0.01 })");
    EXPECT_FALSE(presets.buildPresetInfo("Silent delay", "User").tags.contains("Delay"));
}

// The factory set as a player searches it: every file stores the default chorus mix, but only the
// presets that switch the chorus on are found by "chorus".
TEST(FactoryPresetTags, SearchingAnEffectFindsOnlyThePresetsThatUseIt)
{
    Kordo::AI::PresetManager::getPresetsFolder().getParentDirectory().deleteRecursively();
    auto processor = varn::test::makeProcessor();
    auto& manager = *processor->presetManager;
    int chorusOn = 0, taggedChorus = 0;
    for (const auto& preset : manager.refreshPresetList())
    {
        const auto file = manager.getPresetFile(preset.name, preset.category);
        const bool on = static_cast<double>(juce::JSON::parse(file)["chorusEnabled"]) > 0.5;
        chorusOn += on ? 1 : 0;
        taggedChorus += preset.tags.contains("Chorus") ? 1 : 0;
        SCOPED_TRACE(preset.name);
        EXPECT_EQ(preset.tags.contains("Chorus"), on && static_cast<double>(juce::JSON::parse(file)["chorusMix"]) > 0.05);
    }
    EXPECT_EQ(taggedChorus, chorusOn);
    EXPECT_LT(taggedChorus, 30) << "a handful of chorus presets, not the whole set";
    EXPECT_EQ(manager.buildPresetInfo("Default Clean", "Clean").postFxSummary, "Reverb");
    processor.reset();
    Kordo::AI::PresetManager::getPresetsFolder().getParentDirectory().deleteRecursively();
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

namespace varn::test
{
// A pack's copy of a factory preset is the pack's: described, listed and loaded from the pack, and
// not counted among the factory presets; the library's own file stays what "Clean" shows.
TEST_F(PresetTest, APacksCopyOfAFactoryPresetLoadsFromThePack)
{
    writePreset("Clean", "Default Clean", R"({ "preampGain": 0.35, "clipStages": 2 })");
    const auto packCopy = Kordo::AI::PresetManager::getExpansionsFolder()
                              .getChildFile("Friends")
                              .getChildFile("Presets")
                              .getChildFile("Clean")
                              .getChildFile("Default Clean.json");
    packCopy.getParentDirectory().createDirectory();
    packCopy.replaceWithText(R"({ "preampGain": 0.9, "clipStages": 6 })");

    juce::Array<Kordo::AI::PresetInfo> listed;
    for (const auto& preset : presets.refreshPresetList())
        if (preset.name == "Default Clean")
            listed.add(preset);
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].expansionPack, "");
    EXPECT_EQ(listed[0].preampSummary, "Pristine Headroom Clean (2-Stage)");
    EXPECT_EQ(listed[1].expansionPack, "Friends");
    EXPECT_EQ(listed[1].preampSummary, "High-Gain Stack (6-Stage)") << "described from the pack's own file";

    Kordo::UI::LibraryRow factory { "FACTORY", "Factory Presets", 0, false, false, {} };
    EXPECT_TRUE(Kordo::UI::LibraryRules::lists(factory, listed[0]));
    EXPECT_FALSE(Kordo::UI::LibraryRules::lists(factory, listed[1]));

    ASSERT_TRUE(presets.loadPreset("Default Clean", "Clean", "Friends"));
    EXPECT_NEAR(raw("preampGain"), 0.9f, 1.0e-4f);
    ASSERT_TRUE(presets.loadPreset("Default Clean", "Clean"));
    EXPECT_NEAR(raw("preampGain"), 0.35f, 1.0e-4f);

    // Stepping through the pack's presets stays in the pack.
    presets.setNavigationList(juce::Array<Kordo::AI::PresetInfo> { listed[1], listed[1] });
    ASSERT_TRUE(presets.loadPreset("Default Clean", "Clean", "Friends"));
    presets.stepPreset(+1);
    EXPECT_NEAR(raw("preampGain"), 0.9f, 1.0e-4f);
}
} // namespace varn::test
