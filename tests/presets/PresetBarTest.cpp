#include "AlertDialogInput.h"
#include "DiskRefusalKit.h"
#include "PresetTestRig.h"

#include "presets/PresetBar.h"
#include "presets/UnsavedChangesModal.h"
#include "support/WindowHarness.h"
#include "ui/PopupMenuTestKit.h"
#include "ui/shell/DrawnText.h"
#include "ui/shell/PluginEditor.h"

#include <map>

namespace varn::test
{
namespace
{
using Kordo::UI::PresetBar;

template <typename T>
T* waitForModal()
{
    for (int waited = 0; waited < 1000 && dynamic_cast<T*>(juce::Component::getCurrentlyModalComponent()) == nullptr; waited += 10)
        WindowHarness::pump(10);
    return dynamic_cast<T*>(juce::Component::getCurrentlyModalComponent());
}

juce::String describe(const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    for (const auto& entry : entriesOf(menu))
        texts.add(entry.isSeparator ? juce::String("---")
                                    : entry.text + (entry.submenu != nullptr ? "(" + describe(*entry.submenu) + ")" : juce::String()));
    return texts.joinIntoString(", ");
}

/** Runs the first item of that text, in the menu or any of its submenus, as a click on it does. */
void choose(const juce::PopupMenu& menu, const juce::String& item)
{
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (it.getItem().text == item)
        {
            ASSERT_TRUE(it.getItem().action);
            it.getItem().action();
            return;
        }
    FAIL() << "no item " << item;
}

class PresetBarTest : public PresetTest
{
protected:
    std::unique_ptr<KordoAudioProcessorEditor> editor;
    std::unique_ptr<WindowHarness> harness;

    void SetUp() override
    {
        PresetTest::SetUp();
        openEditor();
    }
    void TearDown() override
    {
        closeEditor();
        PresetTest::TearDown();
    }

    void openEditor()
    {
        editor.reset(dynamic_cast<KordoAudioProcessorEditor*>(processor->createEditor()));
        harness = std::make_unique<WindowHarness>(*editor);
    }
    void closeEditor()
    {
        harness.reset();
        editor.reset();
        WindowHarness::pump(50);
    }

    PresetBar& bar() { return *findChild<PresetBar>(*editor); }
    juce::String label() { return dynamic_cast<juce::TextButton*>(bar().getChildComponent(0))->getButtonText(); }
    juce::Component& button(const juce::String& name)
    {
        for (auto* child : bar().getChildren())
            if (child->getName() == name)
                return *child;
        throw std::runtime_error("no bar button " + name.toStdString());
    }

    /** Ends the open alert window's modal state as a click on its button would. */
    static void answer(juce::AlertWindow& dialog, int result)
    {
        dialog.exitModalState(result);
        waitUntilMenusClosed();
    }

    /** Clicks a bar button that asks about unsaved changes first, and gives the answer. */
    void clickAndAnswerPrompt(const juce::String& barButton, const juce::String& answer)
    {
        harness->click(button(barButton));
        auto* prompt = waitForModal<VarnAmp::UnsavedChangesModal>();
        ASSERT_NE(prompt, nullptr);
        harness->click(*findChildWithText(*prompt, answer));
        waitUntilMenusClosed();
    }

    void loadDefaultClean()
    {
        writePreset("Clean", "Default Clean", R"({ "preampGain": 0.3 })");
        ASSERT_TRUE(presets.loadPreset("Default Clean", "Clean"));
    }
};

TEST_F(PresetBarTest, LabelShowsCategoryNameAndDirtyMarkAndSaveStoresAUserCopyOfFactoryPresets)
{
    EXPECT_EQ(bar().getBounds().getWidth(), 450);
    EXPECT_EQ(bar().getBounds().getHeight(), 31);
    ASSERT_FALSE(dirty());
    EXPECT_EQ(label(), "SELECT PRESET...") << "a fresh rig without a current preset";
    set("preampGain", 0.8f);
    ASSERT_TRUE(dirty());
    // Changed with no preset loaded: the rig the unsaved-changes prompt asks about, by its name.
    EXPECT_EQ(label(), "Current Rig *");
    harness->waitUntilPainted();
    harness->snapshot("current_rig");
    clickAndAnswerPrompt("next", "CANCEL");
    EXPECT_EQ(label(), "Current Rig *");

    harness->click(button("SAVE"));
    auto* saveAs = waitForModal<juce::AlertWindow>();
    ASSERT_NE(saveAs, nullptr) << "SAVE without a preset asks for a name";
    EXPECT_EQ(saveAs->getComboBoxComponent("category")->getText(), "User");
    answer(*saveAs, 0);

    loadDefaultClean();
    EXPECT_EQ(label(), "CLEAN | Default Clean");
    set("preampGain", 0.7f);
    ASSERT_TRUE(dirty());
    EXPECT_EQ(label(), "CLEAN | Default Clean *");
    harness->waitUntilPainted();
    harness->snapshot("dirty");

    harness->click(button("SAVE"));
    EXPECT_EQ(juce::Component::getNumCurrentlyModalComponents(), 0) << "a named preset saves without asking";
    EXPECT_TRUE(presetFile("User", "Default Clean_Copy").existsAsFile());
    EXPECT_EQ(label(), "SAVED AS USER | Default Clean_Copy") << "the bar says where the changes went";
    WindowHarness::pumpUntil([this] { return ! label().startsWith("SAVED AS"); });
    EXPECT_EQ(label(), "USER | Default Clean_Copy");
}

TEST_F(PresetBarTest, PresetMenuListsEveryPresetFlatAndByCategory)
{
    EXPECT_EQ(describe(bar().buildPresetMenu()), "[ALL PRESETS](), ---");

    writePreset("User", "Mine", "{}");
    presetsFolder().getChildFile("Empty").createDirectory();
    EXPECT_EQ(describe(bar().buildPresetMenu()), "[ALL PRESETS](Mine), ---, USER(Mine)");

    writePreset("Heavy", "Chug", R"({ "preampGain": 0.9 })");
    writePreset("Clean", "Glass", "{}");
    EXPECT_EQ(describe(bar().buildPresetMenu()),
              "[ALL PRESETS](Glass, Chug, Mine), ---, CLEAN(Glass), HEAVY(Chug), ---, USER(Mine)");

    choose(bar().buildPresetMenu(), "Chug");
    EXPECT_EQ(presets.getCurrentPresetName(), "Chug") << "a clean rig loads at once";
    EXPECT_EQ(label(), "HEAVY | Chug");
}

TEST_F(PresetBarTest, OptionsOfferRenameAndDeleteOnlyForACurrentPreset)
{
    EXPECT_EQ(describe(bar().buildOptionsMenu()), "New Preset (Initialize), ---, Save As...");
    writePreset("User", "Riff", R"({ "preampGain": 0.6 })");
    ASSERT_TRUE(presets.loadPreset("Riff", "User"));
    EXPECT_EQ(describe(bar().buildOptionsMenu()), "New Preset (Initialize), ---, Save As..., Rename..., Delete Current");

    // Rename to the same or an empty name does nothing; a new name renames.
    for (const auto* newName : { "Riff", "", "Solo" })
    {
        choose(bar().buildOptionsMenu(), "Rename...");
        auto* dialog = waitForModal<juce::AlertWindow>();
        ASSERT_NE(dialog, nullptr);
        dialog->getTextEditor("name")->setText(newName);
        answer(*dialog, 1);
    }
    EXPECT_FALSE(presetFile("User", "Riff").exists());
    EXPECT_EQ(label(), "USER | Solo");

    // Save As: an empty name does nothing; a typed category is taken as typed.
    for (const auto* name : { "", "Lead Copy" })
    {
        bar().handleSaveAs();
        auto* dialog = waitForModal<juce::AlertWindow>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->getTextEditorContents("name"), "Solo");
        dialog->getTextEditor("name")->setText(name);
        dialog->getComboBoxComponent("category")->setText("Leads");
        answer(*dialog, 1);
    }
    EXPECT_TRUE(presetFile("Leads", "Lead Copy").existsAsFile());
    EXPECT_EQ(label(), "LEADS | Lead Copy");

    // Delete asks first; CANCEL keeps the file.
    ASSERT_TRUE(presets.loadPreset("Solo", "User"));
    for (const int result : { 0, 1 })
    {
        bar().handleDelete();
        auto* dialog = waitForModal<juce::AlertWindow>();
        ASSERT_NE(dialog, nullptr);
        answer(*dialog, result);
        EXPECT_EQ(presetFile("User", "Solo").existsAsFile(), result == 0);
    }

    // New on a dirty rig asks; on a clean one it resets at once.
    set("preampGain", 0.95f);
    ASSERT_TRUE(dirty());
    bar().handleNew();
    auto* dialog = waitForModal<juce::AlertWindow>();
    ASSERT_NE(dialog, nullptr);
    answer(*dialog, 1);
    EXPECT_FALSE(dirty());
    EXPECT_NE(value("preampGain"), 0.95f);
    bar().handleNew();
    EXPECT_EQ(juce::Component::getNumCurrentlyModalComponents(), 0);
}

TEST_F(PresetBarTest, StepsAskAboutUnsavedChangesAndCancelLeavesRigAndLabel)
{
    writePreset("User", "A", R"({ "preampGain": 0.2 })");
    writePreset("User", "B", R"({ "preampGain": 0.3 })");
    ASSERT_TRUE(presets.loadPreset("A", "User"));

    harness->click(button("next"));
    EXPECT_EQ(label(), "USER | B") << "a clean rig steps at once";

    set("preampGain", 0.9f);
    ASSERT_TRUE(dirty());
    harness->click(button("prev"));
    auto* prompt = waitForModal<VarnAmp::UnsavedChangesModal>();
    ASSERT_NE(prompt, nullptr);
    harness->waitUntilPainted();
    harness->snapshot("prompt");
    harness->click(*findChildWithText(*prompt, "CANCEL"));
    waitUntilMenusClosed();
    EXPECT_EQ(label(), "USER | B *");
    EXPECT_NEAR(value("preampGain"), 0.9f, 1.0e-4f);

    harness->click(button("prev"));
    prompt = waitForModal<VarnAmp::UnsavedChangesModal>();
    ASSERT_NE(prompt, nullptr);
    harness->pressKey(juce::KeyPress('d'));
    waitUntilMenusClosed();
    EXPECT_EQ(label(), "USER | A");
}

// SAVE in the prompt on a factory preset writes a copy into "User" (the factory set is rewritten
// at every start). The bar says where it went, and stepping goes on from the factory preset in
// the list the player was stepping through, not from the copy, which is in no list yet.
TEST_F(PresetBarTest, SavingAFactoryPresetInThePromptSaysWhereTheCopyWentAndStepsOnFromTheOriginal)
{
    for (const auto* name : { "Aero Jazz", "Chimey Class A", "Default Clean" })
        writePreset("Clean", name, R"({ "preampGain": 0.3 })");
    writePreset("User", "Zed", R"({ "preampGain": 0.5 })");
    // The browser's last list: the three Clean presets, as a category filter leaves them.
    juce::Array<Kordo::AI::PresetInfo> cleanList;
    for (const auto* name : { "Aero Jazz", "Chimey Class A", "Default Clean" })
        cleanList.add(presets.buildPresetInfo(name, "Clean"));

    const struct
    {
        int direction;
        bool withList;
        const char* expected; // the preset after the step
    } cases[] = {
        { +1, true, "CLEAN | Aero Jazz" },         // wraps from the last of the list
        { -1, true, "CLEAN | Chimey Class A" },
        { +1, false, "USER | Default Clean_Copy" }, // the whole catalogue: "User" follows "Clean"
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.direction) + (c.withList ? " in the browser's list" : " in the catalogue"));
        presetsFolder().getChildFile("User").getChildFile("Default Clean_Copy.json").deleteFile();
        presets.setNavigationList(c.withList ? cleanList : juce::Array<Kordo::AI::PresetInfo>());
        ASSERT_TRUE(presets.loadPreset("Default Clean", "Clean"));
        set("preampGain", 0.8f);
        ASSERT_TRUE(dirty());

        harness->click(button(c.direction > 0 ? "next" : "prev"));
        auto* prompt = waitForModal<VarnAmp::UnsavedChangesModal>();
        ASSERT_NE(prompt, nullptr);
        harness->click(*findChildWithText(*prompt, "SAVE"));
        waitUntilMenusClosed();

        const auto copy = presetFile("User", "Default Clean_Copy");
        ASSERT_TRUE(copy.existsAsFile());
        EXPECT_NEAR(static_cast<double>(parse(copy)["preampGain"]), 0.8, 1.0e-4);
        EXPECT_NEAR(static_cast<double>(parse(presetFile("Clean", "Default Clean"))["preampGain"]), 0.3, 1.0e-4)
            << "the factory file keeps its values";
        // The bar says where the changes went, and which preset now plays when it is another.
        const juce::String notice = "SAVED AS USER | Default Clean_Copy";
        EXPECT_EQ(label(), juce::String(c.expected) == "USER | Default Clean_Copy" ? notice : juce::String(c.expected) + " - " + notice);
        harness->waitUntilPainted();
        if (c.withList && c.direction > 0)
            harness->snapshot("saved_as_copy");

        // The notice gives way to the preset that was stepped to.
        WindowHarness::pumpUntil([this] { return ! label().contains("SAVED AS"); });
        EXPECT_EQ(label(), c.expected);
    }
}

// SAVE on a changed pack preset writes a user copy and says where it went, from the bar and from
// the prompt: nothing lands beside the factory presets, the pack stays as it was, and the step the
// prompt guarded goes on within the pack.
TEST_F(PresetBarTest, SavingAPacksPresetWritesAUserCopyAndSaysWhereItWent)
{
    const auto packFolder = Kordo::AI::PresetManager::getExpansionsFolder().getChildFile("Friends/Presets/Heavy");
    packFolder.createDirectory();
    packFolder.getChildFile("Riff.json").replaceWithText(R"({ "preampGain": 0.5 })");
    packFolder.getChildFile("Titan.json").replaceWithText(R"({ "preampGain": 0.6 })");
    const auto packRiff = packFolder.getChildFile("Riff.json").loadFileAsString();
    presets.setNavigationList({});

    ASSERT_TRUE(presets.loadPreset("Riff", "Heavy", "Friends"));
    EXPECT_EQ(label(), "HEAVY | Riff");
    set("preampGain", 0.8f);
    ASSERT_TRUE(dirty());
    harness->click(button("SAVE"));
    EXPECT_EQ(label(), "SAVED AS USER | Riff_Copy");
    EXPECT_NEAR(static_cast<double>(parse(presetFile("User", "Riff_Copy"))["preampGain"]), 0.8, 1.0e-4);

    ASSERT_TRUE(presets.loadPreset("Riff", "Heavy", "Friends"));
    set("preampGain", 0.7f);
    ASSERT_TRUE(dirty());
    ASSERT_NO_FATAL_FAILURE(clickAndAnswerPrompt("next", "SAVE"));
    // The bar names the pack's preset that now plays, and where the changes went.
    EXPECT_EQ(label(), "HEAVY | Titan - SAVED AS USER | Riff_Copy_1");
    EXPECT_NEAR(static_cast<double>(parse(presetFile("User", "Riff_Copy_1"))["preampGain"]), 0.7, 1.0e-4);
    EXPECT_EQ(presets.getCurrentPresetName() + " [" + presets.getCurrentPack() + "]", "Titan [Friends]");

    EXPECT_FALSE(presetsFolder().getChildFile("Heavy").exists()) << "nothing written beside the factory presets";
    EXPECT_EQ(packFolder.getChildFile("Riff.json").loadFileAsString(), packRiff);
}

// With the user folder not writable nothing can be saved, and both SAVEs say so: the bar's own,
// and the prompt's before the next preset, after which the bar stays on the edited preset.
TEST_F(PresetBarTest, AFailedSaveIsSaidAndTheEditedPresetStays)
{
    writePreset("User", "Riff", R"({ "preampGain": 0.2 })");
    writePreset("User", "Solo", R"({ "preampGain": 0.3 })");
    ASSERT_TRUE(presets.loadPreset("Riff", "User"));
    // A file where the user folder was: nothing can be made in it, also when the tests run as root.
    const auto userFolder = presetsFolder().getChildFile("User");
    ASSERT_TRUE(userFolder.deleteRecursively());
    ASSERT_TRUE(userFolder.replaceWithText("not a folder"));
    set("preampGain", 0.8f);
    ASSERT_TRUE(dirty());

    auto& nameButton = *dynamic_cast<juce::TextButton*>(bar().getChildComponent(0));
    harness->click(button("SAVE"));
    const juce::String why = "a file of that name stands where the folder would go";
    EXPECT_EQ(label(), "NOT SAVED | Riff * - " + why) << "the edits are still unsaved";
    EXPECT_EQ(nameButton.getTooltip(), "Not saved, your changes are still on the rig: Could not create the folder "
                                           + userFolder.getFullPathName() + ": " + why);
    harness->waitUntilPainted();
    harness->snapshot("not_saved");
    WindowHarness::pumpUntil([this] { return ! label().startsWith("NOT SAVED"); });
    EXPECT_EQ(label(), "USER | Riff *") << "the edits are still there, unsaved";

    ASSERT_NO_FATAL_FAILURE(clickAndAnswerPrompt("next", "SAVE"));
    EXPECT_EQ(label(), "NOT SAVED | Riff * - " + why) << "the edits are still unsaved";
    EXPECT_EQ(presets.getCurrentPresetName(), "Riff") << "the next preset did not replace the edits";
    EXPECT_NEAR(value("preampGain"), 0.8f, 1.0e-4f);
    EXPECT_TRUE(dirty());
}

// Names the framework's file-name rule would change: next steps onto and past each, loading its own
// file, and a Save As of such a name says what its file is called and steps on from itself.
TEST_F(PresetBarTest, NamesAFileNameCannotHoldAreSteppedAndASaveAsSaysItsFile)
{
    const juce::StringArray names { "A First", "Verse, clean", "Verse# clean", "Verse@ clean", "Verse; clean",
                                    "Verse: clean", "Verse' clean", "Verse& clean", "Verse% clean" };
    std::map<juce::String, float> gainOf;
    for (int i = 0; i < names.size(); ++i)
    {
        gainOf[names[i]] = 0.1f + 0.05f * static_cast<float>(i);
        writePreset("User", names[i], "{ \"preampGain\": " + juce::String(gainOf[names[i]]) + " }");
    }
    ASSERT_TRUE(presets.loadPreset("A First", "User"));
    // The library as the bar steps through it: these presets alone (the browser's sample pack, which
    // next would step within, is taken away).
    ASSERT_TRUE(Kordo::AI::PresetManager::getExpansionsFolder().getChildFile("Sample_Creator_Pack").deleteRecursively());
    const auto listedOrder = [this] {
        juce::StringArray order;
        for (const auto& info : presets.refreshPresetList())
            order.add(info.category.toUpperCase() + " | " + info.name);
        return order;
    };
    const auto order = listedOrder();
    ASSERT_EQ(order.size(), names.size()) << order.joinIntoString(", ");
    for (int i = 1; i <= order.size(); ++i)
    {
        harness->click(button("next"));
        const auto& expected = order[i % order.size()];
        EXPECT_EQ(label(), expected);
        const auto name = expected.fromFirstOccurrenceOf("USER | ", false, false);
        EXPECT_NEAR(value("preampGain"), gainOf[name], 1.0e-4f) << name;
    }

    bar().handleSaveAs();
    auto* dialog = waitForModal<juce::AlertWindow>();
    ASSERT_NE(dialog, nullptr);
    dialog->getTextEditor("name")->setText("C2 Chorus, wide");
    answer(*dialog, 1);
    EXPECT_EQ(label(), "SAVED | C2 Chorus, wide (file: C2 Chorus wide.json)");
    EXPECT_EQ(dynamic_cast<juce::TextButton*>(bar().getChildComponent(0))->getTooltip(),
              "Saved 'C2 Chorus, wide' as the file " + presetFile("User", "C2 Chorus wide").getFullPathName());
    harness->waitUntilPainted();
    harness->snapshot("saved_under_its_file_name");

    const auto withSaved = listedOrder();
    const int saved = withSaved.indexOf("USER | C2 Chorus, wide");
    ASSERT_GE(saved, 0);
    harness->click(button("next"));
    EXPECT_TRUE(label().startsWith(withSaved[(saved + 1) % withSaved.size()])) << label();
    EXPECT_NE(presets.getCurrentPresetName(), "A First") << "not the library's first preset";
}

// A User folder that takes no change and a full disk: the bar says what did not happen and why.
TEST_F(PresetBarTest, FailedSaveDeleteAndRenameShowTheReason)
{
    const auto riff = writePreset("User", "Riff", R"({ "preampGain": 0.2 })");
    ASSERT_TRUE(presets.loadPreset("Riff", "User"));
    auto& nameButton = *dynamic_cast<juce::TextButton*>(bar().getChildComponent(0));
    {
        const ReadOnlyFolder locked(riff.getParentDirectory());
        if (! locked.holds())
            GTEST_SKIP() << "this system lets the folder change";

        bar().handleDelete();
        auto* dialog = waitForModal<juce::AlertWindow>();
        ASSERT_NE(dialog, nullptr);
        answer(*dialog, 1);
        EXPECT_EQ(label(), "NOT DELETED | Riff - Permission denied");
        EXPECT_EQ(nameButton.getTooltip(), "Could not delete 'Riff': " + riff.getFullPathName() + ": Permission denied");
        harness->waitUntilPainted();
        harness->snapshot("not_deleted_read_only");

        bar().handleRename();
        dialog = waitForModal<juce::AlertWindow>();
        ASSERT_NE(dialog, nullptr);
        dialog->getTextEditor("name")->setText("Solo");
        answer(*dialog, 1);
        EXPECT_EQ(label(), "NOT RENAMED | Riff - Permission denied");

        set("preampGain", 0.7f);
        ASSERT_TRUE(dirty());
        harness->click(button("SAVE"));
        EXPECT_EQ(label(), "NOT SAVED | Riff * - Permission denied");
    }
    EXPECT_TRUE(riff.existsAsFile());
    EXPECT_FALSE(presetFile("User", "Solo").exists());

    {
        const FullDisk full;
        harness->click(button("SAVE"));
    }
    EXPECT_EQ(label(), "NOT SAVED | Riff * - File too large");
    EXPECT_TRUE(nameButton.getTooltip().endsWith(": File too large")) << nameButton.getTooltip();
    harness->waitUntilPainted();
    harness->snapshot("not_saved_disk_full");
    EXPECT_NEAR(static_cast<double>(parse(riff)["preampGain"]), 0.2, 1.0e-6) << "the file on disk is as it was";
}

// A preset whose saved routing reaches no output loads as saved; the bar says why it is silent,
// in a few words and, in its tooltip (the status line), whole.
TEST_F(PresetBarTest, APresetWhoseRoutingReachesNoOutputIsNamedSilentWithTheReason)
{
    writePreset("User", "A Clean One", R"({ "preampGain": 0.2 })");
    writePreset("User", "Cut Lead", R"({ "preampGain": 0.7, "utility_nodes": [{"type":"mixer","id":"util_mixer_a","gain0":0}],
        "signal_graph": [["master_in",0,"util_mixer_a",0],["util_mixer_a",0,"master_out",0]] })");
    ASSERT_TRUE(presets.loadPreset("A Clean One", "User"));
    auto& nameButton = *dynamic_cast<juce::TextButton*>(bar().getChildComponent(0));

    harness->click(button("next"));
    EXPECT_EQ(presets.getCurrentPresetName(), "Cut Lead");
    EXPECT_EQ(label(), "SILENT | Cut Lead - mixer inputs at 0");
    EXPECT_EQ(nameButton.getTooltip(), "'Cut Lead' is loaded as saved and plays nothing, because every way from the input to "
                                       "the output runs through a mixer input at gain 0: util_mixer_a In 1.");
    const auto nodes = juce::JSON::parse(property("utility_nodes"));
    EXPECT_EQ(nodes[0]["id"].toString(), "util_mixer_a") << "the routing as saved";
    EXPECT_EQ(static_cast<double>(nodes[0]["gain0"]), 0.0);
    EXPECT_NEAR(value("preampGain"), 0.7f, 1.0e-4f);
    harness->waitUntilPainted();
    harness->snapshot("silent");

    harness->click(button("prev"));
    EXPECT_EQ(label(), "USER | A Clean One") << "a preset that plays is named as ever";
    EXPECT_TRUE(nameButton.getTooltip().isEmpty()) << "the silence of the one before is not said of it";
}

/** Every file of the library and its ratings, with its bytes. */
std::map<juce::String, juce::MemoryBlock> libraryBytes()
{
    std::map<juce::String, juce::MemoryBlock> bytes;
    const auto root = Kordo::AI::PresetManager::getPresetsFolder().getParentDirectory();
    for (const auto& file : root.findChildFiles(juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        file.loadFileAsData(bytes[file.getRelativePathFrom(root)]);
    return bytes;
}

// SAVE AS through the bar's dialog. A name its file name cannot hold ("Q1 Verse, clean") and the
// name its file takes ("Q1 Verse clean") are two presets, whichever is saved first: neither writes
// over the other. A name the category holds, as it stands or in other letters' case, is replaced
// only when the player says so: CANCEL leaves every file as it was, byte for byte, and REPLACE puts
// the rig into that preset's own file.
TEST_F(PresetBarTest, SaveAsNeverWritesOverAnotherPresetAndAsksBeforeReplacingOne)
{
    const auto saveAs = [this](const juce::String& name) {
        choose(bar().buildOptionsMenu(), "Save As...");
        auto* dialog = openAlert();
        ASSERT_NE(dialog, nullptr);
        typeIntoAlert(*dialog, *dialog->getTextEditor("name"), name);
        EXPECT_EQ(dialog->getTextEditorContents("name"), name);
        clickAlertButton(*dialog, "SAVE");
    };
    const auto userFiles = [this] {
        juce::StringArray names;
        for (const auto& file : presetsFolder().getChildFile("User").findChildFiles(juce::File::findFiles, false, "*.json"))
            names.add(file.getFileName());
        names.sort(false);
        return names.joinIntoString(" | ");
    };
    const auto listedUserPresets = [this] {
        juce::StringArray names;
        for (const auto& info : presets.refreshPresetList())
            if (info.category == "User")
                names.add(info.name);
        return names.joinIntoString(" | ");
    };

    const juce::StringArray orders[] { { "Q1 Verse, clean", "Q1 Verse clean" }, { "Q1 Verse clean", "Q1 Verse, clean" } };
    for (const auto& order : orders)
    {
        SCOPED_TRACE(order.joinIntoString(" then "));
        presetsFolder().getChildFile("User").deleteRecursively();
        std::map<juce::String, float> gainOf;
        float gain = 0.3f;
        for (const auto& name : order)
        {
            set("preampGain", gain);
            ASSERT_NO_FATAL_FAILURE(saveAs(name));
            EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr) << "no other preset has the name: nothing to ask";
            gainOf[name] = gain;
            gain += 0.3f;
        }
        EXPECT_EQ(userFiles(), "Q1 Verse clean (2).json | Q1 Verse clean.json");
        auto listed = juce::StringArray::fromTokens(listedUserPresets(), "|", {});
        listed.trim();
        listed.sort(false);
        EXPECT_EQ(listed.joinIntoString(" | "), "Q1 Verse clean | Q1 Verse, clean");
        for (const auto& [name, expected] : gainOf)
        {
            ASSERT_TRUE(presets.loadPreset(name, "User")) << name;
            EXPECT_NEAR(value("preampGain"), expected, 1.0e-4f) << name;
        }
    }

    const struct
    {
        const char* typed;
        const char* label; // the bar after the save: a name its file does not bear says the file
        float gain;        // each case its own (the parameter tree passes on only values it does not hold)
    } namesakes[] = { { "Riff", "USER | Riff", 0.77f }, { "riff", "SAVED | riff (file: Riff.json)", 0.81f } };
    for (const auto& c : namesakes)
    {
        SCOPED_TRACE(c.typed);
        presetsFolder().getChildFile("User").deleteRecursively();
        const auto riff = writePreset("User", "Riff", R"({ "preampGain": 0.2, "_metadata_author": "Me" })");
        writePreset("User", "Other", R"({ "preampGain": 0.4 })");
        ASSERT_TRUE(presets.setPresetRating("Riff", "User", 4));
        ASSERT_TRUE(presets.loadPreset("Other", "User"));
        set("preampGain", c.gain);
        ASSERT_TRUE(dirty());
        const auto before = libraryBytes();

        // Asked, naming the preset it would replace and where; CANCEL writes nothing.
        ASSERT_NO_FATAL_FAILURE(saveAs(c.typed));
        auto* question = openAlert();
        ASSERT_NE(question, nullptr) << "replacing 'Riff' must be asked";
        EXPECT_EQ(alertTexts(*question).joinIntoString(" / "),
                  "REPLACE PRESET / 'Riff' already exists in User. Replace it with the rig as it is now? / [REPLACE] / [CANCEL]");
        if (juce::String(c.typed) == "riff")
        {
            snapshotAlert(*harness, *question, "replace_question");
        }
        clickAlertButton(*question, "CANCEL");
        EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr);
        EXPECT_TRUE(libraryBytes() == before) << "every file as it was";
        EXPECT_EQ(presets.getCurrentPresetName(), "Other");
        EXPECT_TRUE(dirty()) << "the edits are still only on the rig";

        // REPLACE: the rig goes into Riff's own file, under the name typed; nothing else is written.
        ASSERT_NO_FATAL_FAILURE(saveAs(c.typed));
        question = openAlert();
        ASSERT_NE(question, nullptr);
        clickAlertButton(*question, "REPLACE");
        EXPECT_EQ(userFiles(), "Other.json | Riff.json");
        EXPECT_NEAR(static_cast<double>(parse(riff)["preampGain"]), c.gain, 1.0e-6);
        EXPECT_EQ(parse(riff)["_metadata_author"].toString(), "Me") << "what the player wrote about it stays";
        EXPECT_EQ(listedUserPresets(), juce::String("Other | ") + c.typed);
        EXPECT_EQ(presets.getCurrentPreset().file, riff);
        EXPECT_TRUE(label().startsWith(c.label)) << label();
        EXPECT_FALSE(dirty());
    }
}

// A name longer than the bar reads on one line, cut with an ellipsis, never wrapped onto a second.
TEST_F(PresetBarTest, ALongNameStaysOnOneLine)
{
    const juce::String longName = "Cathedral Shimmer Pad With A Very Long Name That Goes On And On Into The Night";
    writePreset("User", longName, R"({ "preampGain": 0.3 })");
    ASSERT_TRUE(presets.loadPreset(longName, "User"));
    ASSERT_EQ(label(), "USER | " + longName);
    harness->waitUntilPainted();
    harness->snapshot();

    // Rows of the name button that hold the text's light pixels form one band.
    const auto area = harness->boundsInWindow(*bar().getChildComponent(0)).reduced(6, 3);
    int bands = 0, textRows = 0;
    bool inText = false;
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        const bool text = harness->countPixels({ area.getX(), y, area.getWidth(), 1 }, [](juce::Colour c) { return c.getBrightness() > 0.6f; }) > 0;
        bands += text && ! inText ? 1 : 0;
        textRows += text ? 1 : 0;
        inText = text;
    }
    EXPECT_EQ(bands, 1);
    EXPECT_GE(textRows, 6) << "legible, not squeezed to nothing";
}

/** What the name button draws: its text as cut to fit, in its font and room. */
Kordo::UI::DrawnText drawnLabel(juce::Component& nameButton)
{
    const auto texts = dynamic_cast<Kordo::UI::DrawsTexts&>(nameButton).getDrawnTexts();
    return texts.empty() ? Kordo::UI::DrawnText {} : texts.front();
}

// A name of 103 characters with unsaved edits: the name gives up its end to an ellipsis, never the
// unsaved mark, on the bar's face, in the notice of a save that failed, and after it; what is drawn
// fits the button.
TEST_F(PresetBarTest, TheUnsavedMarkShowsWholeOnALongName)
{
    const juce::String longName = "Cathedral Shimmer Pad With A Very Long Name That Goes On And On Into The Night Past Every Edge Of A Bar";
    ASSERT_EQ(longName.length(), 103);
    writePreset("User", longName, R"({ "preampGain": 0.3 })");
    ASSERT_TRUE(presets.loadPreset(longName, "User"));
    set("preampGain", 0.8f);
    ASSERT_TRUE(dirty());
    auto& nameButton = *bar().getChildComponent(0);
    const auto expectWholeMark = [&](const juce::String& start, const juce::String& end) {
        const auto drawn = drawnLabel(nameButton);
        EXPECT_TRUE(drawn.text.startsWith(start)) << drawn.text;
        EXPECT_TRUE(drawn.text.endsWith(end)) << drawn.text;
        EXPECT_TRUE(drawn.text.contains(juce::CharPointer_UTF8("\xe2\x80\xa6 *"))) << "the name is cut before its mark: " << drawn.text;
        EXPECT_LE(drawn.font.getStringWidthFloat(drawn.text), static_cast<float>(drawn.area.getWidth())) << drawn.text;
        EXPECT_TRUE(nameButton.getLocalBounds().contains(drawn.area));
    };
    ASSERT_EQ(label(), "USER | " + longName + " *");
    expectWholeMark("USER | Cathedral", " *");
    harness->waitUntilPainted();
    harness->snapshot("long_name_unsaved");

    // The disk refuses the save: the notice keeps the mark and says why; the mark stays after it.
    const auto userFolder = presetsFolder().getChildFile("User");
    {
        const FullDisk full;
        harness->click(button("SAVE"));
    }
    ASSERT_TRUE(label().startsWith("NOT SAVED | ")) << label();
    expectWholeMark("NOT SAVED | Cathedral", " * - File too large");
    harness->waitUntilPainted();
    harness->snapshot("long_name_not_saved");
    ASSERT_TRUE(WindowHarness::pumpUntil([this] { return ! label().startsWith("NOT SAVED"); }));
    expectWholeMark("USER | Cathedral", " *");
    EXPECT_TRUE(userFolder.getChildFile(longName + ".json").existsAsFile());
}

// A preset whose routing plays nothing is named SILENT with its cause for as long as it is the
// current preset and silent: after the moment a notice would have ended, with its edits unsaved,
// and no longer once a cable is patched so that it plays.
TEST_F(PresetBarTest, ASilentPresetStaysMarkedWhileItIsCurrentAndSilent)
{
    writePreset("User", "Cut Lead", R"({ "preampGain": 0.7, "utility_nodes": [{"type":"mixer","id":"util_mixer_a","gain0":0}],
        "signal_graph": [["master_in",0,"util_mixer_a",0],["util_mixer_a",0,"master_out",0]] })");
    ASSERT_TRUE(presets.loadPreset("Cut Lead", "User"));
    auto& nameButton = *dynamic_cast<juce::TextButton*>(bar().getChildComponent(0));
    const juce::String silent = "SILENT | Cut Lead - mixer inputs at 0";
    ASSERT_EQ(label(), silent);
    // A notice gives way after four seconds; the silence does not.
    EXPECT_FALSE(WindowHarness::pumpUntil([&] { return label() != silent; }, 5500)) << label();
    EXPECT_TRUE(nameButton.getTooltip().startsWith("'Cut Lead' is loaded as saved and plays nothing, because"));
    harness->waitUntilPainted();
    harness->snapshot("still_silent");

    set("preampGain", 0.2f);
    ASSERT_TRUE(dirty());
    EXPECT_EQ(label(), "SILENT | Cut Lead * - mixer inputs at 0");
    // The mixer's input turned up on the routing page: it plays, and the bar says nothing of silence.
    processor->apvts.state.setProperty("utility_nodes", R"([{"type":"mixer","id":"util_mixer_a","gain0":1}])", nullptr);
    EXPECT_EQ(label(), "USER | Cut Lead *");
    EXPECT_TRUE(nameButton.getTooltip().isEmpty());
}

// The unsaved-changes prompt's SAVE of a rig that was no stored preset names the preset it made and
// where, once the step it guarded has loaded the next one.
TEST_F(PresetBarTest, ThePromptsSaveOfANewRigSaysWhereItWent)
{
    writePreset("User", "A", R"({ "preampGain": 0.2 })");
    writePreset("User", "User Preset", R"({ "preampGain": 0.3 })");
    // The library as next steps through it: these presets alone, without the browser's sample pack.
    ASSERT_TRUE(Kordo::AI::PresetManager::getExpansionsFolder().getChildFile("Sample_Creator_Pack").deleteRecursively());
    presets.setNavigationList({});
    set("preampGain", 0.8f);
    ASSERT_TRUE(dirty());
    ASSERT_EQ(label(), "Current Rig *");

    ASSERT_NO_FATAL_FAILURE(clickAndAnswerPrompt("next", "SAVE"));
    const auto saved = presetFile("User", "User Preset 2");
    ASSERT_TRUE(saved.existsAsFile()) << "an earlier User Preset is the player's";
    EXPECT_NEAR(static_cast<double>(parse(saved)["preampGain"]), 0.8, 1.0e-4);
    EXPECT_EQ(label(), "USER | A - SAVED AS USER | User Preset 2");
    EXPECT_EQ(dynamic_cast<juce::TextButton*>(bar().getChildComponent(0))->getTooltip(),
              "Your changes were saved as the new preset 'User Preset 2' in User: " + saved.getFullPathName());
    harness->waitUntilPainted();
    harness->snapshot("prompt_saved_as_new");
}

// Next steps past presets that cannot be loaded to the first that can, and says which it skipped
// and why: the first on the face, each with its whole reason on hover.
TEST_F(PresetBarTest, TheArrowsSayWhichPresetTheySkippedAndWhy)
{
    writePreset("User", "A", R"({ "preampGain": 0.2 })");
    const auto damaged = writePreset("User", "B", "{ \"preampGain\": ");
    writePreset("User", "C", "[]");
    writePreset("User", "D", R"({ "preampGain": 0.4 })");
    ASSERT_TRUE(Kordo::AI::PresetManager::getExpansionsFolder().getChildFile("Sample_Creator_Pack").deleteRecursively());
    presets.setNavigationList(presets.refreshPresetList());
    ASSERT_TRUE(presets.loadPreset("A", "User"));

    harness->click(button("next"));
    EXPECT_EQ(label(), "USER | D - SKIPPED | B and 1 more - Not readable");
    const auto tooltip = dynamic_cast<juce::TextButton*>(bar().getChildComponent(0))->getTooltip();
    EXPECT_TRUE(tooltip.startsWith("Stepped past what could not be loaded: 'B' (Not a JSON object (damaged, or not a preset file): "
                                   + damaged.getFullPathName() + "); 'C' (Not a JSON object"))
        << tooltip;
    harness->waitUntilPainted();
    harness->snapshot("skipped");
    harness->click(button("next"));
    EXPECT_EQ(label(), "USER | A") << "a step that skipped nothing says nothing of it";
}

TEST_F(PresetBarTest, AReopenedEditorFollowsTheManagerAndOpenDialogsCloseWithTheOldOne)
{
    writePreset("User", "A", R"({ "preampGain": 0.2 })");
    set("preampGain", 0.9f);
    ASSERT_TRUE(dirty());
    harness->click(button("next"));
    ASSERT_NE(waitForModal<VarnAmp::UnsavedChangesModal>(), nullptr);
    bar().handleSaveAs();
    ASSERT_NE(waitForModal<juce::AlertWindow>(), nullptr);
    closeEditor();
    EXPECT_TRUE(waitUntilMenusClosed()) << "no dialog outlives its editor";
    EXPECT_TRUE(presets.getCurrentPresetName().isEmpty()) << "no answer reached the closed bar";
    EXPECT_TRUE(dirty());

    takeFadeRequest();
    openEditor();
    ASSERT_TRUE(presets.loadPreset("A", "User"));
    EXPECT_TRUE(takeFadeRequest());
    EXPECT_EQ(label(), "USER | A");
}

// The bar hears of every change to the library; one that leaves its text draws nothing (a repaint
// of the name alone may differ from a whole window's paint in the last bit of its rounded edges).
TEST_F(PresetBarTest, AChangeElsewhereInTheLibraryDrawsNothingOfTheBar)
{
    loadDefaultClean();
    writePreset("User", "Other Tone", R"({ "preampGain": 0.5 })");
    harness->waitUntilPainted();
    const juce::String shown = "CLEAN | Default Clean";
    ASSERT_EQ(label(), shown);
    RepaintCounter repaints(*bar().getChildComponent(0));

    ASSERT_TRUE(presets.setPresetRating("Other Tone", "User", 4));
    ASSERT_TRUE(presets.duplicatePreset("Other Tone", "User"));
    ASSERT_TRUE(presets.setPresetFavorite("Other Tone", "User", true));
    harness->waitUntilPainted();
    EXPECT_EQ(label(), shown);
    EXPECT_EQ(repaints.count(), 0) << "the name was drawn again with its text unchanged";

    // A change of its text is drawn.
    set("preampGain", 0.7f);
    ASSERT_TRUE(dirty());
    EXPECT_EQ(label(), shown + " *");
    EXPECT_GT(repaints.count(), 0);
}
} // namespace
} // namespace varn::test
