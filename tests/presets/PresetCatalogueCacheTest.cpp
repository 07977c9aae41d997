// The catalogue kept between listings: folders looked at on every call, files only when their
// folder changed or the library is checked, the check off the message thread.
#include "HeldLibraryChecks.h"
#include "LibraryCheckWait.h"
#include "OpenedBeforeTheCheck.h"
#include "PresetTestRig.h"

#include "presets/PresetBar.h"
#include "presets/PresetBrowserModal.h"
#include "support/MessageLoop.h"
#include "support/WindowHarness.h"

#include <sys/time.h>

namespace varn::test
{
namespace
{
juce::String authorOf(Kordo::AI::PresetManager& presets, const juce::String& name)
{
    for (const auto& preset : presets.refreshPresetList())
        if (preset.name == name)
            return preset.author;
    return "<not listed>";
}

/** A folder last changed an hour ago, as a library between sessions is: its stamp can be trusted. */
void ageFolder(const juce::File& folder)
{
    ASSERT_TRUE(folder.setLastModificationTime(juce::Time::getCurrentTime() - juce::RelativeTime::hours(1)));
}

/** Rewrites a file where it stands, as an editor saving in place does: the folder does not change. */
void rewriteInPlace(const juce::File& file, const juce::String& text)
{
    juce::FileOutputStream out(file);
    ASSERT_TRUE(out.openedOk());
    out.setPosition(0);
    out.truncate();
    out.writeText(text, false, false, nullptr);
}
} // namespace

// A file added, replaced or deleted changes its folder and shows at the next listing; one rewritten
// in place by another program shows once the library is checked (the browser checks at each
// opening), and listeners hear of it then. Two changes in quick succession both show.
TEST_F(PresetTest, ListingsFollowEveryChangeOnDisk)
{
    const auto file = writePreset("User", "Edited", R"({ "_metadata_author": "Ann" })");
    EXPECT_EQ(authorOf(presets, "Edited"), "Ann");

    ageFolder(file.getParentDirectory());
    EXPECT_EQ(authorOf(presets, "Edited"), "Ann");
    rewriteInPlace(file, R"({ "_metadata_author": "Bob" })");
    EXPECT_EQ(authorOf(presets, "Edited"), "Ann") << "between checks no file is looked at, only its folder";
    heard.reset();
    presets.checkLibraryInBackground();
    ASSERT_TRUE(WindowHarness::pumpUntil([this] { return heard.listChanged > 0; }, libraryCheckTimeoutMs)) << "the check found the change";
    EXPECT_EQ(authorOf(presets, "Edited"), "Bob");
    EXPECT_EQ(heard.listChanged, 1);

    // Each write through a temporary file renames it into the folder: seen at once, however quick.
    writePreset("User", "Edited", R"({ "_metadata_author": "Cecilia" })");
    EXPECT_EQ(authorOf(presets, "Edited"), "Cecilia");
    writePreset("User", "Added", R"({ "_metadata_author": "Dan" })");
    EXPECT_EQ(authorOf(presets, "Added"), "Dan");
    writePreset("User", "Added", R"({ "_metadata_author": "Eve" })");
    EXPECT_EQ(authorOf(presets, "Added"), "Eve");

    ASSERT_TRUE(file.deleteFile());
    EXPECT_EQ(authorOf(presets, "Edited"), "<not listed>");
    writePreset("User", "Edited", "not json");
    EXPECT_EQ(authorOf(presets, "Edited"), "User Rig") << "a damaged file gives only name, category and author";

    // Categories and packs come and go with their folders.
    writePreset("Riffs", "New Category", "{}");
    EXPECT_EQ(authorOf(presets, "New Category"), "User Rig") << "a category the player made holds the player's presets";
    const auto packPreset = Kordo::AI::PresetManager::getExpansionsFolder().getChildFile("Pack/Presets/Lead/Solo.json");
    packPreset.getParentDirectory().createDirectory();
    packPreset.replaceWithText(R"({ "_metadata_author": "Fay" })");
    EXPECT_EQ(authorOf(presets, "Solo"), "Fay");
    ASSERT_TRUE(presetsFolder().getChildFile("Riffs").deleteRecursively());
    ASSERT_TRUE(packPreset.getParentDirectory().getParentDirectory().getParentDirectory().deleteRecursively());
    EXPECT_EQ(authorOf(presets, "New Category"), "<not listed>");
    EXPECT_EQ(authorOf(presets, "Solo"), "<not listed>");
}

// The editor reads the first catalogue off the message thread as it opens, so the first step and
// the first opening of the browser find it ready; a check that finds nothing new says nothing.
TEST_F(PresetTest, TheEditorHasTheFirstCatalogueReadOffTheMessageThread)
{
    for (int i = 0; i < 40; ++i)
        writePreset("User", "Rig " + juce::String(i), R"({ "preampGain": 0.4 })");
    EXPECT_FALSE(presets.hasCatalogue()) << "a processor without an editor reads nothing";

    std::unique_ptr<juce::AudioProcessorEditor> editor(processor->createEditor());
    // Only the message loop runs here: the listing comes from the check.
    ASSERT_TRUE(WindowHarness::pumpUntil([this] { return presets.hasCatalogue(); }, libraryCheckTimeoutMs));
    heard.reset();
    int rigs = 0;
    for (const auto& preset : presets.refreshPresetList())
        rigs += preset.name.startsWith("Rig ") ? 1 : 0;
    EXPECT_EQ(rigs, 40);
    // The check's listing is taken: whatever it said (it replaced the check's own sketch, if that
    // was taken first) has been posted by now.
    WindowHarness::pump(50);
    heard.reset();

    // The check's listing, once taken, makes the list again (a listing that is not taken keeps
    // it); its announcement, had it one, is posted by then.
    const auto listed = presets.refreshSharedPresetList();
    presets.checkLibraryInBackground();
    ASSERT_TRUE(WindowHarness::pumpUntil([&] { return presets.refreshSharedPresetList() != listed; }, libraryCheckTimeoutMs));
    ASSERT_TRUE(deliverWhatWasPosted());
    EXPECT_EQ(heard.listChanged, 0) << "nothing changed on disk";
    editor.reset();
}

// The message thread never waits for the check, which runs at a low priority: held before it reads
// a file, a step from the current preset still goes to its neighbour (found by its file, whatever
// name it shows), the library is listed from its folders, and the check's listing takes over when
// it arrives.
TEST_F(PresetTest, TheFirstStepNeverWaitsForTheCheck)
{
    writePreset("User", "A Intro", R"({ "_metadata_author": "Ann" })");
    writePreset("User", "B Verse clean", R"({ "_metadata_name": "B Verse, clean", "_metadata_author": "Ann" })");
    writePreset("User", "C Chorus", R"({ "_metadata_author": "Ann" })");
    ASSERT_TRUE(presets.loadPreset("B Verse, clean", "User"));

    HeldChecks held(presets);
    presets.checkLibraryInBackground();
    presets.stepPreset(+1);
    EXPECT_EQ(presets.getCurrentPresetName(), "C Chorus");
    EXPECT_FALSE(presets.hasCatalogue()) << "the check has read nothing yet";
    juce::StringArray listed;
    for (const auto& preset : presets.refreshPresetList())
        listed.add(preset.name + " by " + preset.author);
    EXPECT_EQ(listed.joinIntoString(", "), "A Intro by User Rig, B Verse clean by User Rig, C Chorus by User Rig")
        << "the folders' presets by their files' names, no file read";
    presets.stepPreset(-1);
    EXPECT_EQ(presets.getPresetFile(presets.getCurrentPresetName(), presets.getCurrentCategory()), presetFile("User", "B Verse clean"))
        << "stepped back to the file it came from";

    heard.reset();
    held.release();
    ASSERT_TRUE(WindowHarness::pumpUntil([this] { return heard.listChanged > 0 && presets.hasCatalogue(); }, libraryCheckTimeoutMs));
    EXPECT_EQ(authorOf(presets, "A Intro"), "Ann");
    EXPECT_EQ(authorOf(presets, "C Chorus"), "Ann");
    EXPECT_FALSE(held.waitedFor());
}

// The first opening of the browser, with the check held: the browser opens on the library listed
// from its folders, inspects the current preset as its file says, and shows the check's listing
// when it arrives, without being opened again.
TEST_F(PresetTest, TheFirstOpeningShowsTheLibraryAtOnceAndTheChecksListingWhenItArrives)
{
    for (int i = 0; i < 40; ++i)
        writePreset("User", "Rig " + juce::String(i).paddedLeft('0', 2),
                    R"({ "_metadata_author": "Gus", "delayEnabled": 1, "delayMix": 0.3 })");
    ASSERT_TRUE(presets.loadPreset("Rig 10", "User"));

    OpenedBeforeTheCheck opened(*processor);
    auto& [held, editor, harness, browser] = opened;
    ASSERT_TRUE(browser.isVisible());
    EXPECT_FALSE(presets.hasCatalogue()) << "the check has read nothing yet";
    const auto rigsBy = [&browser](const juce::String& author) {
        int rigs = 0;
        for (const auto& preset : browser.getResultList())
            rigs += preset.name.startsWith("Rig ") && preset.author == author ? 1 : 0;
        return rigs;
    };
    EXPECT_EQ(rigsBy("Gus") + rigsBy("User Rig"), 40) << "every preset listed";
    auto& author = *findChild<juce::TextEditor>(browser, [](juce::TextEditor& e) { return e.getTextToShowWhenEmpty() == "Author Name"; });
    EXPECT_EQ(author.getText(), "Gus") << "the current preset as its file says";

    held.release();
    EXPECT_TRUE(WindowHarness::pumpUntil([&] { return rigsBy("Gus") == 40; }, libraryCheckTimeoutMs)) << rigsBy("Gus");
    EXPECT_TRUE(browser.isVisible());
    EXPECT_EQ(author.getText(), "Gus");
    EXPECT_FALSE(held.waitedFor());
    harness.waitUntilPainted();
    harness.snapshot();
}
} // namespace varn::test

namespace varn::test
{
class PresetCatalogueConcurrency : public PresetTest
{
};

// Checks run while the message thread saves, deletes, rates and lists; every listing shows what the
// message thread just did, the last one all of it; and a check still reading when its processor is
// destroyed stops first.
TEST_F(PresetCatalogueConcurrency, ChecksRunWhileTheLibraryChangesAndStopWithTheirManager)
{
    for (int i = 0; i < 150; ++i)
        writePreset("User", "Rig " + juce::String(i), R"({ "preampGain": 0.4, "_metadata_author": "Gus" })");

    for (int round = 0; round < 12; ++round)
    {
        SCOPED_TRACE(round);
        presets.checkLibraryInBackground();
        const auto saved = "Saved " + juce::String(round), deleted = "Rig " + juce::String(round);
        ASSERT_TRUE(presets.savePreset(saved, "User"));
        ASSERT_TRUE(presets.deletePreset(deleted, "User"));
        presets.setPresetRating("Rig 100", "User", round % 6);
        juce::StringArray names;
        for (const auto& preset : presets.refreshPresetList())
            names.add(preset.name);
        EXPECT_TRUE(names.contains(saved));
        EXPECT_FALSE(names.contains(deleted));
        WindowHarness::pump(round % 3 == 0 ? 30 : 1);
    }

    presets.checkLibraryInBackground();
    WindowHarness::pump(200);
    juce::StringArray listed, onDisk;
    for (const auto& preset : presets.refreshPresetList())
        listed.add(preset.name);
    for (const auto& file : presetsFolder().getChildFile("User").findChildFiles(juce::File::findFiles, false, "*.json"))
        onDisk.add(file.getFileNameWithoutExtension());
    listed.sort(true);
    onDisk.sort(true);
    EXPECT_EQ(listed, onDisk);

    auto other = makeProcessor();
    other->presetManager->checkLibraryInBackground();
    other.reset();
    WindowHarness::pump(50);
}
} // namespace varn::test
