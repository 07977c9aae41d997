// As a player meets them in the standalone editor: a category typed in another case and with blanks
// around it is the one that exists (SAVE AS asks before replacing its namesake, and the browser
// lists one category and one row), and the playing preset renamed, moved or packed in the
// inspector stays the bar's and SAVE's.
#include "AlertDialogInput.h"
#include "PresetBrowserTestRig.h"

#include "presets/PresetBar.h"

namespace varn::test
{
namespace
{
using Kordo::UI::CategoriesListPane;

/** The folders directly in the presets folder whose names are that text ignoring case. */
juce::StringArray foldersNamed(const juce::String& name)
{
    juce::StringArray names;
    for (const auto& folder : Kordo::AI::PresetManager::getPresetsFolder().findChildFiles(juce::File::findDirectories, false))
        if (folder.getFileName().equalsIgnoreCase(name))
            names.add(folder.getFileName());
    return names;
}
} // namespace

class PresetNamesWindow : public PresetBrowserFreshLibrary
{
protected:
    Kordo::UI::PresetBar& bar() { return rig->child<Kordo::UI::PresetBar>(); }
    juce::String label() { return dynamic_cast<juce::TextButton*>(bar().getChildComponent(0))->getButtonText(); }

    /** SAVE AS from the bar's options, typed as a player types; returns the question it asks, or
        null when it saved at once. */
    juce::AlertWindow* saveAs(const juce::String& name, const juce::String& category)
    {
        bar().handleSaveAs();
        auto* dialog = openAlert();
        if (dialog == nullptr)
        {
            ADD_FAILURE() << "no SAVE AS dialog";
            return nullptr;
        }
        typeIntoAlert(*dialog, *dialog->getTextEditor("name"), name);
        typeIntoAlert(*dialog, *dialog->getComboBoxComponent("category"), category);
        clickAlertButton(*dialog, "SAVE");
        WindowHarness::pump(50);
        return dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
    }

    /** The category pane's rows whose labels are that text ignoring case, with their counts. */
    juce::StringArray categoryRowsNamed(const juce::String& name)
    {
        juce::StringArray rows;
        for (const auto& row : part<CategoriesListPane>().getRows())
            if (row.label.equalsIgnoreCase(name))
                rows.add(row.label + " " + juce::String(row.count));
        return rows;
    }

    /** Selects all of a field's text and types over it, as a player does. */
    void typeOver(juce::TextEditor& editor, const juce::String& text)
    {
        harness->click(editor);
        harness->pressKey(juce::KeyPress('a', juce::ModifierKeys::commandModifier, 0));
        for (auto c : text)
            harness->pressKey(juce::KeyPress(0, juce::ModifierKeys(), c));
    }

    juce::ComboBox& comboStarting(const juce::String& firstItem)
    {
        return *findChild<juce::ComboBox>(browser(), [&](juce::ComboBox& box) { return box.getItemText(0) == firstItem; });
    }
};

// SAVE AS into " clean " and then into "CLEAN" with the name followed by a blank: one folder
// ("Clean", the factory's), one file, the question asked the second time, and the browser lists
// one "Clean" row and the preset once.
TEST_F(PresetNamesWindow, ASaveAsIntoACategoryInAnotherCaseAsksAndKeepsOneFolderAndOneRow)
{
    const auto file = presetsFolder().getChildFile("Clean").getChildFile("Lower Case Cat.json");
    setParameterValue(processor(), "preampGain", 0.31f);
    EXPECT_EQ(saveAs("Lower Case Cat", " clean "), nullptr) << "nothing of that name to replace yet";
    ASSERT_TRUE(file.existsAsFile());
    EXPECT_EQ(foldersNamed("clean").joinIntoString(", "), "Clean");
    EXPECT_EQ(label(), "CLEAN | Lower Case Cat");

    setParameterValue(processor(), "preampGain", 0.62f);
    auto* question = saveAs("Lower Case Cat ", "CLEAN");
    ASSERT_NE(question, nullptr) << "a namesake is replaced only when the player says so";
    EXPECT_EQ(alertTexts(*question).joinIntoString(" / "),
              "REPLACE PRESET / 'Lower Case Cat' already exists in Clean. Replace it with the rig as it is now? / [REPLACE] / [CANCEL]");
    harness->waitUntilPainted();
    snapshotAlert(*harness, *question, "replace_in_clean");
    clickAlertButton(*question, "REPLACE");
    EXPECT_NEAR(static_cast<double>(juce::JSON::parse(file)["preampGain"]), 0.62, 1.0e-4);
    EXPECT_EQ(foldersNamed("clean").joinIntoString(", "), "Clean");
    EXPECT_EQ(file.getParentDirectory().findChildFiles(juce::File::findFiles, false, "Lower*").size(), 1);

    openBrowser(false);
    EXPECT_EQ(categoryRowsNamed("clean").size(), 1) << categoryRowsNamed("clean").joinIntoString(", ");
    ASSERT_TRUE(search("Lower Case", "Lower Case Cat")) << resultNames().joinIntoString(", ");
    harness->waitUntilPainted();
    harness->snapshot("one_clean_row");
}

// The playing preset renamed in the inspector, then given another category, then moved into a
// pack, each with SAVE METADATA while its edits are unsaved: the bar names it where it is with its
// mark, and SAVE writes the edits into that very file (a pack's preset into a copy in User, as
// every save of a pack's preset does), never into a file under its old name.
TEST_F(PresetNamesWindow, ThePlayingPresetFollowsItsFileThroughTheInspector)
{
    writePreset("User", "Q2 Verse clean", R"({ "preampGain": 0.2 })");
    const auto pack = Kordo::AI::PresetManager::getExpansionsFolder().getChildFile("Gig Set");
    pack.getChildFile("Presets").createDirectory();
    pack.getChildFile("expansion.json").replaceWithText(manifest("EXP_GIG_SET", "Gig Set"));
    ASSERT_TRUE(presets().loadPreset("Q2 Verse clean", "User"));

    const struct
    {
        const char* what;
        const char* label;   // the bar after SAVE METADATA, edits unsaved
        const char* savedTo; // where SAVE puts them
    } steps[] = {
        { "renamed", "USER | Q2 Verse final *", "User/Q2 Verse final.json" },
        { "into Crunch", "CRUNCH | Q2 Verse final *", "Crunch/Q2 Verse final.json" },
        { "into a pack", "CRUNCH | Q2 Verse final *", "User/Q2 Verse final_Copy.json" },
    };
    float gain = 0.3f;
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        gain += 0.1f;
        setParameterValue(processor(), "preampGain", gain);
        openBrowser(false);
        ASSERT_TRUE(search("Q2 Verse", [this] { return resultNames().size() == 1; })) << resultNames().joinIntoString(", ");
        clickResultRow(0);
        if (juce::String(step.what) == "renamed")
            typeOver(metadataEditor("Preset Name"), "Q2 Verse final");
        else if (juce::String(step.what) == "into Crunch")
            comboStarting("Clean").setText("Crunch", juce::sendNotificationSync);
        else
            comboStarting("None (Core/User)").setText("Gig Set", juce::sendNotificationSync);
        harness->click(button("SAVE METADATA"));
        EXPECT_TRUE(status().startsWith("Saved metadata for preset: Q2 Verse final")) << status();
        EXPECT_EQ(label(), step.label);
        harness->click(button("CLOSE"));
        harness->waitUntilPainted();
        harness->snapshot(juce::String(step.what).replaceCharacter(' ', '_'));

        harness->click(*findChildWithText(bar(), "SAVE"));
        const auto saved = presetsFolder().getChildFile(step.savedTo);
        ASSERT_TRUE(saved.existsAsFile());
        EXPECT_NEAR(static_cast<double>(juce::JSON::parse(saved)["preampGain"]), gain, 1.0e-4);
        EXPECT_FALSE(presetsFolder().getChildFile("User/Q2 Verse clean.json").exists()) << "no file under the old name";
        EXPECT_EQ(presets().getCurrentPreset().file, saved);
        EXPECT_FALSE(presets().hasUnsavedChanges());
        if (juce::String(step.what) == "into a pack")
            break;
        // The preset the next step edits: the one SAVE wrote.
        const auto files = presetsFolder().findChildFiles(juce::File::findFiles, true, "Q2 Verse*.json");
        EXPECT_EQ(files.size(), 1) << "one file of it in the library";
    }
}
} // namespace varn::test
