/*
 * Checks how a save turns the rig's parameters and state properties into a JSON file, which folder
 * that file lands in, and what listeners hear of it. The tests edit the processor through set() or
 * its state, call savePreset, then compare the parsed file, the manager's current preset and the
 * counts in heard. Category and name are filtered on their way to a path, and a target that
 * belongs to the factory set or to a pack is swapped for a copy in "User". The unsaved flag is
 * read through dirty(), which first hands pending parameter values to the manager.
 */
#include "PresetTestRig.h"

namespace varn::test
{
namespace
{
TEST_F(PresetTest, SaveWritesTheRigAsCrLfJsonInLayoutOrderIntoUser)
{
    set("preampGain", 0.3f);
    set("outGain", 4.0f); // excluded: a session setting, never a sound
    // The blank category falls back to "User", which the path below confirms.
    ASSERT_TRUE(presets.savePreset("My Tone", " "));

    const auto file = presetsFolder().getChildFile("User").getChildFile("My Tone.json");
    ASSERT_TRUE(file.existsAsFile());
    EXPECT_EQ(file, juce::File::getSpecialLocation(juce::File::userHomeDirectory)
                        .getChildFile("Documents/Varn Amp/Presets/User/My Tone.json"));
    // Read as raw bytes, so the first byte and the line ends are seen as they are on disk.
    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    ASSERT_GT(bytes.getSize(), 3u);
    EXPECT_EQ(bytes[0], '{') << "no byte-order mark";
    const auto text = bytes.toString();
    EXPECT_TRUE(text.contains("\r\n"));
    // With the CR LF pairs taken out, a lone CR or LF left behind would give an index other than
    // -1.
    EXPECT_EQ(text.replace("\r\n", "").indexOfAnyOf("\r\n"), -1) << "every line ends in CR LF";

    const auto saved = parse(file);
    const auto ids = storedIds();
    // The count pins the stored parameter set. The next test cuts its key list at the same number,
    // so both change together when a stored parameter is added or removed.
    ASSERT_EQ(ids.size(), 358);
    auto keys = keysOf(saved);
    // Keys after the parameters are cut off before comparing, so this holds only if the parameters
    // come first in the file and in layout order.
    keys.removeRange(ids.size(), keys.size());
    EXPECT_EQ(keys, ids);
    EXPECT_FALSE(saved.hasProperty("outGain"));
    EXPECT_NEAR(static_cast<double>(saved["preampGain"]), 0.3, 1.0e-6);
    EXPECT_EQ(presets.getCurrentPresetName(), "My Tone");
    EXPECT_EQ(presets.getCurrentCategory(), "User");
    EXPECT_FALSE(dirty());
    EXPECT_EQ(heard.listChanged, 1);
}

TEST_F(PresetTest, ImpulseResponsesAndRoutingAreStoredOnlyWhenTheyPlay)
{
    struct Case
    {
        int cabType;
        float dualMic;
        bool saveRouting;
        bool cabPath, micPaths, routing;
    };
    // Each condition acts alone: cabType 31 stores the cab path, dual mic stores both mic paths,
    // the routing flag stores the three routing keys. In the third row cabType 0 with dual mic on
    // and routing off leaves just the two mic paths.
    const Case cases[] = {
        { 31, 1.0f, true, true, true, true },
        { 5, 0.0f, true, false, false, true },
        { 0, 1.0f, false, false, true, false },
        { 31, 0.0f, false, true, false, false },
    };
    auto& state = processor->apvts.state;
    // The properties stay set through all rows, so a key absent from a file was left out by the
    // save, not missing from the state. The paths lead to no real file; the save is expected to
    // record them all the same.
    state.setProperty("cabFilePath", "/missing/cab.wav", nullptr);
    state.setProperty("dualMicIrA", "/missing/a.wav", nullptr);
    state.setProperty("dualMicIrB", "/missing/b.aiff", nullptr);
    state.setProperty("utility_nodes", "[]", nullptr);
    state.setProperty("module_order", "[\"delay\"]", nullptr);

    for (const auto& c : cases)
    {
        set("cabType", static_cast<float>(c.cabType));
        set("dualMicEnabled", c.dualMic);
        presets.setRoutingSaveWithPresets(c.saveRouting);
        // The rows save over one file, so a key from the row before must go: the first row writes
        // cabFilePath, the second has to drop it.
        ASSERT_TRUE(presets.savePreset("Stored", "User"));
        const auto saved = parse(presetFile("User", "Stored"));
        SCOPED_TRACE("cabType " + juce::String(c.cabType) + ", dual mic " + juce::String(c.dualMic));
        EXPECT_EQ(saved.hasProperty("cabFilePath"), c.cabPath);
        EXPECT_EQ(saved.hasProperty("dualMicIrA"), c.micPaths);
        EXPECT_EQ(saved.hasProperty("dualMicIrB"), c.micPaths);
        for (const auto* key : { "signal_graph", "utility_nodes", "module_order" })
            EXPECT_EQ(saved.hasProperty(key), c.routing) << key;
    }
    // The state properties follow the parameters, in their fixed order.
    presets.setRoutingSaveWithPresets(true);
    set("cabType", 31.0f);
    set("dualMicEnabled", 1.0f);
    ASSERT_TRUE(presets.savePreset("Stored", "User"));
    auto keys = keysOf(parse(presetFile("User", "Stored")));
    // Skips the parameter keys, leaving the state properties in the order they were written.
    keys.removeRange(0, 358);
    EXPECT_EQ(keys, juce::StringArray({ "cabFilePath", "signal_graph", "utility_nodes", "dualMicIrA", "dualMicIrB", "module_order" }));
}

TEST_F(PresetTest, CategoryBecomesAFolderOnlyAsALegalNameInsideTheLibrary)
{
    // Characters a file name cannot hold are dropped: "../../Escape" loses its two slashes and
    // becomes the plain name "....Escape". A leading tilde turns into an underscore, because
    // juce::File on macOS and Linux takes a path starting with one as absolute, so getChildFile
    // would leave the library.
    const std::pair<const char*, const char*> cases[] = {
        { "", "User" }, { "   ", "User" }, { ".", "User" }, { "..", "User" }, { " .. ", "User" }, { "/", "User" },
        { "  Heavy ", "Heavy" }, { "../../Escape", "....Escape" }, { "My:Set", "MySet" },
        { "~", "_" }, { "~root", "_root" },
    };
    for (const auto& [category, folder] : cases)
    {
        ASSERT_TRUE(presets.savePreset("Riff", category)) << category;
        EXPECT_TRUE(presetFile(folder, "Riff").existsAsFile()) << category;
        EXPECT_EQ(presets.getCurrentCategory(), folder);
        // Loading gets the category as typed, so it has to apply the same folder rule as the save.
        ASSERT_TRUE(presets.loadPreset("Riff", category)) << category;
    }
    // Where "Riff" would land if ".." were followed as a path; the next line covers "." and the
    // empty category.
    EXPECT_FALSE(presetsFolder().getParentDirectory().getChildFile("Riff.json").exists());
    EXPECT_FALSE(presetsFolder().getChildFile("Riff.json").exists());
}

TEST_F(PresetTest, NameStartingWithATildeStaysInItsCategoryFolder)
{
    for (const auto* name : { "~", "~Lead", "~root" })
    {
        ASSERT_TRUE(presets.savePreset(name, "User")) << name;
        // The path is joined as text because presetFile() uses getChildFile, which would read a
        // name like "~Lead.json" as a home directory path.
        const auto file = presetsFolder().getFullPathName() + "/User/" + juce::String(name) + ".json";
        EXPECT_TRUE(juce::File(file).existsAsFile()) << name;
        ASSERT_TRUE(presets.loadPreset(name, "User")) << name;
    }
}

TEST_F(PresetTest, NameWithoutAFileNameCharacterIsRefusedAndNothingChanges)
{
    ASSERT_TRUE(presets.savePreset("Keep", "User"));
    heard.reset();
    for (const auto* name : { "", "/", "?*:" })
    {
        EXPECT_FALSE(presets.savePreset(name, "User")) << name;
        EXPECT_TRUE(presets.getLastError().isNotEmpty());
        // A refused rename does not count as a failed save: the three names below give saveFailed
        // 3, one for each savePreset call.
        EXPECT_FALSE(presets.renamePreset("Keep", "User", name)) << name;
    }
    EXPECT_EQ(presets.getCurrentPresetName(), "Keep");
    EXPECT_TRUE(presetFile("User", "Keep").existsAsFile());
    // An empty name would have produced a file called just ".json".
    EXPECT_FALSE(presetFile("User", "").exists());
    EXPECT_EQ(heard.total(), 0);
    EXPECT_EQ(heard.saveFailed, 3) << "every refused save is told";
}

TEST_F(PresetTest, SaveOntoAFactoryFileGoesToAFreeCopyInUser)
{
    presets.writeFactoryPreset("Default Clean", "Clean", {});
    const auto factory = presetFile("Clean", "Default Clean");
    const auto before = factory.loadFileAsString();
    set("preampGain", 0.9f);

    ASSERT_TRUE(presets.savePreset("Default Clean", "Clean"));
    EXPECT_EQ(factory.loadFileAsString(), before);
    EXPECT_TRUE(presetFile("User", "Default Clean_Copy").existsAsFile());
    EXPECT_EQ(presets.getCurrentPresetName(), "Default Clean_Copy");
    EXPECT_EQ(presets.getCurrentCategory(), "User");

    // Another save over the factory file, its category spelt in any case, takes the next copy.
    ASSERT_TRUE(presets.savePreset("Default Clean", "clean"));
    EXPECT_TRUE(presetFile("User", "Default Clean_Copy_1").existsAsFile());
    EXPECT_FALSE(dirty());
    // The empty brackets mean the original came from no pack. The second copy gets the suffix "_1"
    // because "Default Clean_Copy" is taken by the first.
    EXPECT_EQ(heard.copies.joinIntoString(", "),
              "Default Clean () -> User/Default Clean_Copy, Default Clean () -> User/Default Clean_Copy_1");
}

// A pack is shared content: a save of its preset goes to a copy in "User", never into the
// category folder, where a file of that name would pass for a factory preset.
TEST_F(PresetTest, SaveOfAPacksPresetGoesToAFreeCopyInUserAndThePackStaysAsItWas)
{
    // The path carries the identity used for loading: pack "Friends", category "Heavy", name
    // "Riff".
    const auto packFile = Kordo::AI::PresetManager::getExpansionsFolder().getChildFile("Friends/Presets/Heavy/Riff.json");
    packFile.getParentDirectory().createDirectory();
    packFile.replaceWithText(R"({ "preampGain": 0.5 })");
    const auto before = packFile.loadFileAsString();

    ASSERT_TRUE(presets.loadPreset("Riff", "Heavy", "Friends"));
    ASSERT_EQ(presets.getCurrentPack(), "Friends");
    set("preampGain", 0.8f);
    heard.reset();
    ASSERT_TRUE(presets.savePreset("Riff", "Heavy", presets.getCurrentPack()));

    EXPECT_FALSE(presetsFolder().getChildFile("Heavy").exists()) << "nothing written beside the factory presets";
    EXPECT_EQ(packFile.loadFileAsString(), before);
    ASSERT_TRUE(presetFile("User", "Riff_Copy").existsAsFile());
    EXPECT_NEAR(static_cast<double>(parse(presetFile("User", "Riff_Copy"))["preampGain"]), 0.8, 1.0e-6);
    EXPECT_EQ(heard.copies.joinIntoString(", "), "Riff (Friends) -> User/Riff_Copy") << "listeners hear where it went";
    EXPECT_EQ(presets.getCurrentPresetName(), "Riff_Copy");
    EXPECT_EQ(presets.getCurrentCategory(), "User");
    EXPECT_TRUE(presets.getCurrentPack().isEmpty());
    EXPECT_FALSE(dirty());

    // The copy is the user's own: the next save writes over it.
    set("preampGain", 0.7f);
    // The current preset is now "Riff_Copy" in "User" with no pack, so this is an ordinary
    // overwrite. Had the pack stayed set, the save would count as one of a pack's preset again.
    ASSERT_TRUE(presets.savePreset(presets.getCurrentPresetName(), presets.getCurrentCategory(), presets.getCurrentPack()));
    EXPECT_FALSE(presetFile("User", "Riff_Copy_1").exists());
    EXPECT_NEAR(static_cast<double>(parse(presetFile("User", "Riff_Copy"))["preampGain"]), 0.7, 1.0e-6);
}

TEST_F(PresetTest, SaveOverAnEarlierFileKeepsWhatTheUserWroteAboutIt)
{
    // The earlier file mixes notes about the preset with rig data. The "_metadata_" entries must
    // survive the save, while preampGain is replaced and cabFilePath goes, since the rig being
    // saved has no such cab in use.
    writePreset("User", "Riff", R"({ "preampGain": 0.1, "_metadata_name": "Riff", "_metadata_author": "Me",
        "_metadata_tags": ["chug", "drop"], "_metadata_rating": 3, "cabFilePath": "/old/cab.wav" })");
    set("preampGain", 0.8f);
    ASSERT_TRUE(presets.savePreset("Riff", "User"));

    const auto saved = parse(presetFile("User", "Riff"));
    EXPECT_NEAR(static_cast<double>(saved["preampGain"]), 0.8, 1.0e-6);
    EXPECT_FALSE(saved.hasProperty("cabFilePath")) << "the rig itself is the one saved now";
    EXPECT_EQ(saved["_metadata_author"].toString(), "Me");
    EXPECT_EQ(saved["_metadata_tags"].size(), 2);
    EXPECT_EQ(static_cast<int>(saved["_metadata_rating"]), 3);
    EXPECT_EQ(saved["_metadata_name"].toString(), "Riff");
}

// Two ways a folder refuses a save, both of which hold also for root (who ignores permissions):
// a file where the category folder would go, and a folder where the preset file would go.
TEST_F(PresetTest, SaveThatCannotWriteChangesNothingAndIsTold)
{
    ASSERT_TRUE(presets.savePreset("Keep", "User"));
    presetsFolder().getChildFile("Blocked").replaceWithText("not a folder");
    // Not empty: an empty folder would simply be replaced.
    ASSERT_TRUE(presetFile("User", "Riff").getChildFile("inside").create().wasOk());

    // "Blocked" fails when the folder is created, "User" one step later when the file is written,
    // so each row expects its own message.
    const struct
    {
        const char* category;
        const char* reason;
    } cases[] = { { "Blocked", "Could not create the folder " }, { "User", "Could not write the preset file " } };
    float edited = 0.3f; // each case another value: the parameter tree passes on only values it does not hold
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.category);
        set("preampGain", edited -= 0.1f);
        // Reset after the edit, so the counts below belong to this one save.
        heard.reset();
        EXPECT_FALSE(presets.savePreset("Riff", c.category));
        EXPECT_TRUE(presets.getLastError().startsWith(c.reason)) << presets.getLastError();
        EXPECT_TRUE(presets.getLastError().contains(c.category));
        EXPECT_EQ(presets.getCurrentPresetName(), "Keep");
        EXPECT_TRUE(dirty());
        EXPECT_EQ(heard.listChanged, 0);
        EXPECT_EQ(heard.saveFailed, 1) << "the failure is told";
        EXPECT_EQ(heard.lastFailure, presets.getLastError());
    }
    // The folder in the way is still there, neither replaced nor removed by the failed write.
    EXPECT_TRUE(presetFile("User", "Riff").isDirectory());
    EXPECT_EQ(presetsFolder().getChildFile("User").findChildFiles(juce::File::findFiles, false, "*.tmp").size(), 0)
        << "no temporary file is left behind";
}
} // namespace
} // namespace varn::test
