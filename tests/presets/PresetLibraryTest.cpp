/*
 * Checks the preset manager's library work against real files: keys, copying, rating, deleting,
 * renaming, expansion packs, start-up migration and the factory writer. The tests drive the
 * fixture's `presets`, then look at the JSON on disk, the metadata store and the notifications
 * counted in `heard`. Ratings and favourites live in two places, the store and the preset's own
 * file, and several tests change one to see what the other gives. A second manager over the same
 * parameters stands in for a restart: it must be built after the files it should read are in
 * place, since it loads and migrates while being constructed.
 */
#include "PresetTestRig.h"

#include <sys/stat.h>

namespace varn::test
{
namespace
{
using Kordo::AI::PresetManager;

// The store sits beside the presets folder, not in it. Tests damage or delete it before building a
// new manager, to control what that manager starts from.
juce::File metadataFile()
{
    return PresetManager::getPresetsFolder().getParentDirectory().getChildFile("user_preset_metadata.json");
}

TEST_F(PresetTest, PresetKeysAreLowerCaseTrimmedAndCarryTheirPack)
{
    // A blank category counts as "User", and a pack goes in front with "::", so a pack's Riff and
    // the library's own Riff never share a rating.
    const struct
    {
        const char *name, *category, *pack, *key;
    } cases[] = {
        { " Riff ", " ", "", "user/riff" },
        { "Riff", "Heavy", "My Pack", "my pack::heavy/riff" },
        { " My Tone", "Clean", "", "clean/my tone" },
        { "Default Clean", "Clean", "", "clean/default clean" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(PresetManager::makePresetKey(c.name, c.category, c.pack), c.key);
}

TEST_F(PresetTest, FactoryNamesAreProtectedIgnoringCaseAndBlanks)
{
    EXPECT_TRUE(PresetManager::isFactoryPreset("Default Clean"));
    EXPECT_TRUE(PresetManager::isFactoryPreset("  dual harmony lead (+5th) "));
    EXPECT_TRUE(PresetManager::isFactoryPreset("Vintage AM Broadcast"));
    // The whole name is compared, not its beginning, so a player may keep a numbered variant.
    EXPECT_FALSE(PresetManager::isFactoryPreset("Default Clean 2"));
    EXPECT_FALSE(PresetManager::isFactoryPreset(""));
}

TEST_F(PresetTest, DuplicatesTakeTheFirstFreeCopyNameInUser)
{
    // The source lies in "Heavy" and names a pack, so the checks below show that a copy goes to
    // "User" and drops the pack label, while the sound values stay.
    writePreset("Heavy", "Riff", R"({ "preampGain": 0.8, "_metadata_expansionPack": "Old Pack" })");
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(presets.duplicatePreset("Riff", "Heavy"));

    // The first copy has no number and counting starts at 1 after it, so three copies end at
    // "_Copy_2".
    for (const auto* name : { "Riff_Copy", "Riff_Copy_1", "Riff_Copy_2" })
    {
        const auto copy = parse(presetFile("User", name));
        EXPECT_EQ(copy["_metadata_name"].toString(), name);
        EXPECT_EQ(copy["_metadata_category"].toString(), "User");
        EXPECT_EQ(copy["_metadata_expansionPack"].toString(), "");
        EXPECT_NEAR(static_cast<double>(copy["preampGain"]), 0.8, 1.0e-9);
    }
    EXPECT_EQ(heard.listChanged, 3);

    // A renamed copy is listed under its new name.
    ASSERT_TRUE(presets.renamePreset("Riff_Copy_2", "User", "Solo"));
    EXPECT_EQ(parse(presetFile("User", "Solo"))["_metadata_name"].toString(), "Solo");

    // The JSON is cut off. Copying the bytes would still succeed, so the refusal shows that the
    // source has to parse before a copy is made.
    writePreset("User", "Broken", "{ \"preampGain\": ");
    EXPECT_FALSE(presets.duplicatePreset("Broken", "User"));
    EXPECT_FALSE(presets.duplicatePreset("Nowhere", "User"));
    EXPECT_FALSE(presetFile("User", "Broken_Copy").exists());
    // Three copies and one rename make four; the two refused copies announce nothing.
    EXPECT_EQ(heard.listChanged, 4);
}

TEST_F(PresetTest, RatingsAndFavouritesAreClampedStoredSortedAndLeftOutWhenCleared)
{
    writePreset("User", "Riff", R"({ "preampGain": 0.8 })");
    // Ratings are held to 0..5, so 7 is stored as 5. The empty category means "User", as the key
    // read back shows.
    presets.setPresetRating("Riff", "", 7);
    EXPECT_EQ(presets.getUserMetadata("user/riff").rating, 5);
    EXPECT_EQ(static_cast<int>(parse(presetFile("User", "Riff"))["_metadata_rating"]), 5) << "the file carries it too";
    // -1 becomes 0, and an entry that is neither rated nor a favourite is left out of the store,
    // which is why user/riff is missing from the keys below.
    presets.setPresetRating("Riff", "User", -1);
    EXPECT_EQ(presets.getUserMetadata("user/riff").rating, 0);

    presets.setPresetFavorite("Zed", "Lead", true); // no file: the metadata alone keeps it
    presets.setPresetRating("Alpha", "Clean", 3);
    EXPECT_TRUE(presets.getUserMetadata("LEAD/ZED").isFavorite);

    const auto text = metadataFile().loadFileAsString();
    EXPECT_TRUE(text.contains("\r\n"));
    const auto stored = juce::JSON::parse(text);
    // Zed was set before Alpha, yet clean/alpha is expected first: the order does not follow the
    // order of the calls.
    EXPECT_EQ(keysOf(stored), juce::StringArray({ "clean/alpha", "lead/zed" })) << "riff is back at 0, not favourite";
    EXPECT_EQ(keysOf(stored["clean/alpha"]), juce::StringArray({ "isFavorite", "rating" }));
    EXPECT_EQ(static_cast<int>(stored["clean/alpha"]["rating"]), 3);

    // A new manager reads them back.
    PresetManager reader(processor->apvts, KordoAudioProcessor::presetExcludedParameterIds());
    EXPECT_TRUE(reader.getUserMetadata("lead/zed").isFavorite);
    EXPECT_EQ(reader.getUserMetadata("clean/alpha").rating, 3);
}

TEST_F(PresetTest, UnreadableMetadataIsKeptAsACopyBeforeTheFirstSave)
{
    metadataFile().getParentDirectory().createDirectory();
    metadataFile().replaceWithText("{ \"clean/old\": { \"rating\": 4 }, ");
    PresetManager reader(processor->apvts, KordoAudioProcessor::presetExcludedParameterIds());
    EXPECT_EQ(reader.getUserMetadata("clean/old").rating, 0);

    // This save replaces the damaged store, so the old text has to be copied aside first or the
    // player's ratings would be lost for good. Nothing is salvaged from it: the new store holds
    // just user/new.
    reader.setPresetRating("New", "User", 2);
    EXPECT_EQ(metadataFile().getSiblingFile("user_preset_metadata.json.unreadable").loadFileAsString(),
              "{ \"clean/old\": { \"rating\": 4 }, ");
    EXPECT_EQ(keysOf(parse(metadataFile())), juce::StringArray({ "user/new" }));
}

TEST_F(PresetTest, DeletingTheCurrentPresetLoadsDefaultCleanWhichIsProtected)
{
    // 0.25 differs from the 0.9 saved in "Mine", so the value read after the delete proves that
    // Default Clean was really loaded.
    presets.writeFactoryPreset("Default Clean", "Clean", { { "preampGain", 0.25f } });
    set("preampGain", 0.9f);
    ASSERT_TRUE(presets.savePreset("Mine", "User"));
    presets.setPresetRating("Mine", "User", 4);
    // Saving and rating may have notified already; cleared here, the counts of 1 below belong to
    // the delete alone.
    heard.reset();

    ASSERT_TRUE(presets.deletePreset("Mine", "User"));
    EXPECT_FALSE(presetFile("User", "Mine").exists());
    EXPECT_EQ(presets.getUserMetadata("user/mine").rating, 0);
    EXPECT_EQ(presets.getCurrentPresetName(), "Default Clean");
    EXPECT_EQ(presets.getCurrentCategory(), "Clean");
    EXPECT_NEAR(value("preampGain"), 0.25f, 1.0e-4f);
    EXPECT_EQ(heard.loaded, 1);
    EXPECT_EQ(heard.listChanged, 1);

    EXPECT_FALSE(presets.deletePreset("Default Clean", "Clean"));
    // Refused by name although the category is "User": a factory name is protected there too, in
    // any letter case.
    EXPECT_FALSE(presets.deletePreset("default clean", "User"));
    EXPECT_TRUE(presetFile("Clean", "Default Clean").existsAsFile());

    // Outside "User" the factory's own files stay; whatever else a category folder holds is the
    // player's, also beside the factory presets.
    presets.writeFactoryPreset("Core Chug", "Heavy", {});
    writePreset("Heavy", "Shared", R"({ "preampGain": 0.5 })");
    writePreset("Heavy", "Packed", R"({ "preampGain": 0.5, "_metadata_expansionPack": "Pack" })");
    EXPECT_FALSE(presets.deletePreset("Core Chug", "Heavy"));
    EXPECT_TRUE(presetFile("Heavy", "Core Chug").existsAsFile());
    EXPECT_TRUE(presets.deletePreset("Shared", "Heavy"));
    EXPECT_FALSE(presetFile("Heavy", "Shared").exists());
    // A pack label inside the JSON does not protect a file that lies in the library's own folder.
    EXPECT_TRUE(presets.deletePreset("Packed", "Heavy"));
    EXPECT_FALSE(presetFile("Heavy", "Packed").exists());
}

TEST_F(PresetTest, DeletingTheCurrentPresetWithoutDefaultCleanResetsTheRig)
{
    ASSERT_TRUE(presetFile("Clean", "Default Clean").deleteFile()); // removed by hand since the last start
    set("preampGain", 0.9f);
    ASSERT_TRUE(presets.savePreset("Mine", ""));
    ASSERT_TRUE(presets.deletePreset("Mine", ""));
    EXPECT_TRUE(presets.getCurrentPresetName().isEmpty());
    // Neither the deleted preset's 0.9 nor a loaded preset's value: with nothing to fall back on,
    // the gain returns to 0.5 and counts as unchanged.
    EXPECT_NEAR(value("preampGain"), 0.5f, 1.0e-4f);
    EXPECT_FALSE(dirty());
}

TEST_F(PresetTest, RenameMovesTheFileItsRatingAndTheCurrentName)
{
    ASSERT_TRUE(presets.savePreset("Old", "User"));
    presets.setPresetFavorite("Old", "User", true);
    writePreset("User", "Taken", "{}");

    // Three refusals: the target name is taken, the source does not exist, and the source has a
    // factory name. Each must leave "Old" where it is.
    EXPECT_FALSE(presets.renamePreset("Old", "User", "Taken"));
    EXPECT_FALSE(presets.renamePreset("Missing", "User", "Free"));
    EXPECT_FALSE(presets.renamePreset("Default Clean", "User", "Free"));
    EXPECT_TRUE(presetFile("User", "Old").existsAsFile());

    heard.reset();
    ASSERT_TRUE(presets.renamePreset("Old", "User", "New"));
    EXPECT_FALSE(presetFile("User", "Old").exists());
    EXPECT_TRUE(presetFile("User", "New").existsAsFile());
    // Metadata is keyed by name, so a rename has to move the entry from user/old to user/new;
    // otherwise the favourite would stay behind under a name no preset has.
    EXPECT_TRUE(presets.getUserMetadata("user/new").isFavorite);
    EXPECT_FALSE(presets.getUserMetadata("user/old").isFavorite);
    EXPECT_EQ(presets.getCurrentPresetName(), "New");
    EXPECT_EQ(heard.listChanged, 1);
}

TEST_F(PresetTest, PresetsAreFoundInsideExpansionPacks)
{
    const auto pack = PresetManager::getExpansionsFolder().getChildFile("Pack One");
    const auto nested = pack.getChildFile("Presets/Lead/Solo.json");
    nested.getParentDirectory().createDirectory();
    nested.replaceWithText(R"({ "preampGain": 0.66, "_metadata_expansionPack": "Pack One" })");
    const auto deep = pack.getChildFile("extras/deeper/Pad.json");
    deep.getParentDirectory().createDirectory();
    deep.replaceWithText(R"({ "preampGain": 0.11 })");

    EXPECT_EQ(presets.getPresetFile("Solo", "Lead"), nested);
    // No folder on this path is called "Ambient": inside a pack the file name alone can be enough
    // for a match.
    EXPECT_EQ(presets.getPresetFile("Pad", "Ambient"), deep);
    // When nothing matches, the answer is the path the preset would have in the library, so a
    // returned file need not exist.
    EXPECT_EQ(presets.getPresetFile("Nothing", "Lead"), presetFile("Lead", "Nothing"));
    ASSERT_TRUE(presets.loadPreset("Solo", "Lead"));
    EXPECT_NEAR(value("preampGain"), 0.66f, 1.0e-4f);

    presets.setPresetRating("Solo", "Lead", 5);
    // No pack was passed, yet the key carries one: it comes from the preset that was found.
    EXPECT_EQ(presets.getUserMetadata("pack one::lead/solo").rating, 5);
}

// The browser's actions on a pack's preset reach the pack's file, never the library's own preset
// of the same name and category: rating, favourite, metadata and delete.
TEST_F(PresetTest, ActionsOnAPacksPresetLeaveTheLibrarysNamesakeAlone)
{
    const auto library = writePreset("User", "Riff", R"({ "preampGain": 0.2 })");
    const auto libraryText = library.loadFileAsString();
    const auto packFolder = PresetManager::getExpansionsFolder().getChildFile("Friends");
    const auto inPack = packFolder.getChildFile("Presets/User/Riff.json");
    inPack.getParentDirectory().createDirectory();
    inPack.replaceWithText(R"({ "preampGain": 0.9 })");

    presets.setPresetRating("Riff", "User", 4, "Friends");
    presets.setPresetFavorite("Riff", "User", true, "Friends");
    // Built after the rating and favourite were set, so the record carries them and saving it with
    // a new author keeps both.
    auto edited = presets.buildPresetInfo("Riff", "User", "Friends");
    edited.author = "Ann";
    presets.savePresetWithMetadata("Riff", "User", edited, "Friends");
    EXPECT_EQ(library.loadFileAsString(), libraryText);
    const auto stored = parse(inPack);
    EXPECT_EQ(static_cast<int>(stored["_metadata_rating"]), 4);
    EXPECT_TRUE(static_cast<bool>(stored["_metadata_favorite"]));
    EXPECT_EQ(stored["_metadata_author"].toString(), "Ann");

    ASSERT_TRUE(presets.loadPreset("Riff", "User", "Friends"));
    ASSERT_TRUE(presets.deletePreset("Riff", "User", "Friends"));
    EXPECT_FALSE(inPack.exists());
    EXPECT_EQ(library.loadFileAsString(), libraryText);
    EXPECT_TRUE(presets.getCurrentPresetName().isEmpty()) << "the deleted pack preset was the current one";
}

TEST_F(PresetTest, LoosePresetsMoveIntoUserAndNothingDifferentIsDeleted)
{
    const auto folder = presetsFolder();
    writePreset("User", "Same", "{ \"preampGain\": 0.1 }");
    writePreset("User", "Clash", "{ \"preampGain\": 0.2 }");
    folder.getChildFile("Same.json").replaceWithText("{ \"preampGain\": 0.1 }");
    folder.getChildFile("Clash.json").replaceWithText("{ \"preampGain\": 0.3 }");
    folder.getChildFile("Alone.json").replaceWithText("{ \"preampGain\": 0.4 }");
    // Opening a FIFO to read blocks until something writes to it, so a migration that read every
    // *.json entry without checking its kind would hang here.
    ASSERT_EQ(::mkfifo(folder.getChildFile("Pipe.json").getFullPathName().toRawUTF8(), 0600), 0);

    // Constructing the manager runs the migration, so the loose files had to be laid out first.
    PresetManager migrating(processor->apvts, KordoAudioProcessor::presetExcludedParameterIds());

    EXPECT_FALSE(folder.getChildFile("Same.json").exists()) << "an identical copy is already in User";
    EXPECT_FALSE(folder.getChildFile("Clash.json").exists());
    EXPECT_FALSE(folder.getChildFile("Alone.json").exists());
    EXPECT_EQ(presetFile("User", "Clash").loadFileAsString(), "{ \"preampGain\": 0.2 }");
    // Both versions survive a clash: User keeps its 0.2 and the loose 0.3 arrives under a copy
    // name.
    EXPECT_EQ(presetFile("User", "Clash_Copy").loadFileAsString(), "{ \"preampGain\": 0.3 }");
    EXPECT_EQ(presetFile("User", "Alone").loadFileAsString(), "{ \"preampGain\": 0.4 }");
    EXPECT_TRUE(folder.getChildFile("Pipe.json").exists()) << "a FIFO is left alone";
}

TEST_F(PresetTest, RoutingFlagsLiveInThePrivateSettingsFile)
{
    EXPECT_FALSE(presets.getRoutingLockOnLoad());
    EXPECT_TRUE(presets.getRoutingSaveWithPresets());

    presets.setRoutingLockOnLoad(true);
    presets.setRoutingSaveWithPresets(false);
    const auto settings = Kordo::AI::SettingsFile::location();
    EXPECT_EQ(settings.getParentDirectory().getFileName(), "Varn Amp");
    struct stat info {};
    ASSERT_EQ(::stat(settings.getFullPathName().toRawUTF8(), &info), 0);
    // The mask drops the file-type bits of st_mode, leaving the permissions: read and write for
    // the owner, nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // No save is called between the setters and this reader, so each setter must write the
    // settings to disk itself.
    PresetManager reader(processor->apvts, KordoAudioProcessor::presetExcludedParameterIds());
    EXPECT_TRUE(reader.getRoutingLockOnLoad());
    EXPECT_FALSE(reader.getRoutingSaveWithPresets());
}

TEST_F(PresetTest, FactoryWriterFillsDefaultsSwitchesEffectsByTheirMixAndMergesRatings)
{
    // An effect's switch follows its mix: delayMix 0.3 turns delayEnabled on, reverbMix 0 turns
    // reverbEnabled off. outGain and the unknown noSuchKnob must not reach the file.
    presets.writeFactoryPreset("Hall Lead", "Lead", { { "preampGain", 0.7f }, { "delayMix", 0.3f }, { "reverbMix", 0.0f },
                                                      { "outGain", 9.0f }, { "noSuchKnob", 1.0f } });
    const auto file = presetFile("Lead", "Hall Lead");
    const auto written = parse(file);
    auto keys = keysOf(written);
    // Five values went in and 359 keys come out, the rest filled from defaults; the count moves
    // whenever a saved parameter is added or removed. Index 358 is the last key.
    EXPECT_EQ(keys.size(), 359);
    EXPECT_EQ(keys[358], "utility_nodes");
    EXPECT_EQ(written["utility_nodes"].toString(), "[]");
    EXPECT_FALSE(written.hasProperty("outGain"));
    EXPECT_FALSE(written.hasProperty("noSuchKnob"));
    EXPECT_EQ(static_cast<double>(written["delayEnabled"]), 1.0);
    EXPECT_EQ(static_cast<double>(written["reverbEnabled"]), 0.0);
    EXPECT_TRUE(file.loadFileAsString().contains("\r\n"));
    EXPECT_EQ(heard.total(), 0) << "the factory writer touches no current preset";

    presets.setPresetFavorite("Hall Lead", "Lead", true);
    presets.setPresetRating("Hall Lead", "Lead", 4);
    // With the store gone, the rating and favourite survive only in the preset's file. The new
    // reader therefore knows neither until the merge takes them from that file and writes the
    // store again.
    metadataFile().deleteFile();
    PresetManager reader(processor->apvts, KordoAudioProcessor::presetExcludedParameterIds());
    EXPECT_FALSE(reader.getUserMetadata("lead/hall lead").isFavorite);
    reader.mergeFactoryMetadata({ file });
    EXPECT_TRUE(reader.getUserMetadata("lead/hall lead").isFavorite);
    EXPECT_EQ(reader.getUserMetadata("lead/hall lead").rating, 4);
    EXPECT_TRUE(metadataFile().existsAsFile());
}
} // namespace
} // namespace varn::test
