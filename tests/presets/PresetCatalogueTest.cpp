/*
 * Checks how files in the presets and expansions folders become the entries a player browses: the
 * text and tags derived for each preset, the categories and packs found by scanning folders, and
 * the preset that stepping goes to next. Most tests write small JSON files first, then ask the
 * fixture's manager and compare the answer, often joined into one string so that order counts as
 * well as content. The factory test makes its own processor on an emptied library instead. The
 * last tests give a pack and the library a preset of the same name and follow which of the two is
 * listed, loaded, stepped to and restored.
 */
#include "PresetTestRig.h"

#include "presets/FactoryPresetNames.h"
#include "presets/browser/LibraryRules.h"

#include <functional>
#include <iterator>
#include <vector>

#include <unistd.h>

namespace varn::test
{
namespace
{
using Kordo::AI::PresetInfo;
using Kordo::AI::PresetManager;

// Creates only the parent folder, so a path several levels deep such as "Metal
// B/nested/expansion.json" can be written straight away. The file itself may not exist when it is
// returned.
juce::File packFile(const juce::String& relativePath)
{
    const auto file = PresetManager::getExpansionsFolder().getChildFile(relativePath);
    file.getParentDirectory().createDirectory();
    return file;
}

// The first part of the path is the pack's folder inside the expansions folder. Writing the same
// path again replaces the whole text.
void writePackFile(const juce::String& relativePath, const juce::String& text)
{
    packFile(relativePath).replaceWithText(text);
}

// Keeps the order and any duplicates of the list, so comparing the result also shows that nothing
// is listed twice.
juce::StringArray namesOf(const juce::Array<PresetInfo>& list)
{
    juce::StringArray names;
    for (const auto& info : list)
        names.add(info.name);
    return names;
}

// None of the files written here holds metadata, so everything expected is worked out from
// category, name and values. In the first row the reverb is switched on, but its mix of 0.02 is
// too low to be heard, so the card reads "Delay + Chorus" and there is no Reverb tag. The
// compressor adds the tag "Compressed" without appearing among the post effects.
TEST_F(PresetTest, PresetInfoFillsWhatTheFileLacksFromItsNameAndValues)
{
    const struct
    {
        // These three are the input: where the file goes, what it is called and what it holds. The
        // members below are what must come out.
        const char *category, *name, *json;
        // The tags are written joined by "|" in the expected order: category, subcategory, then
        // the modules that are heard.
        const char *subCategory, *tags, *preamp, *postFx, *synth;
        bool hasSynth, isFactory;
        const char* author;
    } cases[] = {
        { "Clean", "Crystal Chorus", R"({ "delayEnabled": 1, "delayMix": 0.3, "reverbEnabled": 1, "reverbMix": 0.02,
                                          "chorusEnabled": 1, "chorusMix": 0.5, "compEnabled": 1 })",
          "Ambient Sparkle", "Clean|Ambient Sparkle|Delay|Chorus|Compressed", "Dynamic Crunch (4-Stage)",
          "Delay + Chorus", "OFF", false, false, "User Rig" },
        { "Jazz Box", "Tone", "{}", "Jazz Box Rig", "Jazz Box|Jazz Box Rig", "Dynamic Crunch (4-Stage)",
          "Dry Rig (No Post FX)", "OFF", false, false, "User Rig" },
        { "Heavy", "Wall", R"({ "preampGain": 0.9, "clipStages": 6 })", "Crushing Chug", "Heavy|Crushing Chug",
          "High-Gain Stack (6-Stage)", "Dry Rig (No Post FX)", "OFF", false, false, "User Rig" },
        // A file where the factory installer writes one is the factory's.
        { "Clean", "Aero Jazz", "{}", "Warm Jazz", "Clean|Warm Jazz", "Dynamic Crunch (4-Stage)", "Dry Rig (No Post FX)",
          "OFF", false, true, "Varn Amp Architect" },
        { "User", "Glass", R"({ "preampGain": 0.2, "clipStages": 2, "delayEnabled": 1, "delayMix": 0.5, "reverbEnabled": 1,
                                "reverbMix": 0.5, "chorusEnabled": 1, "chorusMix": 0.5, "phaserEnabled": 1 })",
          "User Rig", "User|User Rig|Delay|Reverb|Chorus|Phaser", "Pristine Headroom Clean (2-Stage)",
          "Delay + Reverb + Chorus + Phaser", "OFF", false, false, "User Rig" },
        { "Synth", "Neon", R"({ "preampGain": 0.1, "synthEnabled": 1 })", "Futuristic Osc", "Synth|Futuristic Osc",
          "Pristine Headroom Clean (2-Stage)", "Dry Rig (No Post FX)", "Futuristic Osc", true, false, "User Rig" },
        { "Synth", "Off Saw", R"({ "synthEnabled": 0 })", "Supersaw Unison", "Synth|Supersaw Unison",
          "Dynamic Crunch (4-Stage)", "Dry Rig (No Post FX)", "OFF", false, false, "User Rig" },
        { "User", "Sub Pulse", R"({ "synthEnabled": 1, "synthOsc1Wave": 4, "synthSubLevel": 0.5 })", "User Rig",
          "User|User Rig|Synth", "Dynamic Crunch (4-Stage)", "Dry Rig (No Post FX)", "Pulse + Sub-Octave", true, false, "User Rig" },
        { "User", "Swarm", R"({ "synthEnabled": 1, "synthOsc1Wave": 4, "synthOsc2Wave": 7, "synthFilterType": 4 })",
          "User Rig", "User|User Rig|Synth", "Dynamic Crunch (4-Stage)", "Dry Rig (No Post FX)", "Supersaw Unison", true, false, "User Rig" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The file has to be on disk before the description is built, because its values and its
        // place are both read from there.
        writePreset(c.category, c.name, c.json);
        const auto info = presets.buildPresetInfo(c.name, c.category);
        EXPECT_EQ(info.name, c.name);
        EXPECT_EQ(info.category, c.category);
        EXPECT_EQ(info.subCategory, c.subCategory);
        // Joining the tags makes one comparison cover content, order and the absence of extra
        // tags.
        EXPECT_EQ(info.tags.joinIntoString("|"), c.tags);
        EXPECT_EQ(info.preampSummary, c.preamp);
        EXPECT_EQ(info.postFxSummary, c.postFx);
        EXPECT_EQ(info.synthSummary, c.synth);
        // No row stores a cabType, so all of them fall back to type 0.
        EXPECT_EQ(info.cabinetSummary, "Cabinet Type 0");
        // The synth switch decides this, not the category: "Off Saw" lies in "Synth" and gets a
        // synth subcategory, yet with synthEnabled at 0 it has no synth and its card says "OFF".
        EXPECT_EQ(info.hasSynth, c.hasSynth);
        EXPECT_EQ(info.isFactory, c.isFactory);
        EXPECT_EQ(info.author, c.author);
    }
}

// Every file stores every mix (the factory writer writes all parameters), so a module is named on
// a card, tagged and found by a search only when it is heard: its switch on, as loading the file
// would set it, and its mix above nothing. Card and search follow that one rule for every module a
// card can name, the second delay and reverb included, also where the file has tags of its own.
TEST_F(PresetTest, CardsTagsAndSearchNameEveryModuleThatIsHeard)
{
    const struct
    {
        const char* module;
        const char* onJson;  // heard
        const char* offJson; // the same mix switched off (a missing switch is off by default), or mixed to nothing
        const char* tag;     // the tag it gives, which a search for `query` finds
        const char* query;
        const char* postFx;  // the post-effects card when heard; null where that card does not name it
    } rules[] = {
        { "delay", R"("delayEnabled": 1, "delayMix": 0.4)", R"("delayEnabled": 0, "delayMix": 0.4)", "Delay", "delay", "Delay" },
        { "silent delay", R"("delayEnabled": 1, "delayMix": 0.4)", R"("delayEnabled": 1, "delayMix": 0.01)", "Delay", "delay", "Delay" },
        { "delay 2", R"("delay2Enabled": 1, "delay2Mix": 0.4)", R"("delay2Enabled": 0, "delay2Mix": 0.4)", "Delay", "delay", "Delay" },
        { "silent delay 2", R"("delay2Enabled": 1, "delay2Mix": 0.4)", R"("delay2Enabled": 1, "delay2Mix": 0.02)", "Delay", "delay", "Delay" },
        { "reverb", R"("reverbEnabled": 1, "reverbMix": 0.4)", R"("reverbMix": 0.4)", "Reverb", "reverb", "Reverb" },
        { "reverb 2", R"("reverb2Enabled": 1, "reverb2Mix": 0.4)", R"("reverb2Mix": 0.4)", "Reverb", "reverb", "Reverb" },
        { "chorus", R"("chorusEnabled": 1, "chorusMix": 0.5)", R"("chorusEnabled": 0, "chorusMix": 0.5)", "Chorus", "chorus", "Chorus" },
        { "phaser", R"("phaserEnabled": 1)", R"("phaserEnabled": 0)", "Phaser", "phaser", "Phaser" },
        { "compressor", R"("compEnabled": 1)", R"("compEnabled": 0, "compThreshold": -30)", "Compressed", "compress", nullptr },
        { "synth", R"("synthEnabled": 1)", R"("synthOsc1Wave": 7)", "Synth", "synth", nullptr },
    };
    // Counts on through both loops, so each case writes a file of its own. The ten rules in four
    // variants use "Rig 1" to "Rig 40", and the three mixes below go on from 41.
    int index = 0;
    for (const auto& rule : rules)
        for (const bool heardOn : { true, false })
            for (const bool ownTags : { false, true })
            {
                // Names the variant in a failure message, since the generated file name alone
                // doesn't tell which rule it belongs to.
                SCOPED_TRACE(juce::String(rule.module) + (heardOn ? " heard" : " not heard") + (ownTags ? ", own tags" : ""));
                // A name no query finds, so only the tags can.
                const auto name = "Rig " + juce::String(++index);
                // Puts the fragment into a full object. The phaser heard with own tags becomes {
                // "phaserEnabled": 1, "_metadata_tags": ["Mine"] }, so the module's tag has to be
                // added to a list the file already brings.
                writePreset("User", name, juce::String("{ ") + (heardOn ? rule.onJson : rule.offJson)
                                              + (ownTags ? R"(, "_metadata_tags": ["Mine"])" : "") + " }");
                const auto info = presets.buildPresetInfo(name, "User");
                // Comparing with heardOn checks both directions: the tag is there when the module
                // is heard and absent when it is not.
                EXPECT_EQ(info.tags.contains(rule.tag), heardOn) << info.tags.joinIntoString("|");
                // The search needs only part of a tag: "compress" has to find "Compressed".
                EXPECT_EQ(Kordo::UI::LibraryRules::matchesQuery(rule.query, info), heardOn);
                // Without tags of its own the file starts with its category, here "User". With
                // them, that derived start is left out and "Mine" leads.
                EXPECT_EQ(info.tags[0], ownTags ? "Mine" : "User") << "the file's own tags come first";
                if (rule.postFx != nullptr)
                {
                    // Each file sets up a single module, so when that one is silent no post effect
                    // is left and the card falls back to its dry text.
                    EXPECT_EQ(info.postFxSummary, heardOn ? juce::String(rule.postFx) : juce::String("Dry Rig (No Post FX)"));
                }
                if (juce::String(rule.module) == "synth")
                {
                    // The unheard variant stores synthOsc1Wave 7 without a switch. A stored wave
                    // alone must not make the card name a synth.
                    EXPECT_EQ(info.hasSynth, heardOn);
                    EXPECT_EQ(info.synthSummary == "OFF", ! heardOn);
                }
            }

    // The second delay alone with the first reverb reads as both; everything at once in card order,
    // each module named once, none repeated where the file already names it.
    const struct
    {
        const char* json;
        const char* tags;
        const char* postFx;
    } mixes[] = {
        { R"({ "delayEnabled": 0, "delay2Enabled": 1, "delay2Mix": 0.3, "reverbEnabled": 1, "reverbMix": 0.3 })",
          "User|User Rig|Delay|Reverb", "Delay + Reverb" },
        { R"({ "delayEnabled": 1, "delayMix": 0.3, "delay2Enabled": 1, "delay2Mix": 0.3, "reverbEnabled": 1, "reverbMix": 0.3,
               "reverb2Enabled": 1, "reverb2Mix": 0.3, "chorusEnabled": 1, "chorusMix": 0.3, "phaserEnabled": 1,
               "synthEnabled": 1, "compEnabled": 1 })",
          "User|User Rig|Delay|Reverb|Chorus|Phaser|Synth|Compressed", "Delay + Reverb + Chorus + Phaser" },
        { R"({ "_metadata_tags": ["delay", "Dub"], "delay2Enabled": 1, "delay2Mix": 0.3, "phaserEnabled": 1 })",
          "delay|Dub|Phaser", "Delay + Phaser" },
    };
    // In the last row the file's own "delay" stops "Delay" from being added, so tags are compared
    // without regard to case. The file's spelling is kept, and only "Phaser" is appended.
    for (const auto& mix : mixes)
    {
        SCOPED_TRACE(mix.tags);
        const auto name = "Rig " + juce::String(++index);
        writePreset("User", name, mix.json);
        const auto info = presets.buildPresetInfo(name, "User");
        EXPECT_EQ(info.tags.joinIntoString("|"), mix.tags);
        EXPECT_EQ(info.postFxSummary, mix.postFx);
    }
}

// The factory set as a player searches it: every file stores every mix, and for each module a card
// names, exactly the presets that play it carry its tag (so a search finds them).
TEST(FactoryPresetTags, EachModulesTagMarksExactlyThePresetsThatPlayIt)
{
    // Emptied before the processor is made, so presets left by an earlier run can't end up in the
    // list that is counted below.
    Kordo::AI::PresetManager::getPresetsFolder().getParentDirectory().deleteRecursively();
    auto processor = varn::test::makeProcessor();
    auto& manager = *processor->presetManager;

    using Values = juce::var;
    // States the rule a second time, apart from the code under test. The mix must lie above 0.05,
    // so exactly 0.05 counts as silent. A null mix stands for a module judged by its switch alone,
    // and a value missing from the file reads as 0, which means off.
    const auto heard = [](const Values& v, const char* onSwitch, const char* mix) {
        return static_cast<double>(v[onSwitch]) > 0.5 && (mix == nullptr || static_cast<double>(v[mix]) > 0.05);
    };
    const struct
    {
        const char* tag;
        const char* query;
        // The lambdas hold `heard` by reference, so it has to be declared before this table and
        // live as long as it.
        std::function<bool(const Values&)> plays;
    } modules[] = {
        { "Delay", "delay", [&](const Values& v) { return heard(v, "delayEnabled", "delayMix") || heard(v, "delay2Enabled", "delay2Mix"); } },
        { "Reverb", "reverb", [&](const Values& v) { return heard(v, "reverbEnabled", "reverbMix") || heard(v, "reverb2Enabled", "reverb2Mix"); } },
        { "Chorus", "chorus", [&](const Values& v) { return heard(v, "chorusEnabled", "chorusMix"); } },
        { "Phaser", "phaser", [&](const Values& v) { return heard(v, "phaserEnabled", nullptr); } },
        { "Synth", "synth", [&](const Values& v) { return heard(v, "synthEnabled", nullptr); } },
        { "Compressed", "compress", [&](const Values& v) { return heard(v, "compEnabled", nullptr); } },
    };
    // One counter for each module, at the same index as in `modules`.
    std::vector<int> counted(std::size(modules), 0);
    const auto list = manager.refreshPresetList();
    // Without this an empty or nearly empty list would skip the loop below and leave its checks
    // without meaning.
    ASSERT_GT(list.size(), 100);
    for (const auto& preset : list)
    {
        SCOPED_TRACE(preset.name);
        // The raw values come from the preset's file, not from the list entry, so the tags are
        // checked against a separate source.
        const auto values = juce::JSON::parse(manager.getPresetFile(preset.name, preset.category));
        for (size_t m = 0; m < std::size(modules); ++m)
        {
            const bool plays = modules[m].plays(values);
            counted[m] += plays ? 1 : 0;
            // The category "Synth" is a tag of its own, whether or not the synth plays.
            const bool namedByCategory = preset.category.equalsIgnoreCase(modules[m].tag);
            // An equality rather than a one-way check: a tag on a preset that doesn't play the
            // module fails just as a missing tag does.
            EXPECT_EQ(preset.tags.contains(modules[m].tag), plays || namedByCategory) << modules[m].tag;
            // Checked in this direction only, because a query may also find a preset by other
            // text, such as its name, when the module is silent.
            if (plays)
            {
                EXPECT_TRUE(Kordo::UI::LibraryRules::matchesQuery(modules[m].query, preset)) << modules[m].tag;
            }
        }
    }
    for (size_t m = 0; m < std::size(modules); ++m)
    {
        // With no preset playing the module, the comparisons above would pass without ever having
        // seen its tag earned.
        EXPECT_GT(counted[m], 0) << modules[m].tag << ": the set plays every module somewhere";
        EXPECT_LT(counted[m], list.size()) << modules[m].tag << ": a tag that marks everything says nothing";
    }
    // Pins the card of one known factory preset, whose only post effect heard is the reverb.
    EXPECT_EQ(manager.buildPresetInfo("Default Clean", "Clean").postFxSummary, "Reverb");
    // `manager` refers into the processor and must not be used from here on. The processor goes
    // first, so it is no longer alive when its folder is removed.
    processor.reset();
    Kordo::AI::PresetManager::getPresetsFolder().getParentDirectory().deleteRecursively();
}

TEST_F(PresetTest, PresetInfoTakesStoredMetadataAndTheUsersRatingsWin)
{
    // Holds values that can't be taken as they stand: a rating above the top of the scale, a
    // number among the tags and a cabinet type with a fraction.
    writePreset("Lead", "Solo", R"({ "_metadata_name": "Solo", "_metadata_rating": 9, "_metadata_favorite": true,
        "_metadata_subCategory": "Mine", "_metadata_author": "Ann", "_metadata_description": "Loud",
        "_metadata_tags": ["Fast", 7], "_metadata_expansionPack": "Old Pack", "cabType": 3.7 })");
    // The blanks around the category are trimmed before the lookup; otherwise the file in "Lead"
    // would not be found.
    auto info = presets.buildPresetInfo("Solo", " Lead ");
    EXPECT_EQ(info.category, "Lead");
    // The stored 9 is limited to the highest rating, 5.
    EXPECT_EQ(info.rating, 5);
    EXPECT_TRUE(info.isFavorite);
    EXPECT_EQ(info.subCategory, "Mine");
    EXPECT_EQ(info.author, "Ann");
    EXPECT_EQ(info.description, "Loud");
    // A tag that isn't text is turned into text and kept.
    EXPECT_EQ(info.tags.joinIntoString("|"), "Fast|7");
    EXPECT_EQ(info.expansionPack, "Old Pack");
    // The fraction is cut off, not rounded: 3.7 gives type 3.
    EXPECT_EQ(info.cabinetSummary, "Cabinet Type 3");
    EXPECT_FALSE(info.isFactory) << "a pack's own preset can be deleted";
    // The key is the pack, category and name in lower case, as in "old pack::lead/solo". Building
    // the description was enough to store the rating under it, already limited to 5.
    EXPECT_EQ(presets.getUserMetadata("old pack::lead/solo").rating, 5) << "the file's rating is remembered";

    // The user's metadata file wins over what a preset file says.
    writePreset("User", "Riff", "{}");
    // Makes the user's entry before the file is rewritten with the opposite favourite flag, so the
    // two disagree when the description is built.
    presets.setPresetFavorite("Riff", "User", true);
    writePreset("User", "Riff", R"({ "_metadata_favorite": false, "_metadata_rating": 4 })");
    // An empty category still finds the preset in "User".
    info = presets.buildPresetInfo("Riff", "");
    EXPECT_TRUE(info.isFavorite);
    // The user's entry wins as a whole, not field by field: only the favourite was set in it, so
    // its rating of 0 stands against the file's 4.
    EXPECT_EQ(info.rating, 0);

    // Missing or damaged files give only what the name and category say (and whose they are: no
    // factory preset of those names lies there).
    writePreset("Clean", "Broken", "[1, 2]");
    for (const auto* name : { "Broken", "Nowhere" })
    {
        info = presets.buildPresetInfo(name, "Clean");
        EXPECT_EQ(info.name, name);
        EXPECT_EQ(info.author, "User Rig");
        EXPECT_TRUE(info.subCategory.isEmpty());
        EXPECT_TRUE(info.tags.isEmpty());
        EXPECT_TRUE(info.preampSummary.isEmpty());
        EXPECT_FALSE(info.isFactory);
    }
}

// "User" is offered even when no such folder exists, so there is always a category to save into.
TEST_F(PresetTest, CategoriesAreTheFoldersWithUserAlwaysAndExpansionsNever)
{
    EXPECT_EQ(PresetManager::getCategories(), juce::StringArray { "User" }) << "no presets folder yet";

    writePreset("Heavy", "Chug", "{}");
    writePreset("clean", "Glass", "{}");
    writePreset("clean", "alpha", "{}");
    writePreset("clean", "Beta", "{}");
    // A folder without presets still counts as a category.
    presetsFolder().getChildFile("Empty").createDirectory();
    PresetManager::getExpansionsFolder();
    // Sorted without regard to case; otherwise "clean" would come after the capitalised names.
    // Preset names follow the same rule, with "alpha" before "Beta".
    EXPECT_EQ(PresetManager::getCategories(), (juce::StringArray { "clean", "Empty", "Heavy", "User" }));
    EXPECT_EQ(presets.getPresetsInCategory("clean"), (juce::StringArray { "alpha", "Beta", "Glass" }));
    // Being listed as a category doesn't mean a folder exists. That case and an unknown category
    // both give an empty list.
    EXPECT_TRUE(presets.getPresetsInCategory("User").isEmpty());
    EXPECT_TRUE(presets.getPresetsInCategory("Nowhere").isEmpty());
}

// Three folders give two packs. "Metal Pack" and "metal pack" differ only in case, so they become
// one pack that keeps the first spelling, adds up the presets and joins the categories.
TEST_F(PresetTest, PacksMergeByNameAndTakeTheirCategoriesFromManifestOrPresets)
{
    // The blank category is dropped, and the "genres" value doesn't reach the categories expected
    // below.
    writePackFile("Metal A/expansion.json", R"({ "name": "Metal Pack", "id": "MP", "categories": ["Heavy", " "], "genres": "Thrash" })");
    writePackFile("Metal A/Presets/Heavy/One.json", "{}");
    writePackFile("Metal A/Presets/Heavy/Two.json", "{}");
    // The manifest may lie deeper in the pack's folder, and "sets" supplies categories too. "Doom"
    // is new from here, while "Heavy" is already known and isn't repeated.
    writePackFile("Metal B/nested/expansion.json", R"({ "name": "metal pack", "sets": ["Doom", "Heavy"] })");
    writePackFile("Metal B/nested/Presets/Three.json", "{}");
    writePackFile("loose/b.json", R"({ "category": "Clean" })");
    writePackFile("loose/Presets/a.json", R"({ "category": " Heavy " })");
    // A manifest that can't be parsed leaves the pack to be named after its folder. It is
    // recognised despite the capitals, so it isn't counted as a third preset.
    writePackFile("loose/EXPANSION.JSON", "not a manifest");

    const auto packs = PresetManager::scanExpansions();
    // Must hold before the entries are read by index.
    ASSERT_EQ(packs.size(), 2);
    const auto& loose = packs[0];
    // Without a usable manifest the id is "EXP_" followed by the folder's name in capitals.
    EXPECT_EQ(loose.id, "EXP_LOOSE");
    EXPECT_EQ(loose.name, "loose");
    EXPECT_EQ(loose.author, "Varn Creator");
    EXPECT_EQ(loose.version, "1.0.0");
    EXPECT_EQ(loose.presetCount, 2);
    // Taken from a.json with its blanks trimmed; the "Clean" in b.json is not added.
    EXPECT_EQ(loose.categories, juce::StringArray { "Heavy" }) << "only the first parsed preset names one";
    const auto& metal = packs[1];
    EXPECT_EQ(metal.name, "Metal Pack");
    // One and Two come from "Metal A", Three from "Metal B".
    EXPECT_EQ(metal.presetCount, 3);
    EXPECT_EQ(metal.categories, (juce::StringArray { "Heavy", "Doom" }));

    // Every folder of the merged pack is listed, under the pack's name.
    const auto list = presets.refreshPresetList();
    ASSERT_EQ(list.size(), 5);
    juce::StringArray described;
    for (const auto& info : list)
        described.add(info.expansionPack + ":" + info.category + "/" + info.name + (info.isFactory ? " F" : ""));
    // In the list the category comes from the folder below "Presets", not from the JSON: "a"
    // stores "Heavy" but lies directly in "Presets" and so appears under "User". The "F" shows
    // isFactory, which the two in "Heavy" carry and those under "User" do not.
    EXPECT_EQ(described.joinIntoString(", "),
              "loose:User/a, loose:User/b, Metal Pack:Heavy/One F, Metal Pack:Heavy/Two F, Metal Pack:User/Three");

    // The id is matched without regard to case: "mp" finds the pack whose manifest says "MP".
    EXPECT_EQ(presets.getCategoriesForSource("mp"), (juce::StringArray { "Heavy", "Doom" }));
    // An unknown source gets the factory categories rather than an empty list.
    EXPECT_EQ(presets.getCategoriesForSource("EXP_UNKNOWN"), Kordo::AI::factoryCategoryNames());
    EXPECT_EQ(presets.getCategoriesForSource("factory"), Kordo::AI::factoryCategoryNames());
    EXPECT_EQ(presets.getCategoriesForSource("USER"), juce::StringArray { "User" });
    auto all = Kordo::AI::factoryCategoryNames();
    // "ALL" starts with the factory categories, then takes what only packs add, here "Doom", and
    // puts "User" last.
    all.addArray({ "Doom", "User" });
    EXPECT_EQ(presets.getCategoriesForSource("ALL"), all);
}

// One link leads back up into the pack and the other to the root of the disk. A scan that followed
// them would find the same preset again and again or walk the whole file system.
TEST_F(PresetTest, PackScansDoNotFollowLinkedFolders)
{
    writePackFile("Looped/Presets/One.json", "{}");
    const auto folder = PresetManager::getExpansionsFolder().getChildFile("Looped/Presets");
    // The target is resolved from the folder holding the link, so ".." is "Looped", which contains
    // "Presets" again. The link must really be made, or the test would prove nothing.
    ASSERT_EQ(::symlink("..", folder.getChildFile("again").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ(::symlink("/", folder.getChildFile("root").getFullPathName().toRawUTF8()), 0);

    const auto packs = PresetManager::scanExpansions();
    ASSERT_EQ(packs.size(), 1);
    EXPECT_EQ(packs[0].presetCount, 1);
    EXPECT_EQ(namesOf(presets.refreshPresetList()), juce::StringArray { "One" });
    // Looking up a name that doesn't exist has to end as well, with a file that isn't there.
    EXPECT_FALSE(presets.getPresetFile("Nowhere", "User").existsAsFile());
}

TEST_F(PresetTest, SteppingWrapsThroughTheNavigationListElseThePackElseTheCatalogue)
{
    for (const auto* name : { "A", "B", "C" })
        writePreset("User", name, R"({ "preampGain": 0.4 })");
    writePackFile("Pack/Presets/P1.json", R"({ "preampGain": 0.4 })");
    writePackFile("Pack/Presets/P2.json", R"({ "preampGain": 0.4 })");

    juce::Array<PresetInfo> navigation;
    // Not in alphabetical order on purpose: only stepping by this list goes from B to C, as the
    // catalogue's order would go from B to C too but never back from C to B by wrapping.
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
    // P2 is the last of the pack's two presets, so stepping on wraps to P1 and not to the
    // library's A.
    EXPECT_EQ(presets.getCurrentPresetName(), "P1");

    // No current preset: the first entry of the whole catalogue.
    presets.setNavigationList({});
    // Leaves no current preset, and the navigation list was emptied just before, so only the whole
    // catalogue is left to step through.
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
    // The two files differ in gain and stages, so a loaded value or a summary tells which one was
    // read.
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
    // The same name and category in the library and in a pack are two entries, the library's
    // first.
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].expansionPack, "");
    EXPECT_EQ(listed[0].preampSummary, "Pristine Headroom Clean (2-Stage)");
    EXPECT_EQ(listed[1].expansionPack, "Friends");
    EXPECT_EQ(listed[1].preampSummary, "High-Gain Stack (6-Stage)") << "described from the pack's own file";

    Kordo::UI::LibraryRow factory { "FACTORY", "Factory Presets", 0, false, false, {} };
    // Name and category are equal in both entries, so only the pack can make the factory row take
    // one and refuse the other.
    EXPECT_TRUE(Kordo::UI::LibraryRules::lists(factory, listed[0]));
    EXPECT_FALSE(Kordo::UI::LibraryRules::lists(factory, listed[1]));

    ASSERT_TRUE(presets.loadPreset("Default Clean", "Clean", "Friends"));
    EXPECT_NEAR(raw("preampGain"), 0.9f, 1.0e-4f);
    // Without a pack named, the library's file comes before a pack's copy.
    ASSERT_TRUE(presets.loadPreset("Default Clean", "Clean"));
    EXPECT_NEAR(raw("preampGain"), 0.35f, 1.0e-4f);

    // Stepping through the pack's presets stays in the pack.
    presets.setNavigationList(juce::Array<Kordo::AI::PresetInfo> { listed[1], listed[1] });
    ASSERT_TRUE(presets.loadPreset("Default Clean", "Clean", "Friends"));
    presets.stepPreset(+1);
    EXPECT_NEAR(raw("preampGain"), 0.9f, 1.0e-4f);
}

// The pack's copy stays itself wherever the current preset is used: stepping through "All Presets"
// goes on from the pack's entry, the inspector describes the pack's file, and a project saved with
// it reopens with it. A library preset is never mistaken for the pack's either.
TEST_F(PresetTest, APacksPresetIsItselfWhenSteppedDescribedAndRestored)
{
    for (const auto* name : { "Aero Jazz", "Default Clean", "Glass" })
        writePreset("Clean", name, R"({ "preampGain": 0.35, "clipStages": 2 })");
    writePackFile("Friends/Presets/Clean/Default Clean.json", R"({ "preampGain": 0.9, "clipStages": 6 })");
    writePackFile("Friends/Presets/Clean/Zest.json", R"({ "preampGain": 0.8, "clipStages": 6 })");

    const auto all = presets.refreshPresetList();
    juce::StringArray shown;
    for (const auto& preset : all)
        shown.add(preset.name + (preset.expansionPack.isEmpty() ? "" : " [" + preset.expansionPack + "]"));
    // The checks below rely on these places: all[1] is the library's "Default Clean" and all[3] is
    // the pack's.
    ASSERT_EQ(shown.joinIntoString(", "), "Aero Jazz, Default Clean, Glass, Default Clean [Friends], Zest [Friends]");
    presets.setNavigationList(all);

    ASSERT_TRUE(presets.loadPreset("Default Clean", "Clean", "Friends"));
    EXPECT_EQ(presets.getCurrentPack(), "Friends");
    // Comparing name and category alone would match both entries; the pack has to be compared too.
    EXPECT_TRUE(presets.getCurrentPreset().matches(all[3]));
    EXPECT_FALSE(presets.getCurrentPreset().matches(all[1]));

    const struct
    {
        int direction;
        const char* name;
        const char* pack;
        float gain;
    } steps[] = { { +1, "Zest", "Friends", 0.8f }, { -1, "Default Clean", "Friends", 0.9f }, { -1, "Glass", "", 0.35f },
                  { +1, "Default Clean", "Friends", 0.9f }, { +1, "Zest", "Friends", 0.8f } };
    // Starting at index 3, the steps visit 4, 3, 2, 3 and 4. Coming back up from "Glass" must
    // reach the pack's copy again, with gain 0.9.
    for (const auto& step : steps)
    {
        presets.stepPreset(step.direction);
        EXPECT_EQ(presets.getCurrentPresetName() + " [" + presets.getCurrentPack() + "]",
                  juce::String(step.name) + " [" + step.pack + "]");
        EXPECT_NEAR(raw("preampGain"), step.gain, 1.0e-4f);
    }
    // And from the library's own, stepping goes on from the library's entry.
    ASSERT_TRUE(presets.loadPreset("Default Clean", "Clean"));
    presets.stepPreset(+1);
    // Index 1 leads to index 2. Had the pack's entry at index 3 been taken as current, the step
    // would have gone to "Zest".
    EXPECT_EQ(presets.getCurrentPresetName() + " [" + presets.getCurrentPack() + "]", "Glass []");

    // Inspected, the current preset is described from the pack's own file.
    ASSERT_TRUE(presets.loadPreset("Default Clean", "Clean", "Friends"));
    const auto inspected = presets.buildPresetInfo("Default Clean", "Clean", presets.getCurrentPack());
    EXPECT_EQ(inspected.expansionPack, "Friends");
    EXPECT_EQ(inspected.preampSummary, "High-Gain Stack (6-Stage)");
    EXPECT_EQ(presets.buildPresetInfo("Zest", "Clean").expansionPack, "Friends") << "found in the pack, named after it";

    // A project keeps the pack: reopened, the rig is compared with the pack's file, not the library's.
    juce::ValueTree project("PresetManager");
    presets.saveState(project);
    EXPECT_EQ(project.getProperty("activePack").toString(), "Friends");
    presets.loadState(project);
    EXPECT_EQ(presets.getCurrentPack(), "Friends");
    // The rig still holds the pack's gain of 0.9, so it is clean only when compared with the
    // pack's file; the library's has 0.35.
    EXPECT_FALSE(dirty());
    juce::ValueTree older("PresetManager"); // written before packs were remembered: the library's preset
    older.setProperty("activePreset", "Default Clean", nullptr);
    older.setProperty("activeCategory", "Clean", nullptr);
    // Restoring this state changes no parameter: the rig keeps the pack's values while the
    // baseline becomes the library's file.
    presets.loadState(older);
    EXPECT_TRUE(presets.getCurrentPack().isEmpty());
    EXPECT_TRUE(dirty()) << "the pack's values differ from the library's file";
    ASSERT_TRUE(presets.loadPreset("Glass", "Clean"));
    // Saves into the same tree that still holds "Friends", so the old property has to be removed,
    // not merely left unwritten.
    presets.saveState(project);
    EXPECT_FALSE(project.hasProperty("activePack")) << "a library preset writes no pack";

    // A preset only a pack holds is that pack's, also when loaded without naming it.
    ASSERT_TRUE(presets.loadPreset("Zest", "Clean"));
    EXPECT_EQ(presets.getCurrentPack(), "Friends");
}
} // namespace varn::test
