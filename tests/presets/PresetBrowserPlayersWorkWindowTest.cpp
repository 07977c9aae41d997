// The player's own work in the browser: a preset saved in a category they typed is theirs there; a
// pack they changed is replaced only when they say so; a rating the disk refuses is not shown as
// stored; why a full disk refused shows whole; and the links an archive held are counted.
#include "AlertDialogInput.h"
#include "DiskRefusalKit.h"
#include "PresetBrowserTestRig.h"
#include "RawZipKit.h"
#include "support/TextReadability.h"

#include <map>

namespace varn::test
{
namespace
{
using Kordo::UI::ExpansionsListPane;

std::map<juce::String, juce::MemoryBlock> filesWithBytes(const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> contents;
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        file.loadFileAsData(contents[file.getRelativePathFrom(folder)]);
    return contents;
}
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

    Kordo::UI::StatusLine& statusLine() { return *findChild<Kordo::UI::StatusLine>(browser()); }

    /** The rating and favourite a restart of the library reads for a preset of "User". */
    juce::String storedFor(const juce::String& name)
    {
        Kordo::AI::PresetManager restarted(processor().apvts, KordoAudioProcessor::presetExcludedParameterIds());
        const auto info = restarted.buildPresetInfo(name, "User");
        return juce::String(info.rating) + (info.isFavorite ? " fav" : "");
    }

    static juce::File rawArchive(const juce::String& fileName, const std::vector<RawEntry>& entries)
    {
        const auto file = incoming().getChildFile(fileName);
        file.getParentDirectory().createDirectory();
        const auto bytes = rawZip(entries);
        file.replaceWithData(bytes.getData(), bytes.getSize());
        return file;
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

// IMPORT of a pack the player changed since it was installed (a preset renamed, one added) asks,
// naming the pack and how many of the player's files it would drop. CANCEL leaves the pack as it
// was, byte for byte, and says so; REPLACE installs the archive as it is. Packs dropped together are
// imported in turn: the second waits for the answer about the first.
TEST_F(PresetBrowserPlayersWork, AReimportOverThePlayersChangesAsksFirstAndCancelKeepsThePack)
{
    const Entries entries { { "expansion.json", manifest("EXP_FRIENDS", "Friends") },
                            { "Presets/Heavy/Riff.json", R"({ "preampGain": 0.5 })" },
                            { "Presets/Heavy/Chug.json", R"({ "preampGain": 0.6 })" } };
    const auto archive = writeArchive("Friends.varnpack", entries);
    openBrowser(false);
    browser().importPackFile(archive);
    EXPECT_EQ(status(), "Successfully imported Expansion Pack: Friends");

    const auto pack = Kordo::AI::PresetManager::getExpansionsFolder().getChildFile("Friends");
    ASSERT_TRUE(presets().renamePreset({ "Riff", "Heavy", "Friends" }, "Riff Mine")) << presets().getLastError();
    pack.getChildFile("Presets/Heavy/Mine.json").replaceWithText(R"({ "preampGain": 0.1 })");
    const auto before = filesWithBytes(pack);
    const auto other = writeArchive("Others.varnpack", { { "Presets/Lead/Solo.json", "{}" } });

    browser().filesDropped({ archive.getFullPathName(), other.getFullPathName() }, 10, 10);
    auto* question = openAlert();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(alertTexts(*question).joinIntoString(" / "),
              "REPLACE PACK / 'Friends' holds 2 files you changed or added since it was installed. Importing Friends.varnpack "
              "replaces the pack with the archive's presets and drops them. Replace it? / [REPLACE] / [CANCEL]");
    EXPECT_FALSE(Kordo::AI::PresetManager::getExpansionsFolder().getChildFile("Others").exists()) << "the second waits";
    snapshotAlert(*harness, *question, "replace_pack_question");
    clickAlertButton(*question, "CANCEL");
    EXPECT_TRUE(filesWithBytes(pack) == before) << "the pack as the player left it";
    EXPECT_TRUE(Kordo::AI::PresetManager::getExpansionsFolder().getChildFile("Others").isDirectory()) << "then the second";
    EXPECT_EQ(status(), "Successfully imported Expansion Pack: Others");

    browser().importPackFile(archive);
    question = openAlert();
    ASSERT_NE(question, nullptr);
    clickAlertButton(*question, "CANCEL");
    EXPECT_EQ(status(), "Import cancelled: 'Friends' stays as you left it.");
    harness->waitUntilPainted();
    harness->snapshot("reimport_cancelled");

    browser().importPackFile(archive);
    question = openAlert();
    ASSERT_NE(question, nullptr);
    clickAlertButton(*question, "REPLACE");
    EXPECT_EQ(status(), "Successfully imported Expansion Pack: Friends");
    clickPaneRow(part<ExpansionsListPane>(), "Friends");
    EXPECT_EQ(resultNames().joinIntoString(", "), "Chug, Riff") << "the archive's presets alone";
}

// An archive's links are never made, and the player hears how many were left out.
TEST_F(PresetBrowserPlayersWork, TheLinksAnArchiveHeldAreCounted)
{
    const auto archive = rawArchive("Linked.varnpack", { { "Presets/Heavy/Real.json", bytesOf(R"({ "preampGain": 0.5 })") },
                                                         { "Presets/Heavy/away.json", bytesOf("/etc/passwd"), 0xA },
                                                         { "Presets/Heavy/up.json", bytesOf(".."), 0xA } });
    openBrowser(false);
    browser().importPackFile(archive);
    EXPECT_EQ(status(), "Successfully imported Expansion Pack: Linked (2 links in the archive left out)");
    harness->waitUntilPainted();
    harness->snapshot();
    clickPaneRow(part<ExpansionsListPane>(), "Linked");
    EXPECT_EQ(resultNames().joinIntoString(", "), "Real");
}

// A User folder that takes no change: a star or FAVORITE on one of its presets is refused, says why,
// and the inspector shows what is stored, which is what the next start reads.
TEST_F(PresetBrowserPlayersWork, ARatingTheFolderRefusesShowsWhatIsStored)
{
    const auto riff = writePreset("User", "Riff", R"({ "preampGain": 0.2, "_metadata_rating": 2 })");
    openBrowser(false);
    clickPaneRow(part<ExpansionsListPane>(), "User Presets");
    ASSERT_EQ(resultNames().joinIntoString(", "), "Riff");
    clickResultRow(0);
    ASSERT_EQ(starsShown(), 2);
    {
        const ReadOnlyFolder locked(riff.getParentDirectory());
        if (! locked.holds())
            GTEST_SKIP() << "this system lets the folder change";
        harness->click(star(4));
        EXPECT_EQ(status(), "Could not store the rating of 'Riff' in " + riff.getFullPathName() + ": Permission denied");
        EXPECT_EQ(starsShown(), 2) << "not shown as stored";
        harness->click(button("FAVORITE"));
        EXPECT_EQ(status(), "Could not store the favorite mark of 'Riff' in " + riff.getFullPathName() + ": Permission denied")
            << "a favourite is not a rating";
        EXPECT_TRUE(findButton("FAVORITE") != nullptr) << "not marked";
    }
    EXPECT_EQ(browser().getResultList().getFirst().rating, 2);
    EXPECT_FALSE(browser().getResultList().getFirst().isFavorite);
    EXPECT_EQ(storedFor("Riff"), "2") << "what a restart reads is what was shown";
    harness->waitUntilPainted();
    harness->snapshot("rating_refused");
}

// A full disk, in the smallest window, with a long name: the browser's status line shows why the
// rating could not be stored, whole, giving up part of the path instead; and the bar's tooltip,
// which the editor's status line shows while the pointer is over the bar, says why a SAVE failed.
TEST_F(PresetBrowserPlayersWork, WhyAFullDiskRefusedShowsWhole)
{
    const juce::String longName = "Cathedral Shimmer Pad With A Very Long Name That Goes On And On";
    writePreset("User", longName, R"({ "preampGain": 0.2 })");
    struct SmallestWindow
    {
        KordoAudioProcessorEditor& editor;
        explicit SmallestWindow(KordoAudioProcessorEditor& e) : editor(e) { editor.setSize(1000, 750); }
        ~SmallestWindow() { editor.setSize(1100, 880); }
    } smallest { *rig->editor };
    openBrowser(false);
    clickPaneRow(part<ExpansionsListPane>(), "User Presets");
    clickResultRow(0);
    {
        const FullDisk full;
        harness->click(star(4));
    }
    const auto reason = juce::String(": File too large"); // a write past the disk's room fails so here
    EXPECT_TRUE(status().startsWith("Could not store the rating of '" + longName + "' in ")) << status();
    EXPECT_TRUE(status().endsWith(reason)) << status();
    const auto shown = statusLine().shownText();
    EXPECT_NE(shown, status()) << "the whole sentence is longer than the line";
    EXPECT_TRUE(shown.startsWith("Could not store the rating of 'Cathedral Shimmer Pad")) << shown;
    EXPECT_TRUE(shown.endsWith(longName + ".json" + reason)) << shown;
    harness->waitUntilPainted();
    EXPECT_EQ(findUnreadableTexts(*harness, statusLine()), std::vector<juce::String>());
    harness->snapshot("full_disk_status");

    // The bar: the few words on its face, the whole reason in its tooltip.
    harness->click(button("CLOSE"));
    ASSERT_TRUE(presets().loadPreset(longName, "User"));
    setParameterValue(processor(), "preampGain", 0.7f);
    auto& bar = rig->child<Kordo::UI::PresetBar>();
    auto& name = *dynamic_cast<juce::TextButton*>(bar.getChildComponent(0));
    auto& save = *findChildWithText(bar, "SAVE");
    {
        const FullDisk full;
        harness->click(save);
    }
    EXPECT_TRUE(name.getTooltip().endsWith(reason)) << name.getTooltip();
    harness->mouseMove(name, name.getLocalBounds().getCentre());
    EXPECT_TRUE(WindowHarness::pumpUntil([&] { return rig->statusLine().getText() == name.getTooltip(); }));
    EXPECT_EQ(findFitProblems(rig->statusLine()), std::vector<juce::String>()) << "the editor's status line holds it whole";
    harness->waitUntilPainted();
    harness->snapshot("full_disk_bar_tooltip");
    harness->mouseExit();
}
} // namespace varn::test
