// A pack holding presets named like factory and user presets: every action on a pack's preset
// touches the pack's own file and its own rating, and ratings written by earlier versions read on.
#include "PresetTestRig.h"

#include "presets/PresetIdentity.h"

namespace varn::test
{
namespace
{
using Kordo::AI::PresetIdentity;
using Kordo::AI::PresetInfo;
using Kordo::AI::PresetManager;

class PackNamesakes : public PresetTest
{
protected:
    static juce::File packFile(const juce::String& relative) { return PresetManager::getExpansionsFolder().getChildFile(relative); }

    static juce::File writePackFile(const juce::String& relative, const juce::String& text)
    {
        const auto file = packFile(relative);
        file.getParentDirectory().createDirectory();
        file.replaceWithText(text);
        return file;
    }

    /** A factory "Aero Jazz", the player's "Twin Name", and the pack "Cleans" with a copy of each as
        an earlier export wrote them (the files name no pack). */
    void writeLibrary()
    {
        presets.writeFactoryPreset("Aero Jazz", "Clean", { { "preampGain", 0.25f } });
        writePreset("User", "Twin Name", R"({ "preampGain": 0.5 })");
        writePackFile("Cleans/expansion.json", R"({ "id": "EXP_CLEANS", "name": "Cleans" })");
        writePackFile("Cleans/Presets/Clean/Aero Jazz.json", R"({ "preampGain": 0.9 })");
        writePackFile("Cleans/Presets/User/Twin Name.json", R"({ "preampGain": 0.95 })");
    }

    /** The listed record of that name in that pack ("" for the library's own). */
    PresetInfo listed(const juce::String& name, const juce::String& pack)
    {
        for (const auto& info : presets.refreshPresetList())
            if (info.name == name && info.expansionPack == pack)
                return info;
        ADD_FAILURE() << "not listed: " << pack << " " << name;
        return {};
    }

    juce::Array<PresetInfo> packView(const juce::String& pack)
    {
        juce::Array<PresetInfo> view;
        for (const auto& info : presets.refreshPresetList())
            if (info.expansionPack == pack)
                view.add(info);
        return view;
    }

    static juce::File metadataFile()
    {
        return PresetManager::getPresetsFolder().getParentDirectory().getChildFile("user_preset_metadata.json");
    }

    static juce::var entryOf(const juce::File& archive, const juce::String& path)
    {
        juce::ZipFile zip(archive);
        const std::unique_ptr<juce::InputStream> in { zip.createStreamForEntry(zip.getIndexOfFileName(path)) };
        return in == nullptr ? juce::var() : juce::JSON::parse(in->readEntireStreamAsString());
    }
};

TEST_F(PackNamesakes, RatingsFavouritesExportRenameAndDeleteTouchOnlyThePacksOwn)
{
    writeLibrary();
    const auto factoryFile = presetFile("Clean", "Aero Jazz");
    const auto userFile = presetFile("User", "Twin Name");
    ASSERT_TRUE(presets.setPresetRating(PresetIdentity::of(listed("Aero Jazz", "")), 2));
    ASSERT_TRUE(presets.setPresetFavorite(PresetIdentity::of(listed("Twin Name", "")), true));

    // Stars and favourites: the pack's own, never the namesake's.
    ASSERT_TRUE(presets.setPresetRating(PresetIdentity::of(listed("Twin Name", "Cleans")), 4));
    ASSERT_TRUE(presets.setPresetFavorite(PresetIdentity::of(listed("Aero Jazz", "Cleans")), true));
    EXPECT_EQ(listed("Twin Name", "Cleans").rating, 4);
    EXPECT_FALSE(listed("Twin Name", "Cleans").isFavorite);
    EXPECT_EQ(listed("Twin Name", "").rating, 0);
    EXPECT_TRUE(listed("Twin Name", "").isFavorite);
    EXPECT_TRUE(listed("Aero Jazz", "Cleans").isFavorite);
    EXPECT_EQ(listed("Aero Jazz", "Cleans").rating, 0);
    EXPECT_FALSE(listed("Aero Jazz", "").isFavorite);
    EXPECT_EQ(listed("Aero Jazz", "").rating, 2);
    EXPECT_EQ(keysOf(parse(metadataFile())),
              juce::StringArray({ "clean/aero jazz", "cleans::clean/aero jazz", "cleans::user/twin name", "user/twin name" }));

    // Export what the pack's view shows, each from its own file, under the pack's name.
    const auto archive = presetsFolder().getParentDirectory().getSiblingFile("exports").getChildFile("Cleans Export.varnpack");
    archive.getParentDirectory().createDirectory();
    ASSERT_TRUE(presets.exportPresetsAsPack("Cleans", "Ann", packView("Cleans"), archive)) << presets.getLastError();
    EXPECT_EQ(entryOf(archive, "expansion.json")["name"].toString(), "Cleans");
    for (const auto& [path, gain] : { std::pair { "Presets/Clean/Aero Jazz.json", 0.9 }, std::pair { "Presets/User/Twin Name.json", 0.95 } })
    {
        const auto entry = entryOf(archive, path);
        EXPECT_EQ(static_cast<double>(entry["preampGain"]), gain) << path;
        EXPECT_EQ(entry["_metadata_expansionPack"].toString(), "Cleans") << path;
    }

    // Installed again from the export, the pack's presets are its own: renamed and deleted there.
    ASSERT_TRUE(presets.removeExpansionPack("Cleans"));
    ASSERT_TRUE(presets.importExpansionPack(archive)) << presets.getLastError();
    EXPECT_EQ(listed("Twin Name", "Cleans").rating, 4) << "the same pack, the same stars";
    EXPECT_FALSE(listed("Aero Jazz", "Cleans").isFactory) << "a pack's preset named like a factory one is the pack's";

    ASSERT_TRUE(presets.loadPreset(PresetIdentity::of(listed("Twin Name", "Cleans"))));
    ASSERT_TRUE(presets.renamePreset(presets.getCurrentPreset(), "Twin Renamed")) << presets.getLastError();
    EXPECT_TRUE(packFile("Cleans Export/Presets/User/Twin Renamed.json").existsAsFile());
    EXPECT_FALSE(packFile("Cleans Export/Presets/User/Twin Name.json").exists());
    EXPECT_EQ(listed("Twin Renamed", "Cleans").rating, 4);
    EXPECT_EQ(presets.getCurrentPresetName(), "Twin Renamed");

    ASSERT_TRUE(presets.deletePreset(PresetIdentity::of(listed("Aero Jazz", "Cleans")))) << presets.getLastError();
    EXPECT_FALSE(packFile("Cleans Export/Presets/Clean/Aero Jazz.json").exists());
    ASSERT_TRUE(presets.deletePreset(presets.getCurrentPreset()));

    // The library's own are as they were, files, stars and favourites alike.
    EXPECT_NEAR(static_cast<double>(parse(factoryFile)["preampGain"]), 0.25, 1.0e-6);
    EXPECT_NEAR(static_cast<double>(parse(userFile)["preampGain"]), 0.5, 1.0e-6);
    EXPECT_EQ(keysOf(parse(metadataFile())), juce::StringArray({ "clean/aero jazz", "user/twin name" }));
    EXPECT_EQ(listed("Aero Jazz", "").rating, 2);
    EXPECT_TRUE(listed("Twin Name", "").isFavorite);
}

// Ratings files written by earlier versions: keys in any case, and entries of pack presets kept
// under the key without pack. The library's presets read them as before; a pack's preset reads the
// rating its own file carries.
TEST_F(PackNamesakes, RatingsWrittenByEarlierVersionsReadAsBefore)
{
    writeLibrary();
    writePackFile("Cleans/Presets/User/Twin Name.json", R"({ "preampGain": 0.95, "_metadata_rating": 2 })");
    metadataFile().replaceWithText(R"({ "User/Twin Name": { "isFavorite": true, "rating": 3 },
        "Clean/Aero Jazz": { "isFavorite": false, "rating": 1 }, "cleans::Clean/Aero Jazz": { "isFavorite": true, "rating": 5 } })");
    PresetManager reader(processor->apvts, KordoAudioProcessor::presetExcludedParameterIds());

    const auto describe = [&reader](const juce::String& name, const juce::String& pack) {
        for (const auto& info : reader.refreshPresetList())
            if (info.name == name && info.expansionPack == pack)
                return juce::String(info.isFavorite ? "fav " : "") + juce::String(info.rating);
        return juce::String("missing");
    };
    EXPECT_EQ(describe("Twin Name", ""), "fav 3");
    EXPECT_EQ(describe("Aero Jazz", ""), "1");
    EXPECT_EQ(describe("Aero Jazz", "Cleans"), "fav 5");
    EXPECT_EQ(describe("Twin Name", "Cleans"), "2") << "its own file's rating, not the player's preset's";
}
} // namespace
} // namespace varn::test
