// A User folder that takes no change, and a full disk: save, delete, rename and rating fail with
// the system's reason, and what was on disk stays as it was.
#include "DiskRefusalKit.h"
#include "PresetTestRig.h"

namespace varn::test
{
namespace
{
using Kordo::AI::PresetIdentity;

// Each test starts with something to lose: "Riff" on disk with gain 0.2 and a rating of 2, and a
// rig holding an unsaved gain of 0.8.
class PresetDiskRefusal : public PresetTest
{
protected:
    void SetUp() override
    {
        PresetTest::SetUp();
        riff = writePreset("User", "Riff", R"({ "preampGain": 0.2 })");
        ASSERT_TRUE(presets.loadPreset("Riff", "User"));
        ASSERT_TRUE(presets.setPresetRating(presets.getCurrentPreset(), 2));
        // The reference that expectUntouched() compares with, read after the rating is set and
        // before any refusal.
        riffText = riff.loadFileAsString();
        set("preampGain", 0.8f);
        ASSERT_TRUE(dirty());
        // Loading and rating may have called the listener; only calls made by the test itself
        // should count.
        heard.reset();
    }

    // Takes files of any name, not only presets, so a temporary file left behind by a failed write
    // would show up.
    juce::StringArray userFiles() const
    {
        juce::StringArray names;
        for (const auto& file : presetsFolder().getChildFile("User").findChildFiles(juce::File::findFiles, false, "*"))
            names.add(file.getFileName());
        names.sort(false);
        return names;
    }

    /** Nothing on disk changed, nothing was left beside it, and the rig still holds the edits. */
    void expectUntouched()
    {
        EXPECT_EQ(riff.loadFileAsString(), riffText);
        EXPECT_EQ(userFiles(), juce::StringArray { "Riff.json" });
        EXPECT_EQ(presets.getCurrentPresetName(), "Riff");
        EXPECT_TRUE(dirty());
        EXPECT_EQ(heard.listChanged, 0);
    }

    juce::File riff;
    juce::String riffText;
};

TEST_F(PresetDiskRefusal, AReadOnlyUserFolderRefusesSaveDeleteAndRenameWithTheReason)
{
    // The manager keeps only its latest error, so each attempt's result and texts are copied
    // before the next one replaces them.
    struct Outcome
    {
        bool done;
        juce::String error, cause;
    };
    std::vector<std::pair<const char*, Outcome>> outcomes;
    {
        // Locked only inside this block, so the checks below run when the folder can be changed
        // again.
        const ReadOnlyFolder locked(presetsFolder().getChildFile("User"));
        // Some accounts, such as root, may write despite the folder's permissions; nothing would
        // be refused then.
        if (! locked.holds())
            GTEST_SKIP() << "this system lets the folder change";
        const auto attempt = [&](const char* what, bool done) {
            // The operation has already run as the argument `done`, so the error read here belongs
            // to it.
            outcomes.push_back({ what, { done, presets.getLastError(), presets.getLastErrorCause() } });
        };
        attempt("save", presets.savePreset("Riff", "User"));
        attempt("save as", presets.savePreset("Riff, new", "User"));
        attempt("delete", presets.deletePreset(presets.getCurrentPreset()));
        attempt("rename", presets.renamePreset(presets.getCurrentPreset(), "Solo"));
        // Unlike plain "Solo", a name with a comma has to be written into the file, so both ways
        // of renaming are tried.
        attempt("rename to a stored name", presets.renamePreset(presets.getCurrentPreset(), "Solo, new"));
        attempt("duplicate", presets.duplicatePreset(presets.getCurrentPreset()));
    }
    for (const auto& [what, outcome] : outcomes)
    {
        SCOPED_TRACE(what);
        EXPECT_FALSE(outcome.done);
        EXPECT_EQ(outcome.cause, "Permission denied");
        EXPECT_TRUE(outcome.error.endsWith(": Permission denied")) << outcome.error;
        EXPECT_TRUE(outcome.error.contains("Riff")) << outcome.error;
    }
    EXPECT_TRUE(outcomes[0].second.error.contains(riff.getParentDirectory().getFullPathName())) << "the save names the folder";
    // Of the six attempts only "save" and "save as" call the listener's failure method.
    EXPECT_EQ(heard.saveFailed, 2) << "both failed saves are told";
    expectUntouched();
}

TEST_F(PresetDiskRefusal, AFullDiskRefusesWhatItMustWriteWithTheReasonAndLosesNothing)
{
    // Start as true, so a false below can come only from the calls themselves.
    bool saved = true, renamedWithName = true, rated = true;
    {
        const FullDisk full;
        saved = presets.savePreset("Riff", "User");
        renamedWithName = presets.renamePreset(presets.getCurrentPreset(), "Riff, new");
        rated = presets.setPresetRating(presets.getCurrentPreset(), 5);
    }
    EXPECT_FALSE(saved);
    EXPECT_FALSE(renamedWithName) << "the name must be written into the file, which the disk refuses";
    EXPECT_FALSE(rated);
    // The system's text for a write beyond the permitted file size, here from the rating, which
    // was tried last.
    EXPECT_EQ(presets.getLastErrorCause(), "File too large");
    EXPECT_EQ(heard.saveFailed, 1);
    EXPECT_EQ(presets.getUserMetadata("user/riff").rating, 2) << "not shown as stored";
    // The memory was checked just above; this reads the file, so neither may have taken the
    // refused 5.
    EXPECT_EQ(static_cast<int>(parse(presetsFolder().getSiblingFile("user_preset_metadata.json"))["user/riff"]["rating"]), 2)
        << "what the next start reads";
    // Calls counted during the refused steps are left out, as expectUntouched() wants a count of
    // 0.
    heard.listChanged = 0;
    expectUntouched();

    // A plain rename and a delete write no preset: they go through, and what they could not write
    // (the ratings file, here holding another preset's rating too) is said.
    ASSERT_TRUE(presets.setPresetRating(PresetIdentity { "Elsewhere", "Lead", {} }, 4));
    juce::String renameNote, deleteNote;
    bool renamed = false, deleted = false;
    {
        const FullDisk full;
        renamed = presets.renamePreset(presets.getCurrentPreset(), "Solo");
        // Read before the delete, which leaves a note of its own.
        renameNote = presets.getLastError();
        // After the rename the current preset is "Solo", so this removes the renamed file and the
        // folder ends up empty.
        deleted = presets.deletePreset(presets.getCurrentPreset());
        deleteNote = presets.getLastError();
    }
    EXPECT_TRUE(renamed);
    EXPECT_TRUE(renameNote.endsWith("File too large")) << renameNote;
    EXPECT_TRUE(deleted);
    EXPECT_TRUE(deleteNote.endsWith("File too large")) << deleteNote;
    EXPECT_TRUE(userFiles().isEmpty()) << userFiles().joinIntoString(", ");
}
} // namespace
} // namespace varn::test
