// Two presets of one category listed under one name (a file copied in a file manager keeps its
// stored name) or under names that differ only in case (two files on a case-sensitive file system):
// each keeps its own stars and favourite, through a restart, a rename and the other's deletion, and
// a ratings file an earlier version wrote gives each old entry to one of them.
#include "HeldLibraryChecks.h"
#include "LibraryCheckWait.h"
#include "PresetTestRig.h"

#include "support/WindowHarness.h"

namespace varn::test
{
namespace
{
using Kordo::AI::PresetIdentity;
using Kordo::AI::PresetInfo;
using Kordo::AI::PresetManager;

juce::File ratingsFile() { return PresetManager::getPresetsFolder().getParentDirectory().getChildFile("user_preset_metadata.json"); }

class PresetMetadataKeys : public PresetTest
{
protected:
    /** The twins: "Twin Same" twice by its stored name, "Lead" and "lead" by their files' names. */
    void writeNamesakes()
    {
        writePreset("User", "Twin Same", R"({ "preampGain": 0.1, "_metadata_name": "Twin Same" })");
        writePreset("User", "Twin Same (copy)", R"({ "preampGain": 0.2, "_metadata_name": "Twin Same" })");
        writePreset("User", "Lead", R"({ "preampGain": 0.3 })");
        writePreset("User", "lead", R"({ "preampGain": 0.4 })");
    }

    /** "file: stars [fav]" of every preset of "User", by file name, as `manager` lists them (a
        restarted manager installs the factory set again). */
    static juce::String shown(PresetManager& manager)
    {
        juce::StringArray rows;
        for (const auto& info : manager.refreshPresetList())
            if (info.category == "User")
                rows.add(info.file.getFileName() + ": " + juce::String(info.rating) + (info.isFavorite ? " fav" : ""));
        return rows.joinIntoString(", ");
    }

    PresetInfo listedFrom(const juce::String& fileName)
    {
        for (const auto& info : presets.refreshPresetList())
            if (info.file.getFileName() == fileName)
                return info;
        ADD_FAILURE() << "not listed: " << fileName;
        return {};
    }

    PresetIdentity of(const juce::String& fileName) { return PresetIdentity::of(listedFrom(fileName)); }

    static std::unique_ptr<PresetManager> restart(KordoAudioProcessor& processor)
    {
        return std::make_unique<PresetManager>(processor.apvts, KordoAudioProcessor::presetExcludedParameterIds());
    }
};

TEST_F(PresetMetadataKeys, NamesakesAreRatedAndFavouritedApartThroughRestartRenameAndDelete)
{
    writeNamesakes();
    ASSERT_EQ(shown(presets), "Lead.json: 0, lead.json: 0, Twin Same.json: 0, Twin Same (copy).json: 0");

    const struct
    {
        const char* file;
        int stars;
        bool favourite;
    } given[] = { { "Twin Same.json", 2, false }, { "Twin Same (copy).json", 5, true }, { "Lead.json", 3, true }, { "lead.json", 1, false } };
    for (const auto& g : given)
    {
        SCOPED_TRACE(g.file);
        ASSERT_TRUE(presets.setPresetRating(of(g.file), g.stars)) << presets.getLastError();
        if (g.favourite)
        {
            ASSERT_TRUE(presets.setPresetFavorite(of(g.file), true)) << presets.getLastError();
        }
    }
    const juce::String expected = "Lead.json: 3 fav, lead.json: 1, Twin Same.json: 2, Twin Same (copy).json: 5 fav";
    EXPECT_EQ(shown(presets), expected);
    // The ratings file keeps the plain key for one of each pair (an earlier version reads it), the
    // other by its file.
    EXPECT_EQ(keysOf(parse(ratingsFile())), juce::StringArray({ "user/lead", "user/lead#file:User/Lead.json", "user/twin same",
                                                                "user/twin same#file:User/Twin Same (copy).json" }));
    EXPECT_EQ(shown(*restart(*processor)), expected) << "read back apart";

    // Renamed, a twin takes its own stars along and leaves the other's; then deleted, it takes them
    // with it and the other keeps its own.
    ASSERT_TRUE(presets.renamePreset(of("Twin Same (copy).json"), "Twin Other")) << presets.getLastError();
    EXPECT_EQ(shown(presets), "Lead.json: 3 fav, lead.json: 1, Twin Other.json: 5 fav, Twin Same.json: 2");
    ASSERT_TRUE(presets.deletePreset(of("lead.json"))) << presets.getLastError();
    EXPECT_EQ(shown(presets), "Lead.json: 3 fav, Twin Other.json: 5 fav, Twin Same.json: 2");
    ASSERT_TRUE(presets.deletePreset(of("Twin Same.json"))) << presets.getLastError();
    EXPECT_EQ(shown(presets), "Lead.json: 3 fav, Twin Other.json: 5 fav");
    EXPECT_EQ(shown(*restart(*processor)), "Lead.json: 3 fav, Twin Other.json: 5 fav");
    // Alone again, each is keyed as an earlier version keys it.
    EXPECT_EQ(keysOf(parse(ratingsFile())), juce::StringArray({ "user/lead", "user/twin other" }));
}

// While the check of every file is still reading (held here before it reads one), whether a preset
// has a namesake is not known yet, and nothing waits for it: a rating, a favourite, a rename and a
// delete each keep to the preset's own entry (never the other twin's), show at once, and settle
// under the keys a complete listing gives once the files are read.
TEST_F(PresetMetadataKeys, ChangesMadeBeforeTheFilesAreReadKeepToTheirOwnPresetAndSettle)
{
    writeNamesakes();
    writePreset("User", "Solo", R"({ "preampGain": 0.5 })");
    // What an earlier session stored; the app starts again.
    ratingsFile().replaceWithText(R"({ "user/twin same": { "isFavorite": false, "rating": 2 },
                                      "user/solo": { "isFavorite": true, "rating": 0 },
                                      "user/lead": { "isFavorite": true, "rating": 0 } })");
    const auto started = restart(*processor);
    auto& manager = *started;
    const auto in = [](const char* name, const char* fileName) {
        return PresetIdentity { name, "User", {}, presetFile("User", fileName) };
    };

    HeldChecks held(manager);
    manager.checkLibraryInBackground();
    ASSERT_TRUE(manager.setPresetRating(in("Twin Same", "Twin Same (copy)"), 5)) << manager.getLastError();
    EXPECT_EQ(manager.getUserMetadata("user/twin same").rating, 2) << "the other twin's stars";
    EXPECT_EQ(manager.buildPresetInfo(in("Twin Same", "Twin Same (copy)")).rating, 5);
    ASSERT_TRUE(manager.setPresetRating(in("Solo", "Solo"), 3));
    EXPECT_EQ(manager.buildPresetInfo(in("Solo", "Solo")).rating, 3);
    EXPECT_TRUE(manager.buildPresetInfo(in("Solo", "Solo")).isFavorite) << "the favourite kept";
    juce::StringArray sketched;
    for (const auto& info : manager.refreshPresetList())
        if (info.file.getFileName() == "Solo.json")
            sketched.add(juce::String(info.rating) + (info.isFavorite ? " fav" : ""));
    EXPECT_EQ(sketched.joinIntoString(", "), "3 fav") << "the library listed from its folders shows it";
    ASSERT_TRUE(manager.renamePreset(in("Solo", "Solo"), "Solo Two")) << manager.getLastError();
    ASSERT_TRUE(manager.deletePreset(in("Lead", "Lead"))) << manager.getLastError();
    EXPECT_TRUE(manager.getUserMetadata("user/lead").isFavorite) << "the other twin's favourite";
    EXPECT_FALSE(manager.hasCatalogue()) << "nothing waited for the files";

    held.release();
    ASSERT_TRUE(WindowHarness::pumpUntil([&manager] { return manager.hasCatalogue(); }, libraryCheckTimeoutMs));
    const juce::String expected = "lead.json: 0 fav, Solo Two.json: 3 fav, Twin Same.json: 2, Twin Same (copy).json: 5";
    EXPECT_EQ(shown(manager), expected);
    EXPECT_EQ(keysOf(parse(ratingsFile())), juce::StringArray({ "user/lead", "user/solo two", "user/twin same",
                                                                "user/twin same#file:User/Twin Same (copy).json" }));
    EXPECT_EQ(shown(*restart(*processor)), expected);
    EXPECT_FALSE(held.waitedFor());
}

// Before any check of the library was asked for (a host that never showed the editor, the state a
// session restores), a rating, a favourite, the inspector's record, a rename and a delete look at
// the preset's own folder only: none lists the whole library, and each still keeps to its own
// preset, twins included.
TEST_F(PresetMetadataKeys, ChangesBeforeAnyCheckKeepApartWithoutListingTheLibrary)
{
    writeNamesakes();
    writePreset("Studio", "Solo", R"({ "preampGain": 0.5 })");
    // An earlier session rated "Solo" while its check was reading: kept by its file, newer than the
    // plain entry.
    ratingsFile().replaceWithText(R"({ "studio/solo": { "isFavorite": false, "rating": 1 },
                                      "studio/solo#file:Studio/Solo.json": { "isFavorite": true, "rating": 3 } })");
    const auto started = restart(*processor);
    auto& manager = *started;
    const auto in = [](const char* category, const char* name, const char* fileName) {
        return PresetIdentity { name, category, {}, presetFile(category, fileName) };
    };
    EXPECT_EQ(manager.buildPresetInfo(in("Studio", "Solo", "Solo")).rating, 3) << "the entry kept by its file";

    ASSERT_TRUE(manager.setPresetRating(in("User", "Twin Same", "Twin Same (copy)"), 5)) << manager.getLastError();
    ASSERT_TRUE(manager.setPresetRating(in("User", "Twin Same", "Twin Same"), 2));
    ASSERT_TRUE(manager.setPresetFavorite(in("User", "lead", "lead"), true));
    ASSERT_TRUE(manager.setPresetRating(in("Studio", "Solo", "Solo"), 4));
    EXPECT_EQ(manager.buildPresetInfo(in("User", "Twin Same", "Twin Same (copy)")).rating, 5);
    EXPECT_EQ(manager.buildPresetInfo(in("User", "Twin Same", "Twin Same")).rating, 2);
    EXPECT_FALSE(manager.buildPresetInfo(in("User", "Lead", "Lead")).isFavorite) << "the other twin's favourite";
    ASSERT_TRUE(manager.renamePreset(in("Studio", "Solo", "Solo"), "Solo Two")) << manager.getLastError();
    ASSERT_TRUE(manager.deletePreset(in("User", "Twin Same", "Twin Same"))) << manager.getLastError();
    EXPECT_FALSE(manager.hasCatalogue()) << "the whole library was listed";

    EXPECT_EQ(shown(manager), "Lead.json: 0, lead.json: 0 fav, Twin Same (copy).json: 5");
    const auto renamed = manager.buildPresetInfo(in("Studio", "Solo Two", "Solo Two"));
    EXPECT_EQ(juce::String(renamed.rating) + (renamed.isFavorite ? " fav" : ""), "4 fav");
    EXPECT_EQ(keysOf(parse(ratingsFile())), juce::StringArray({ "studio/solo two", "user/lead", "user/twin same" }));
}

// A twin saved beside a rated preset, or a copy made while the library is open, leaves the rated
// one its stars: the new one starts unrated.
TEST_F(PresetMetadataKeys, ANamesakeArrivingLeavesTheRatedPresetItsStars)
{
    writePreset("User", "Lead", R"({ "preampGain": 0.3 })");
    ASSERT_TRUE(presets.setPresetRating(of("Lead.json"), 4));
    writePreset("User", "lead", R"({ "preampGain": 0.4 })"); // its name is the plain key's, letter for letter
    EXPECT_EQ(shown(presets), "Lead.json: 4, lead.json: 0");
    presetFile("User", "Lead").copyFileTo(presetFile("User", "Lead copy"));
    writePreset("User", "Lead copy", R"({ "preampGain": 0.3, "_metadata_name": "Lead" })");
    EXPECT_EQ(shown(presets), "Lead.json: 4, lead.json: 0, Lead copy.json: 0");
    EXPECT_EQ(shown(*restart(*processor)), "Lead.json: 4, lead.json: 0, Lead copy.json: 0");
}

// A ratings file an earlier version wrote holds one lower-case key for both twins: it goes to the one
// whose file bears the key's name exactly, else to the first listed; the other shows its own file's.
TEST_F(PresetMetadataKeys, AnEarlierVersionsKeyGoesToTheFileNamedExactlySoElseTheFirstListed)
{
    writeNamesakes();
    writePreset("User", "Twin Same (copy)", R"({ "preampGain": 0.2, "_metadata_name": "Twin Same", "_metadata_rating": 1 })");
    ratingsFile().replaceWithText(R"({ "User/Twin Same": { "isFavorite": false, "rating": 4 },
                                      "user/lead": { "isFavorite": true, "rating": 2 } })");
    const auto reader = restart(*processor);
    EXPECT_EQ(shown(*reader), "Lead.json: 0, lead.json: 2 fav, Twin Same.json: 4, Twin Same (copy).json: 1");

    // Rating the other twin now keeps both apart; the old entry stays where it went.
    ASSERT_TRUE(reader->setPresetRating(PresetIdentity { "Lead", "User", {}, presetFile("User", "Lead") }, 5));
    EXPECT_EQ(shown(*restart(*processor)), "Lead.json: 5, lead.json: 2 fav, Twin Same.json: 4, Twin Same (copy).json: 1");
}
} // namespace
} // namespace varn::test
