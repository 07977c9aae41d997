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

} // namespace varn::test
