// Whose a preset is, where the player sees it: a preset the player saved under a factory preset's
// name is theirs in the browser (counted once, editable, deleted, with their author) while the
// factory file of that name keeps its protection; a pack's preset reads as the pack's, not the
// factory's; and a pack imported again from a file of another name stays one pack, while another
// pack of its name is refused with the reason on the status line.
#include "AlertDialogInput.h"
#include "PresetBrowserTestRig.h"

namespace varn::test
{
namespace
{
using Kordo::UI::ExpansionsListPane;
} // namespace

class PresetBrowserOwnership : public PresetBrowserFreshLibrary
{
protected:
    int sidebarCount(const juce::String& label)
    {
        for (const auto& row : part<ExpansionsListPane>().getRows())
            if (row.label == label)
                return row.count;
        ADD_FAILURE() << "no sidebar row " << label;
        return -1;
    }

    int sidebarRowsNamed(const juce::String& label)
    {
        int rows = 0;
        for (const auto& row : part<ExpansionsListPane>().getRows())
            rows += row.label == label ? 1 : 0;
        return rows;
    }

    int packPresetsCounted()
    {
        int counted = 0;
        for (const auto& row : part<ExpansionsListPane>().getRows())
            counted += row.isExpansion ? row.count : 0;
        return counted;
    }

    /** The rig saved through the preset bar's SAVE AS, name and category typed as a player does. */
    void saveAs(const juce::String& name, const juce::String& category)
    {
        rig->child<Kordo::UI::PresetBar>().handleSaveAs();
        auto* dialog = openAlert();
        ASSERT_NE(dialog, nullptr);
        typeIntoAlert(*dialog, *dialog->getTextEditor("name"), name);
        typeIntoAlert(*dialog, *dialog->getComboBoxComponent("category"), category);
        clickAlertButton(*dialog, "SAVE");
        ASSERT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr) << "SAVE AS asked something";
    }

    juce::String authorShown() { return metadataEditor("Author Name").getText(); }

    Kordo::UI::StatusLine& statusLine() { return *findChild<Kordo::UI::StatusLine>(browser()); }
};

TEST_F(PresetBrowserOwnership, APlayersPresetUnderAFactoryNameIsTheirsAndCountedOnce)
{
    setParameterValue(processor(), "preampGain", 0.61f);
    saveAs("Stargaze", "User");
    saveAs("Brown Sound", "Gigs");
    const auto stargaze = presetsFolder().getChildFile("User/Stargaze.json");
    const auto factoryStargaze = presetsFolder().getChildFile("Ambient/Stargaze.json");
    ASSERT_TRUE(stargaze.existsAsFile() && presetsFolder().getChildFile("Gigs/Brown Sound.json").existsAsFile());
    const auto factoryBytes = factoryStargaze.loadFileAsString();

    openBrowser(false);
    EXPECT_EQ(sidebarCount("User Presets"), 2);
    EXPECT_EQ(sidebarCount("Factory Presets") + sidebarCount("User Presets") + packPresetsCounted(), sidebarCount("All Presets"))
        << "each preset counted once";
    clickPaneRow(part<ExpansionsListPane>(), "User Presets");
    ASSERT_EQ(resultNames().joinIntoString(", "), "Brown Sound, Stargaze");
    for (int row = 0; row < 2; ++row)
    {
        clickResultRow(row);
        SCOPED_TRACE(inspector());
        EXPECT_TRUE(button("SAVE METADATA").isEnabled()) << "not FACTORY READ-ONLY";
        EXPECT_TRUE(button("DELETE").isEnabled());
        EXPECT_FALSE(metadataEditor("Author Name").isReadOnly());
        EXPECT_EQ(authorShown(), "User Rig");
    }
    clickPaneRow(part<ExpansionsListPane>(), "Factory Presets");
    juce::StringArray factoryNamesakes;
    for (const auto& preset : browser().getResultList())
        if (preset.name == "Stargaze" || preset.name == "Brown Sound")
            factoryNamesakes.add(preset.category + "/" + preset.name);
    EXPECT_EQ(factoryNamesakes.joinIntoString(", "), "Ambient/Stargaze, Crunch/Brown Sound") << "the factory's alone";
    EXPECT_EQ(resultNames().size(), sidebarCount("Factory Presets"));

    clickPaneRow(part<ExpansionsListPane>(), "User Presets");
    clickResultRow(rowOf("Stargaze"));
    harness->waitUntilPainted();
    harness->snapshot("players_factory_name_inspected");
    harness->click(button("DELETE"));
    auto* question = openAlert();
    ASSERT_NE(question, nullptr);
    clickAlertButton(*question, "DELETE");
    EXPECT_FALSE(stargaze.exists());
    EXPECT_EQ(sidebarCount("User Presets"), 1);
    EXPECT_EQ(factoryStargaze.loadFileAsString(), factoryBytes) << "the factory file of that name stays";

    // The factory preset of that name reads as the factory's and stays protected.
    clickPaneRow(part<ExpansionsListPane>(), "Factory Presets");
    ASSERT_TRUE(search("Stargaze", "Stargaze"));
    clickResultRow(0);
    EXPECT_EQ(inspector(), "Rig Inspector & Visual Topology Snapshot  *  INSPECTING: Stargaze (Ambient)");
    EXPECT_FALSE(button("FACTORY READ-ONLY").isEnabled());
    EXPECT_FALSE(button("DELETE").isEnabled());
    EXPECT_EQ(authorShown(), "Varn Amp Architect");

    // A pack's preset is read-only as the pack's, not as a factory preset.
    ASSERT_TRUE(search("", [this] { return resultNames().size() == sidebarCount("Factory Presets"); }));
    clickPaneRow(part<ExpansionsListPane>(), "Sample Creator Pack");
    ASSERT_EQ(resultNames().joinIntoString(", "), "Sample_Chug_Titan");
    clickResultRow(0);
    EXPECT_EQ(findButton("FACTORY READ-ONLY"), nullptr);
    EXPECT_FALSE(button("PACK READ-ONLY").isEnabled());
    harness->waitUntilPainted();
    harness->snapshot("pack_preset_read_only");
}

TEST_F(PresetBrowserOwnership, APackImportedFromAnotherFileNameStaysOnePack)
{
    const Entries tonePack { { "expansion.json", manifest("EXP_TONE_PACK", "Tone Pack") },
                             { "Presets/Heavy/Chug.json", R"({ "preampGain": 0.9 })" },
                             { "Presets/Clean/Glass.json", R"({ "preampGain": 0.2 })" } };
    openBrowser(false);
    for (const auto* fileName : { "TonePack.varnpack", "TonePack_v2.varnpack" })
    {
        SCOPED_TRACE(fileName);
        browser().importPackFile(writeArchive(fileName, tonePack));
        EXPECT_EQ(status(), "Successfully imported Expansion Pack: Tone Pack");
        EXPECT_EQ(sidebarRowsNamed("Tone Pack"), 1);
        EXPECT_EQ(sidebarCount("Tone Pack"), 2);
    }
    clickPaneRow(part<ExpansionsListPane>(), "Tone Pack");
    EXPECT_EQ(resultNames().joinIntoString(", "), "Glass, Chug");

    // Another pack that carries the name is refused, and the status line says why.
    browser().importPackFile(writeArchive("Tone Pack.varnpack", { { "expansion.json", manifest("EXP_OTHER_TONES", "Tone Pack") },
                                                                  { "Presets/Lead/Solo.json", R"({ "preampGain": 0.7 })" } }));
    EXPECT_EQ(status(), "Import failed: Tone Pack.varnpack is another pack than the installed 'Tone Pack' (id EXP_OTHER_TONES, "
                        "not EXP_TONE_PACK): remove that one first. Nothing was installed.");
    EXPECT_EQ(statusLine().shownText(), status()) << "said whole";
    EXPECT_EQ(sidebarCount("Tone Pack"), 2);
    EXPECT_EQ(resultNames().joinIntoString(", "), "Glass, Chug");
    harness->waitUntilPainted();
    harness->snapshot("another_pack_of_that_name_refused");
}
} // namespace varn::test
