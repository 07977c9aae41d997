/*
 * Checks when the rig counts as changed compared with its preset: after edits, after loading,
 * saving or resetting, and after a project is restored. The tests change parameters or routing and
 * then read the flag and the listener's counts. For a restored project the baseline comes from the
 * preset's file on disk, so a file edited in the meantime makes the rig differ.
 */
#include "PresetTestRig.h"

namespace varn::test
{
namespace
{
TEST_F(PresetTest, NewProcessorStartsCleanAfterWritingItsDefaultRouting)
{
    EXPECT_TRUE(processor->apvts.state.hasProperty("signal_graph"));
    EXPECT_FALSE(dirty());
    EXPECT_TRUE(presets.getCurrentPresetName().isEmpty());
    EXPECT_TRUE(presets.getCurrentCategory().isEmpty());
}

// The saved gain is 0.5. Moving to 0.8 raises the flag, 0.7 keeps it raised without another call,
// and 0.5005 clears it, which makes two calls. Setting and removing the routing adds two more,
// hence 4 at the end.
TEST_F(PresetTest, KnobAwayFromTheSavedValueMarksTheRigAndBackWithinToleranceClearsIt)
{
    ASSERT_TRUE(presets.savePreset("Base", "User"));
    // Drops whatever saving has told the listener, so the counts start at 0.
    heard.reset();

    set("preampGain", 0.8f);
    EXPECT_TRUE(dirty());
    EXPECT_EQ(heard.dirtyChanged, 1);
    set("preampGain", 0.7f);
    EXPECT_TRUE(dirty());
    EXPECT_EQ(heard.dirtyChanged, 1) << "only changes of the flag are told";

    set("preampGain", 0.5f + 0.0005f);
    EXPECT_FALSE(dirty()) << "within 0.001 of the saved value counts as unchanged";
    EXPECT_EQ(heard.dirtyChanged, 2);

    for (const auto* excluded : { "outGain", "masterInputGain", "oversampleFactor", "tunerEnabled" })
        set(excluded, 1.0f);
    EXPECT_FALSE(dirty()) << "session settings are never a preset change";
    EXPECT_EQ(heard.dirtyChanged, 2);

    processor->apvts.state.setProperty("module_order", "[\"delay\"]", nullptr);
    EXPECT_TRUE(dirty()) << "routing is part of the rig";
    // The saved baseline has no module_order, so removing the property brings the rig back to it.
    processor->apvts.state.removeProperty("module_order", nullptr);
    EXPECT_FALSE(dirty());
    EXPECT_EQ(heard.dirtyChanged, 4);
}

TEST_F(PresetTest, LoadSaveAndResetEachLeaveTheRigClean)
{
    writePreset("User", "Other", R"({ "preampGain": 0.2, "module_order": "[\"cab\"]" })");
    set("preampGain", 0.9f);
    ASSERT_TRUE(dirty());

    ASSERT_TRUE(presets.loadPreset("Other", "User"));
    EXPECT_FALSE(dirty());
    set("preampGain", 0.9f);
    ASSERT_TRUE(dirty());
    // Saves under the name already loaded, so the file now holds the edited values and becomes the
    // new baseline.
    ASSERT_TRUE(presets.savePreset("Other", "User"));
    EXPECT_FALSE(dirty());
    set("preampGain", 0.3f);
    ASSERT_TRUE(dirty());
    presets.initialiseRig();
    EXPECT_FALSE(dirty());
}

TEST_F(PresetTest, RestoredProjectComparesTheRigWithItsPresetOnDisk)
{
    set("preampGain", 0.4f);
    ASSERT_TRUE(presets.savePreset("Song", "User"));
    // Taken while the rig and the file both hold 0.4. The same project is restored twice below,
    // before and after the file is edited.
    const auto project = saveState(*processor);

    auto reopened = makeProcessor();
    restore(*reopened, project);
    EXPECT_EQ(reopened->presetManager->getCurrentPresetName(), "Song");
    EXPECT_EQ(reopened->presetManager->getCurrentCategory(), "User");
    // Writes the parameter values into the state tree at once instead of waiting for the tree's
    // periodic update, so the check that follows doesn't depend on timing.
    reopened->apvts.copyState();
    EXPECT_FALSE(reopened->presetManager->hasUnsavedChanges());

    // The preset was changed on disk since the project was saved.
    const auto file = presetFile("User", "Song");
    auto preset = parse(file);
    // The project keeps 0.4 while the file now says 0.6. The flag can rise only if the baseline is
    // read from the disk.
    preset.getDynamicObject()->setProperty("preampGain", 0.6);
    file.replaceWithText(juce::JSON::toString(preset));
    auto edited = makeProcessor();
    restore(*edited, project);
    edited->apvts.copyState();
    EXPECT_TRUE(edited->presetManager->hasUnsavedChanges());
}

// Values beyond a parameter's range can't be held by the rig as written. The baseline therefore
// has to be what loading gives, or a freshly restored project would look edited.
TEST_F(PresetTest, RestoredPresetWithOutOfRangeOrMissingValuesIsCleanAsLoaded)
{
    // A factory-style file holds a value beyond its range and lacks others.
    writePreset("User", "Odd", R"({ "preampGain": 7, "cabType": 99 })");
    ASSERT_TRUE(presets.loadPreset("Odd", "User"));
    const auto project = saveState(*processor);

    auto reopened = makeProcessor();
    restore(*reopened, project);
    reopened->apvts.copyState();
    EXPECT_FALSE(reopened->presetManager->hasUnsavedChanges());

    setParameterValue(*reopened, "masterVol", 0.05f); // not in the file: its default is the baseline
    reopened->apvts.copyState();
    EXPECT_TRUE(reopened->presetManager->hasUnsavedChanges());
}

// Joined to the presets folder as a path, ".." would lead out of it and "." would be the folder
// itself. The preset is found in "User" instead, yet the category is written back just as it was
// read.
TEST_F(PresetTest, RestoredCategoryIsKeptAsWrittenAndLooksUpOnlyInsideTheLibrary)
{
    writePreset("User", "Song", R"({ "preampGain": 0.5 })");
    for (const auto* category : { "", "..", "." })
    {
        juce::ValueTree state("PresetManager");
        state.setProperty("activePreset", "Song", nullptr);
        state.setProperty("activeCategory", category, nullptr);
        presets.loadState(state);
        EXPECT_EQ(presets.getCurrentCategory(), category);
        EXPECT_FALSE(dirty()) << "found in User: " << category;

        juce::ValueTree saved("PresetManager");
        presets.saveState(saved);
        EXPECT_EQ(saved.getProperty("activeCategory").toString(), category);
    }
}

// The fixture's listener removes the second one while the load is being announced. The second must
// get no call after that, since a listener that has been removed may already be gone.
TEST_F(PresetTest, ListenerRemovedDuringANotificationIsNotCalled)
{
    CountingPresetListener second;
    presets.addListener(&second);
    presets.addListener(&second); // a duplicate is ignored
    presets.addListener(nullptr);
    heard.onLoaded = [&] { presets.removeListener(&second); };

    presets.initialiseRig();
    EXPECT_EQ(heard.loaded, 1);
    EXPECT_EQ(second.loaded, 0);
    // The callback has normally removed it already. Removing it again is allowed, and `second`
    // must not stay registered past the end of this function.
    presets.removeListener(&second);
}
} // namespace
} // namespace varn::test
