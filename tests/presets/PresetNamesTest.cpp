// One category whatever the case of its letters, one name without the blanks at either end, and the
// preset that plays followed through a rename or move in the inspector.
#include "PresetTestRig.h"

#include "presets/browser/LibraryRules.h"

#include <map>

namespace varn::test
{
namespace
{
using Kordo::AI::PresetIdentity;
using Kordo::AI::PresetInfo;

/** Every file below the presets folder, by its path there, with its bytes. */
std::map<juce::String, juce::MemoryBlock> libraryFiles()
{
    std::map<juce::String, juce::MemoryBlock> files;
    const auto root = Kordo::AI::PresetManager::getPresetsFolder();
    for (const auto& file : root.findChildFiles(juce::File::findFiles, true, "*.json", juce::File::FollowSymlinks::no))
        file.loadFileAsData(files[file.getRelativePathFrom(root)]);
    return files;
}

juce::String pathsOf(const std::map<juce::String, juce::MemoryBlock>& files)
{
    juce::StringArray paths;
    for (const auto& [path, bytes] : files)
        paths.add(path);
    return paths.joinIntoString(" | ");
}

/** The folders directly in the presets folder, as they stand on the disk. */
juce::String folderNames()
{
    juce::StringArray names;
    for (const auto& folder : Kordo::AI::PresetManager::getPresetsFolder().findChildFiles(juce::File::findDirectories, false))
        if (folder.getFileName() != "Expansions")
            names.add(folder.getFileName());
    names.sort(false); // by bytes: capitals first
    return names.joinIntoString(" | ");
}

class PresetNames : public PresetTest
{
protected:
    /** "category/name" of every preset of the library's own folders, as the catalogue lists them. */
    juce::String listed()
    {
        juce::StringArray rows;
        for (const auto& info : presets.refreshPresetList())
            if (info.expansionPack.isEmpty())
                rows.add(info.category + "/" + info.name);
        return rows.joinIntoString(" | ");
    }

    /** The category rows the browser shows over every preset, with their counts. */
    juce::String categoryRows()
    {
        const auto all = presets.refreshPresetList();
        const Kordo::UI::LibraryRow everything { "ALL", "All Presets", 0, false, false, {} };
        juce::StringArray rows;
        for (const auto& row : Kordo::UI::LibraryRules::buildCategoryRows(everything, presets.getCategoriesForSource("ALL", all), all))
            if (row.count > 0 && row.id != "ALL_CATEGORIES")
                rows.add(row.label + " " + juce::String(row.count));
        return rows.joinIntoString(" | ");
    }
};

// A category typed in another case, or with blanks around it, saves into the folder that exists
// under its spelling, and a name with blanks around it is the name without them: one folder, one
// row, and the namesake the bar asks about before replacing it.
TEST_F(PresetNames, ACategoryInAnyCaseAndANameWithOuterBlanksAreTheOnesThatExist)
{
    writePreset("Clean", "Glass", R"({ "preampGain": 0.1 })");
    writePreset("Gigs", "Opener", R"({ "preampGain": 0.1 })");

    const struct
    {
        const char *name, *category, *file;
    } saves[] = {
        { "Lower Case Cat", " clean ", "Clean/Lower Case Cat.json" },
        { "Lower Case Cat ", "CLEAN", "Clean/Lower Case Cat.json" },
        { " ab", "gigs", "Gigs/ab.json" },
        { "ab  ", " GIGS", "Gigs/ab.json" },
        { "Mine", "user", "User/Mine.json" },
    };
    for (const auto& save : saves)
    {
        SCOPED_TRACE(juce::String("'") + save.name + "' into '" + save.category + "'");
        set("preampGain", 0.3f);
        const bool first = ! presetsFolder().getChildFile(save.file).exists();
        // What SAVE AS asks about: nothing the first time, the preset the save would replace the next.
        const auto namesake = presets.findNamesake(save.name, save.category);
        EXPECT_EQ(namesake.file.getFullPathName(), first ? juce::String() : presetsFolder().getChildFile(save.file).getFullPathName());
        ASSERT_TRUE(presets.savePreset(save.name, save.category));
        EXPECT_EQ(presets.getCurrentPreset().file, presetsFolder().getChildFile(save.file));
        EXPECT_EQ(presets.getCurrentPresetName(), juce::String(save.name).trim());
        EXPECT_EQ(presets.getCurrentCategory(), juce::String(save.file).upToFirstOccurrenceOf("/", false, false));
    }
    // The packs' folder is no category: a preset saved there would be listed nowhere.
    EXPECT_FALSE(presets.savePreset("Lost", " expansions"));
    EXPECT_EQ(presets.getLastErrorCause(), "Packs' folder");
    EXPECT_EQ(folderNames(), "Clean | Gigs | User");
    EXPECT_EQ(pathsOf(libraryFiles()), "Clean/Glass.json | Clean/Lower Case Cat.json | Gigs/Opener.json | Gigs/ab.json | User/Mine.json");
    EXPECT_EQ(categoryRows(), "Clean 2 | Gigs 2 | User 1");
    EXPECT_EQ(Kordo::AI::PresetManager::getCategories().joinIntoString(", "), "Clean, Gigs, User");

    // A rename or metadata edit onto a name the category holds in other letters' case would make
    // two rows of one name: refused, and nothing changes.
    writePreset("User", "Other", R"({ "preampGain": 0.1 })");
    const auto before = pathsOf(libraryFiles());
    EXPECT_FALSE(presets.renamePreset("Other", "User", "MINE "));
    EXPECT_EQ(presets.getLastErrorCause(), "Name taken");
    auto glass = presets.buildPresetInfo("Glass", "Clean");
    auto edited = glass;
    edited.name = "LOWER CASE CAT";
    EXPECT_FALSE(presets.savePresetWithMetadata(PresetIdentity::of(glass), edited));
    EXPECT_TRUE(presets.getLastError().contains("Lower Case Cat")) << presets.getLastError();
    EXPECT_EQ(pathsOf(libraryFiles()), before);
    EXPECT_TRUE(presets.renamePreset("Mine", "User", " mine")) << "its own name in other letters' case is its own";
    EXPECT_EQ(presets.getCurrentPreset().file, presetFile("User", "mine"));

    edited.name = "Glass";
    edited.category = "gigs ";
    ASSERT_TRUE(presets.savePresetWithMetadata(PresetIdentity::of(glass), edited)) << presets.getLastError();
    EXPECT_TRUE(presetFile("Gigs", "Glass").existsAsFile()) << "moved into the folder that exists";
    EXPECT_EQ(parse(presetFile("Gigs", "Glass"))["_metadata_category"].toString(), "Gigs");
    EXPECT_EQ(folderNames(), "Clean | Gigs | User");
}

// Folders and files an earlier version left ("clean" beside "Clean", "gigs" beside "Gigs", "ab .json")
// are listed as one category and one name, load, save back into their own files, keep their stars,
// and are never moved or renamed unasked.
TEST_F(PresetNames, WhatAnEarlierVersionLeftIsListedOnceAndNeverLost)
{
    writePreset("Clean", "Glass", R"({ "preampGain": 0.1 })");
    writePreset("clean", "Old Tone", R"({ "preampGain": 0.2 })");
    writePreset("Gigs", "Opener", R"({ "preampGain": 0.3 })");
    writePreset("gigs", "Closer", R"({ "preampGain": 0.4 })");
    writePreset("User", "ab ", R"({ "preampGain": 0.5 })");
    writePreset("User", " Lead", R"({ "preampGain": 0.6, "_metadata_name": " Lead " })");
    const auto before = libraryFiles();
    ASSERT_TRUE(presets.setPresetRating("ab", "User", 4));

    EXPECT_EQ(listed(), "Clean/Glass | Clean/Old Tone | Gigs/Opener | Gigs/Closer | User/Lead | User/ab");
    EXPECT_EQ(categoryRows(), "Clean 2 | Gigs 2 | User 2");
    EXPECT_EQ(Kordo::AI::PresetManager::getCategories().joinIntoString(", "), "Clean, Gigs, User");
    EXPECT_EQ(presets.getPresetsInCategory("CLEAN").joinIntoString(", "), "Glass, Old Tone");
    EXPECT_EQ(presets.buildPresetInfo("ab", "User").rating, 4);

    const struct
    {
        const char *name, *category, *file;
        float gain;
    } loads[] = {
        { "Old Tone", "Clean", "clean/Old Tone.json", 0.2f },
        { "Closer", "Gigs", "gigs/Closer.json", 0.4f },
        { "ab", "User", "User/ab .json", 0.5f },
        { "Lead", "user", "User/ Lead.json", 0.6f },
    };
    for (const auto& load : loads)
    {
        SCOPED_TRACE(load.file);
        ASSERT_TRUE(presets.loadPreset(load.name, load.category)) << presets.getLastError();
        EXPECT_NEAR(value("preampGain"), load.gain, 1.0e-4f);
        EXPECT_EQ(presets.getCurrentPreset().file, presetsFolder().getChildFile(load.file));
        // SAVE of the preset that plays, and a save of its name from another rig (what SAVE AS
        // writes once the player agreed): into its own file, the same preset.
        set("preampGain", 0.9f);
        ASSERT_TRUE(presets.savePreset(presets.getCurrentPresetName(), presets.getCurrentCategory()));
        EXPECT_NEAR(static_cast<double>(parse(presetsFolder().getChildFile(load.file))["preampGain"]), 0.9, 1.0e-6);
        EXPECT_EQ(presets.findNamesake(load.name, load.category).file, presetsFolder().getChildFile(load.file));
        presets.initialiseRig();
        set("preampGain", load.gain);
        ASSERT_TRUE(presets.savePreset(juce::String(load.name) + " ", juce::String(load.category).toUpperCase()));
        EXPECT_EQ(presets.getCurrentPreset().file, presetsFolder().getChildFile(load.file));
        EXPECT_NEAR(static_cast<double>(parse(presetsFolder().getChildFile(load.file))["preampGain"]), load.gain, 1.0e-6);
    }

    // A metadata edit of one keeps it in its own folder of the category.
    auto oldTone = presets.buildPresetInfo("Old Tone", "Clean");
    auto described = oldTone;
    described.description = "From the old days";
    described.category = "CLEAN";
    ASSERT_TRUE(presets.savePresetWithMetadata(PresetIdentity::of(oldTone), described)) << presets.getLastError();
    EXPECT_EQ(parse(presetFile("clean", "Old Tone"))["_metadata_description"].toString(), "From the old days");

    // No file moved, renamed or added; ratings where they were.
    EXPECT_EQ(pathsOf(libraryFiles()), pathsOf(before));
    EXPECT_EQ(listed(), "Clean/Glass | Clean/Old Tone | Gigs/Opener | Gigs/Closer | User/Lead | User/ab");
    EXPECT_EQ(presets.buildPresetInfo("ab", "User").rating, 4);
    EXPECT_EQ(folderNames(), "Clean | Gigs | User | clean | gigs");
}

// The playing preset renamed, given a new category or moved into a pack in the inspector: the bar
// names it where it is now, its unsaved mark stays, and SAVE writes the edits into it, never into a
// new file under its old name.
TEST_F(PresetNames, ThePlayingPresetFollowsItsFileThroughAMetadataEdit)
{
    const struct
    {
        const char* what;
        const char *name, *category, *pack;
        const char* savedTo; // where SAVE puts the edits afterwards
    } edits[] = {
        { "rename", "Q2 Verse final", "User", "", "User/Q2 Verse final.json" },
        { "new category", "Q2 Verse clean", "Gigs", "", "Gigs/Q2 Verse clean.json" },
        { "both, case and blanks", " Q2 Verse final", " gigs", "", "Gigs/Q2 Verse final.json" },
        // A pack stays as its author made it: SAVE of its preset goes to a copy, named after the
        // preset as it is now.
        { "into a pack", "Q2 Verse final", "User", "Gig Set", "User/Q2 Verse final_Copy.json" },
    };
    writePreset("Gigs", "Opener", R"({ "preampGain": 0.1 })");
    float gain = 0.6f; // each step another value than the one before, and than the default
    for (const auto& edit : edits)
    {
        SCOPED_TRACE(edit.what);
        presetsFolder().getChildFile("User").deleteRecursively();
        presetsFolder().getChildFile("Gigs").getChildFile("Q2 Verse clean.json").deleteFile();
        presetsFolder().getChildFile("Gigs").getChildFile("Q2 Verse final.json").deleteFile();
        Kordo::AI::PresetManager::getExpansionsFolder().getChildFile("Gig Set").deleteRecursively();
        const auto original = writePreset("User", "Q2 Verse clean", R"({ "preampGain": 0.2 })");
        ASSERT_TRUE(presets.loadPreset("Q2 Verse clean", "User"));
        gain += 0.1f;
        set("preampGain", gain);
        ASSERT_TRUE(dirty());

        auto info = presets.buildPresetInfo(presets.getCurrentPreset());
        auto edited = info;
        edited.name = edit.name;
        edited.category = edit.category;
        edited.expansionPack = edit.pack;
        heard.reset();
        ASSERT_TRUE(presets.savePresetWithMetadata(PresetIdentity::of(info), edited)) << presets.getLastError();
        EXPECT_FALSE(original.exists());

        const auto current = presets.getCurrentPreset();
        EXPECT_EQ(current.name, juce::String(edit.name).trim());
        EXPECT_TRUE(current.file.existsAsFile()) << current.file.getFullPathName();
        EXPECT_EQ(presets.buildPresetInfo(current).name, current.name) << "the preset that plays is the one listed";
        EXPECT_EQ(current.pack, juce::String(edit.pack));
        EXPECT_TRUE(dirty()) << "the edits are still unsaved";
        EXPECT_GT(heard.listChanged, 0) << "the bar hears of it";

        ASSERT_TRUE(presets.savePreset(current.name, current.category, current.pack)) << presets.getLastError();
        const auto saved = presetsFolder().getChildFile(edit.savedTo);
        ASSERT_TRUE(saved.existsAsFile());
        EXPECT_NEAR(static_cast<double>(parse(saved)["preampGain"]), gain, 1.0e-6);
        EXPECT_FALSE(presetFile("User", "Q2 Verse clean").exists()) << "no file under the old name";
        EXPECT_FALSE(dirty());
        EXPECT_EQ(presets.getCurrentPreset().file, saved);
    }
}

// The arrows step past a preset that cannot be loaded and say which and why.
TEST_F(PresetNames, AStepSaysWhatItSkippedAndWhy)
{
    writePreset("User", "A", R"({ "preampGain": 0.2 })");
    writePreset("User", "B", "{ \"preampGain\": ");
    writePreset("User", "C", "[]");
    writePreset("User", "D", R"({ "preampGain": 0.4 })");
    presets.setNavigationList(presets.refreshPresetList());
    ASSERT_TRUE(presets.loadPreset("A", "User"));
    ASSERT_TRUE(presets.stepPreset(+1));
    EXPECT_EQ(presets.getCurrentPresetName(), "D");
    juce::StringArray skipped;
    for (const auto& preset : presets.getSkippedByLastStep())
        skipped.add(preset.name + ": " + preset.cause);
    ASSERT_EQ(skipped.joinIntoString(", "), "B: Not readable, C: Not readable");
    EXPECT_TRUE(presets.getSkippedByLastStep().front().reason.startsWith("Not a JSON object"));
    ASSERT_TRUE(presets.stepPreset(+1));
    EXPECT_TRUE(presets.getSkippedByLastStep().empty()) << "nothing skipped from D to A";
}

// A rig whose routing is patched after the load is judged silent or not as it holds it now.
TEST_F(PresetNames, ARoutingPatchedAfterTheLoadIsJudgedAgain)
{
    writePreset("User", "Cut", R"({ "utility_nodes": [{"type":"mixer","id":"util_mixer_a","gain0":0}],
        "signal_graph": [["master_in",0,"util_mixer_a",0],["util_mixer_a",0,"master_out",0]] })");
    ASSERT_TRUE(presets.loadPreset("Cut", "User"));
    ASSERT_EQ(presets.getLoadedSilenceCause(), "mixer inputs at 0");
    struct SilenceHeard final : Kordo::AI::PresetManager::Listener
    {
        int changes = 0;
        void onSilenceChanged() override { ++changes; }
    } silence;
    presets.addListener(&silence);
    auto& state = processor->apvts.state;
    state.setProperty("utility_nodes", R"([{"type":"mixer","id":"util_mixer_a","gain0":1}])", nullptr);
    EXPECT_TRUE(presets.getLoadedSilence().isEmpty()) << "the mixer's input turned up: it plays";
    state.setProperty("signal_graph", R"([["master_in",0,"util_mixer_a",0]])", nullptr);
    EXPECT_EQ(presets.getLoadedSilenceCause(), "no path to the output");
    EXPECT_EQ(presets.getCurrentPresetName(), "Cut");
    EXPECT_EQ(silence.changes, 2);
    presets.removeListener(&silence);
}
} // namespace
} // namespace varn::test
