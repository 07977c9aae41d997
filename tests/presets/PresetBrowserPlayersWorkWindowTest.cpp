// The player's own work in the browser: a preset saved in a category they typed is theirs there.
#include "AlertDialogInput.h"
#include "PresetBrowserTestRig.h"

namespace varn::test
{
namespace
{
using Kordo::UI::ExpansionsListPane;
} // namespace

class PresetBrowserPlayersWork : public PresetBrowserFreshLibrary
{
protected:
    int sidebarCount(const juce::String& label)
    {
        for (const auto& row : part<ExpansionsListPane>().getRows())
            if (row.label == label)
                return row.count;
        return -1;
    }

    juce::ComboBox& comboStarting(const juce::String& firstItem)
    {
        return *findChild<juce::ComboBox>(browser(), [&](juce::ComboBox& box) { return box.getItemText(0) == firstItem; });
    }
    juce::ComboBox& categoryBox() { return comboStarting("Clean"); }
    juce::ComboBox& packBox() { return comboStarting("None (Core/User)"); }

    /** Star k of the inspector. */
    juce::Component& star(int k)
    {
        auto& first = *findChild<juce::TextButton>(browser(), [](juce::TextButton& b) {
            return b.getButtonText() == "*" || b.getButtonText() == "-";
        });
        return *browser().getChildComponent(browser().getIndexOfChildComponent(&first) + k - 1);
    }

    /** How many stars the inspector shows lit. */
    int starsShown()
    {
        int lit = 0;
        for (int k = 1; k <= 5; ++k)
            lit += dynamic_cast<juce::TextButton&>(star(k)).getButtonText() == "*" ? 1 : 0;
        return lit;
    }
};

// Saved through the bar's Save As under a category the player typed, the preset is theirs: counted
// and listed under User Presets and not under Factory Presets, editable, rated and deleted; the
// inspector's category box shows its own category, and the active rig's when the rig is inspected.
TEST_F(PresetBrowserPlayersWork, APresetSavedInATypedCategoryIsThePlayers)
{
    setParameterValue(processor(), "preampGain", 0.66f);
    rig->child<Kordo::UI::PresetBar>().handleSaveAs();
    auto* dialog = openAlert();
    ASSERT_NE(dialog, nullptr);
    typeIntoAlert(*dialog, *dialog->getTextEditor("name"), "My Clean Tone");
    typeIntoAlert(*dialog, *dialog->getComboBoxComponent("category"), "Gigs");
    EXPECT_EQ(dialog->getComboBoxComponent("category")->getText(), "Gigs");
    clickAlertButton(*dialog, "SAVE");
    const auto saved = presetsFolder().getChildFile("Gigs").getChildFile("My Clean Tone.json");
    ASSERT_TRUE(saved.existsAsFile());

    openBrowser(false);
    EXPECT_EQ(sidebarCount("User Presets"), 1);
    clickPaneRow(part<ExpansionsListPane>(), "Factory Presets");
    EXPECT_FALSE(resultNames().contains("My Clean Tone"));
    EXPECT_EQ(sidebarCount("Factory Presets"), resultNames().size());
    clickPaneRow(part<ExpansionsListPane>(), "User Presets");
    ASSERT_EQ(resultNames().joinIntoString(", "), "My Clean Tone");

    clickResultRow(0);
    EXPECT_EQ(inspector(), "Rig Inspector & Visual Topology Snapshot  *  INSPECTING: My Clean Tone (Gigs)");
    EXPECT_TRUE(button("SAVE METADATA").isEnabled()) << "not FACTORY READ-ONLY";
    EXPECT_TRUE(button("DELETE").isEnabled());
    EXPECT_FALSE(metadataEditor("Author Name").isReadOnly());
    EXPECT_EQ(metadataEditor("Author Name").getText(), "User Rig");
    EXPECT_EQ(categoryBox().getText(), "Gigs") << "its own category, though the box offers no such item";
    harness->click(star(3));
    EXPECT_EQ(starsShown(), 3);
    EXPECT_EQ(browser().getResultList().getFirst().rating, 3);
    harness->waitUntilPainted();
    harness->snapshot("typed_category_inspected");

    // A factory preset plays and the User list is chosen, which does not hold it: the inspector
    // shows the active rig, in its own category and pack.
    ASSERT_TRUE(presets().loadPreset("Default Heavy", "Heavy"));
    harness->click(button("RELOAD"));
    EXPECT_EQ(inspector(), "Rig Inspector & Visual Topology Snapshot  *  ACTIVE RIG: Default Heavy (Heavy)");
    EXPECT_EQ(categoryBox().getText(), "Heavy");
    EXPECT_EQ(packBox().getText(), "None (Core/User)");
    harness->waitUntilPainted();
    harness->snapshot("active_factory_rig_category");

    clickResultRow(0);
    harness->click(button("DELETE"));
    auto* question = openAlert();
    ASSERT_NE(question, nullptr);
    clickAlertButton(*question, "DELETE");
    EXPECT_FALSE(saved.exists());
    EXPECT_EQ(sidebarCount("User Presets"), 0);
}
} // namespace varn::test
