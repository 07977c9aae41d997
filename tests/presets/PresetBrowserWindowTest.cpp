#include "PresetBrowserTestRig.h"
#include "support/MessageLoop.h"

#include <algorithm>

namespace varn::test
{
namespace
{
using Kordo::UI::CategoriesListPane;
using Kordo::UI::ExpansionsListPane;

const juce::String userPreset = R"({ "preampGain": 0.4, "_metadata_author": "Zorblax", "_metadata_description": "Glassy quasar chime",
    "_metadata_subCategory": "Snarfle", "_metadata_tags": [ "Wobbletag" ] })";
} // namespace

class PresetBrowserTest : public PresetBrowserFreshLibrary
{
protected:
    /** Two pack folders whose packs share a name: one imported as the IMPORT PACK chooser does, the
        other put beside it as an earlier version installed a second pack of that name (an import
        refuses one now), and the library read again. */
    void importTwinPacks()
    {
        browser().importPackFile(writeArchive("Twin_A.zip", { { "expansion.json", manifest("EXP-TWIN-A", "Twin Pack") },
                                                              { "Presets/Heavy/Twin Riff.json", "{}" },
                                                              { "Presets/Heavy/Twin Chug.json", "{}" } }));
        const auto twin = Kordo::AI::PresetManager::getExpansionsFolder().getChildFile("Twin_B");
        twin.getChildFile("Presets/Lead").createDirectory();
        twin.getChildFile("expansion.json").replaceWithText(manifest("EXP-TWIN-B", "Twin Pack"));
        twin.getChildFile("Presets/Lead/Twin Solo.json").replaceWithText("{}");
        browser().refreshLibrary({}, {});
    }
};

TEST_F(PresetBrowserTest, LibraryRowsCountEachSourceAndARemovedPackFallsBackToEverything)
{
    writePreset("User", "Mine", userPreset);
    writePreset("Riffs", "Custom One", "{}");
    openBrowser(false);
    importTwinPacks();
    EXPECT_EQ(status(), "Successfully imported Expansion Pack: Twin Pack") << "the pack as the sidebar names it, not its file";

    // The player's presets are theirs in a category they made too; the packs' presets are their
    // packs': FACTORY lists all but the two presets of the player and the four pack presets.
    const int library = presets().refreshPresetList().size();
    ASSERT_GT(library, 100) << "the processor installed the factory set";
    juce::StringArray shown;
    for (const auto& row : part<ExpansionsListPane>().getRows())
        shown.add(row.label + "=" + juce::String(row.count));
    const juce::StringArray expected { "QUICK FILTERS=-1", "All Presets=" + juce::String(library), "Favorites (FAV)=0",
                                       "User Presets=2", "CORE LIBRARY=-1", "Factory Presets=" + juce::String(library - 6),
                                       "EXPANSION PACKS=-1", "Sample Creator Pack=1", "Twin Pack=3" };
    EXPECT_EQ(shown.joinIntoString(", "), expected.joinIntoString(", ")) << "two folders of one pack name are one row";

    clickPaneRow(part<ExpansionsListPane>(), "User Presets");
    EXPECT_EQ(resultNames().joinIntoString(", "), "Custom One, Mine");
    EXPECT_EQ(status(), "Selected Library / Expansion: User Presets");
    EXPECT_EQ(part<CategoriesListPane>().getRows().getFirst().label, "All Categories (2)");

    clickPaneRow(part<ExpansionsListPane>(), "Twin Pack");
    EXPECT_EQ(resultCount(), "3 Presets");
    clickPaneRow(part<CategoriesListPane>(), "Lead");
    EXPECT_EQ(resultNames().joinIntoString(", "), "Twin Solo");
    EXPECT_EQ(status(), "Filtered category: Lead");
    harness->waitUntilPainted();
    harness->snapshot("pack");

    // REMOVE PACK asks first; only REMOVE removes.
    clickPaneRow(part<CategoriesListPane>(), "All Categories (3)");
    for (const int answerGiven : { 0, 1 })
    {
        harness->click(button("REMOVE PACK"));
        auto* dialog = waitForModal<juce::AlertWindow>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_NE(findChildWithText(*dialog, "Are you sure you want to remove 'Twin Pack'?"), nullptr);
        EXPECT_NE(findChildWithText(*dialog, "REMOVE"), nullptr);
        answer(*dialog, answerGiven);
        EXPECT_EQ(part<ExpansionsListPane>().getRows().size(), answerGiven == 0 ? 9 : 8);
    }
    EXPECT_EQ(status(), "Successfully uninstalled Expansion Pack: Twin Pack");
    // The pack's row is gone: the QUICK FILTERS heading is selected and lets everything through.
    EXPECT_EQ(part<ExpansionsListPane>().getSelectedId(), "ALL");
    EXPECT_TRUE(part<ExpansionsListPane>().getSelectedRow().isHeader);
    EXPECT_EQ(resultCount(), juce::String(library - 3) + " Presets");
    EXPECT_FALSE(button("REMOVE PACK").isEnabled());
}

TEST_F(PresetBrowserTest, SearchFiltersOnEveryKeystrokeOverEveryTextOfAPreset)
{
    writePreset("User", "Mine", userPreset);
    writePreset("Riffs", "Custom One", "{}");
    openBrowser(false);
    importTwinPacks();

    struct Case
    {
        const char* query;
        const char* names;
    };
    const Case cases[] {
        { "  MINE ", "Mine" },        { "zorbl", "Mine" } /* author */, { "QUASAR", "Mine" } /* description */,
        { "snarf", "Mine" } /* sub-category */, { "wobble", "Mine" } /* tag */, { "riffs", "Custom One" } /* category */,
        { "twin p", "Twin Chug, Twin Riff, Twin Solo" } /* pack */, { "no such rig", "" },
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE(search(c.query, c.names)) << c.query << " shows " << resultNames().joinIntoString(", ");
        EXPECT_EQ(resultCount(), juce::String(resultNames().size()) + (resultNames().size() == 1 ? " Preset" : " Presets"));
    }

    // Typed key by key: the first key already narrows the list, the last leaves the one match.
    ASSERT_TRUE(search({}, [this] { return resultNames().size() > 100; }));
    const auto everything = resultCount();
    harness->click(searchBox());
    harness->pressKey(juce::KeyPress(0, juce::ModifierKeys(), 'z'));
    EXPECT_TRUE(WindowHarness::pumpUntil([&] { return resultCount() != everything; })) << "z";
    for (auto c : juce::String("orb"))
        harness->pressKey(juce::KeyPress(0, juce::ModifierKeys(), c));
    EXPECT_TRUE(WindowHarness::pumpUntil([&] { return resultCount() == "1 Preset"; })) << resultCount();
    EXPECT_EQ(searchBox().getText(), "zorb");
    harness->waitUntilPainted();
    harness->snapshot("search");
}

TEST_F(PresetBrowserTest, AnEmptyLibraryShowsNoPresetsAndTheActiveRigAndOpenFolderMakesTheFolder)
{
    openBrowser(false);
    presetsFolder().deleteRecursively();
    harness->click(button("RELOAD"));
    EXPECT_EQ(resultCount(), "0 Presets");
    EXPECT_EQ(inspector(), "Rig Inspector & Visual Topology Snapshot  *  ACTIVE RIG: Initialized / Custom");
    EXPECT_EQ(button("ACTIVE RIG READ-ONLY").isEnabled(), false);
    EXPECT_FALSE(button("COPY").isEnabled());

    // It says the folder opened only when something took it; else where the folder is.
    juce::Array<juce::File> launched;
    for (const bool opened : { true, false })
    {
        browser().openInFileBrowser = [&launched, opened](const juce::File& folder) {
            launched.add(folder);
            return opened;
        };
        presetsFolder().deleteRecursively();
        harness->click(button("OPEN FOLDER"));
        ASSERT_EQ(launched.size(), opened ? 1 : 2);
        EXPECT_EQ(launched.getLast(), presetsFolder());
        EXPECT_TRUE(presetsFolder().isDirectory());
        EXPECT_EQ(status(), (opened ? "Opened Presets folder in OS File Explorer / Finder: " : "Presets folder: ")
                                + presetsFolder().getFullPathName());
    }
    browser().openInFileBrowser = {};

    presets().installFactoryPresets();
    presets().createSampleCreatorPack();
}

TEST_F(PresetBrowserTest, AFactoryPresetIsReadOnlyAndCopiesNameTheCopyTheyMade)
{
    openBrowser(false);
    ASSERT_TRUE(search("Default Clean", [this] { return resultNames().size() < 10 && resultNames().contains("Default Clean"); }));
    clickResultRow(rowOf("Default Clean"));
    EXPECT_EQ(inspector(), "Rig Inspector & Visual Topology Snapshot  *  INSPECTING: Default Clean (Clean)");
    EXPECT_TRUE(presets().getCurrentPresetName().isEmpty()) << "AUTO-LOAD is off";
    EXPECT_FALSE(button("FACTORY READ-ONLY").isEnabled());
    EXPECT_FALSE(button("DELETE").isEnabled());
    EXPECT_FALSE(metadataEditor("Preset Name").isEnabled());
    EXPECT_TRUE(metadataEditor("Preset Name").isReadOnly());
    EXPECT_TRUE(button("COPY").isEnabled());

    for (const auto* copy : { "Default Clean_Copy", "Default Clean_Copy_1" })
    {
        harness->click(button("COPY"));
        EXPECT_EQ(status(), "Copied preset 'Default Clean' to User Category as '" + juce::String(copy) + "'");
        EXPECT_EQ(inspector(), "Rig Inspector & Visual Topology Snapshot  *  INSPECTING: " + juce::String(copy) + " (User)");
        EXPECT_TRUE(presetsFolder().getChildFile("User").getChildFile(juce::String(copy) + ".json").existsAsFile());
        EXPECT_EQ(part<CategoriesListPane>().getSelectedId(), "User");
        harness->click(button("CLEAR FILTERS"));
        ASSERT_TRUE(search("Default Clean", [this] { return resultNames().size() < 10 && resultNames().contains("Bass Default Clean"); }));
        clickResultRow(rowOf("Default Clean"));
    }
    clickResultRow(rowOf("Default Clean_Copy"));
    // A user preset is editable.
    EXPECT_TRUE(button("SAVE METADATA").isEnabled());
    EXPECT_TRUE(button("DELETE").isEnabled());
}

// A rating or a favourite changes the preset, never the filters: the list stays what the counts
// beside it say.
TEST_F(PresetBrowserTest, StarsAndFavouriteStoreAndKeepTheFiltersAsChosen)
{
    writePreset("Riffs", "Starred", R"({ "_metadata_rating": 3 })");
    openBrowser(false);
    ASSERT_TRUE(search("Starred", "Starred"));
    clickResultRow(0);
    const auto rating = [this] {
        for (const auto& preset : presets().refreshPresetList())
            if (preset.name == "Starred")
                return preset.rating;
        return -1;
    };
    ASSERT_EQ(rating(), 3);

    auto& stars = *findChild<juce::TextButton>(browser(), [](juce::TextButton& b) { return b.getButtonText() == "*"; });
    const auto starAt = [&stars, this](int k) -> juce::Component& {
        return *browser().getChildComponent(browser().getIndexOfChildComponent(&stars) + k - 1);
    };
    harness->click(starAt(3));
    EXPECT_EQ(rating(), 0) << "the current rating's star clears it";
    EXPECT_EQ(part<CategoriesListPane>().getSelectedId(), "ALL_CATEGORIES");
    EXPECT_EQ(resultNames().joinIntoString(", "), "Starred");
    EXPECT_EQ(inspector(), "Rig Inspector & Visual Topology Snapshot  *  INSPECTING: Starred (Riffs)");
    harness->click(starAt(5));
    EXPECT_EQ(rating(), 5);

    harness->click(button("FAVORITE"));
    EXPECT_TRUE(button("[FAVORITE]").isShowing());
    clickPaneRow(part<ExpansionsListPane>(), "Favorites (FAV)");
    EXPECT_EQ(part<ExpansionsListPane>().getRows()[2].count, 1);
    EXPECT_EQ(part<CategoriesListPane>().getRows().getFirst().label, "All Categories (1)");

    // Rating a favourite among the favourites keeps both listed, beside the same count.
    presets().setPresetFavorite("Default Clean", "Clean", true);
    searchBox().setText({}, juce::dontSendNotification);
    browser().refreshLibrary({}, {});
    ASSERT_EQ(resultNames().joinIntoString(", "), "Default Clean, Starred");
    clickResultRow(rowOf("Starred"));
    harness->click(starAt(2));
    EXPECT_EQ(rating(), 2);
    EXPECT_EQ(resultNames().joinIntoString(", "), "Default Clean, Starred");
    EXPECT_EQ(resultCount(), "2 Presets");
    EXPECT_EQ(part<ExpansionsListPane>().getRows()[2].count, 2);
    EXPECT_EQ(part<CategoriesListPane>().getRows().getFirst().label, "All Categories (2)");
    presets().setPresetFavorite("Default Clean", "Clean", false);
}

// Every number beside a list is what choosing it lists: each sidebar row (with all categories),
// each category row of each source (a category also lists the presets tagged with it), the pack
// rows, and the favourites, whose categories include the player's own "User".
TEST_F(PresetBrowserTest, EveryCountIsWhatChoosingItLists)
{
    writePreset("User", "Pad Voice", R"({ "_metadata_tags": [ "Synth", "Ambient" ], "_metadata_favorite": true })");
    writePreset("User", "Crunchy", R"({ "_metadata_subCategory": "heavy" })");
    writePreset("User", "Synth Lead", R"({ "synthEnabled": 1 })");
    writePreset("Riffs", "Custom One", R"({ "_metadata_tags": [ "Lead" ] })");
    presets().setPresetFavorite("Default Clean", "Clean", true);
    openBrowser(false);
    // A pack whose manifest names fewer categories than its presets have.
    browser().importPackFile(writeArchive("Partial.varnpack", { { "expansion.json", R"({ "name": "Partial", "categories": [ "Heavy" ] })" },
                                                                { "Presets/Heavy/P Chug.json", "{}" },
                                                                { "Presets/Lead/P Solo.json", "{}" } }));
    const auto shownCount = [this] { return resultCount().upToFirstOccurrenceOf(" ", false, false).getIntValue(); };

    for (const auto& source : part<ExpansionsListPane>().getRows())
    {
        if (source.isHeader)
            continue;
        SCOPED_TRACE(source.label);
        clickPaneRow(part<ExpansionsListPane>(), source.label);
        const auto categories = part<CategoriesListPane>().getRows();
        EXPECT_EQ(categories.getFirst().count, source.count);
        clickPaneRow(part<CategoriesListPane>(), categories.getFirst().label);
        EXPECT_EQ(shownCount(), source.count);
        // No preset listed lacks its category's row.
        for (const auto& preset : browser().getResultList())
            EXPECT_TRUE(std::any_of(categories.begin(), categories.end(),
                                    [&](const auto& row) { return row.id.equalsIgnoreCase(preset.category); }))
                << preset.name << " (" << preset.category << ")";
        for (const auto& category : categories)
        {
            SCOPED_TRACE(category.label);
            clickPaneRow(part<CategoriesListPane>(), category.label);
            EXPECT_EQ(shownCount(), category.count);
        }
    }

    clickPaneRow(part<ExpansionsListPane>(), "Favorites (FAV)");
    clickPaneRow(part<CategoriesListPane>(), "User");
    EXPECT_EQ(resultNames().joinIntoString(", "), "Pad Voice");
    EXPECT_EQ(resultCount(), "1 Preset");
    harness->waitUntilPainted();
    harness->snapshot("favorites_user");
    clickPaneRow(part<CategoriesListPane>(), "Synth");
    EXPECT_EQ(resultNames().joinIntoString(", "), "Pad Voice") << "tagged Synth, though its category is User";
    harness->waitUntilPainted();
    harness->snapshot("favorites_synth");
}

TEST_F(PresetBrowserTest, AutoLoadAsksAboutUnsavedChangesAndCancelReturnsToTheLoadedRow)
{
    writePreset("User", "First Rig", R"({ "preampGain": 0.3 })");
    writePreset("User", "Second Rig", R"({ "preampGain": 0.6 })");
    openBrowser(false);
    clickPaneRow(part<ExpansionsListPane>(), "User Presets");
    ASSERT_EQ(resultNames().joinIntoString(", "), "First Rig, Second Rig");

    // LOAD RIG loads and stays open.
    clickResultRow(0);
    harness->click(button("LOAD RIG"));
    EXPECT_EQ(presets().getCurrentPresetName(), "First Rig");
    EXPECT_TRUE(browser().isVisible());
    EXPECT_TRUE(button(juce::CharPointer_UTF8("LOADED \xe2\x9c\x93")).isShowing());
    EXPECT_EQ(status(), "Loaded rig: First Rig (User)");

    harness->click(button("AUTO-LOAD: OFF"));
    setParameterValue(processor(), "preampGain", 0.9f);
    processor().apvts.copyState();
    ASSERT_TRUE(presets().hasUnsavedChanges());

    clickResultRow(1);
    auto* prompt = waitForModal<VarnAmp::UnsavedChangesModal>();
    ASSERT_NE(prompt, nullptr);
    harness->waitUntilPainted();
    harness->snapshot("prompt");
    harness->click(*findChildWithText(*prompt, "CANCEL"));
    WindowHarness::pumpUntil([] { return juce::Component::getNumCurrentlyModalComponents() == 0; });
    EXPECT_EQ(results().getSelectedRow(), 0) << "the selection returns to the loaded rig";
    EXPECT_EQ(presets().getCurrentPresetName(), "First Rig");

    // With AUTO-LOAD off a double-click asks; DISCARD loads and the browser closes.
    harness->click(button("AUTO-LOAD: ON"));
    clickResultRow(1, 2);
    prompt = waitForModal<VarnAmp::UnsavedChangesModal>();
    ASSERT_NE(prompt, nullptr);
    harness->click(*findChildWithText(*prompt, "DISCARD"));
    WindowHarness::pumpUntil([this] { return ! browser().isVisible(); });
    EXPECT_EQ(presets().getCurrentPresetName(), "Second Rig");
    EXPECT_FALSE(browser().isVisible());

    // Return on a row of a clean rig loads at once and closes.
    openBrowser(false);
    clickPaneRow(part<ExpansionsListPane>(), "User Presets");
    clickResultRow(0);
    harness->pressKey(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_EQ(presets().getCurrentPresetName(), "First Rig");
    EXPECT_FALSE(browser().isVisible());
}

// The prompt takes the keyboard while it asks and gives it back to the list when it closes, so a
// player stepping with the arrow keys goes on, and Escape closes the browser, without a click.
TEST_F(PresetBrowserTest, TheKeyboardReturnsToTheListWhenThePromptCloses)
{
    for (const auto* name : { "Key A", "Key B", "Key C" })
        writePreset("User", name, R"({ "preampGain": 0.3 })");
    openBrowser(true);
    clickPaneRow(part<ExpansionsListPane>(), "User Presets");
    clickResultRow(0);
    ASSERT_EQ(presets().getCurrentPresetName(), "Key A");

    // Each time another value: the parameter tree takes values on a timer, and a value it already
    // holds would not reach the preset manager as a change.
    float knob = 0.9f;
    const auto makeDirty = [this, &knob] {
        setParameterValue(processor(), "preampGain", knob -= 0.1f);
        processor().apvts.copyState();
        return presets().hasUnsavedChanges();
    };
    const auto promptClosed = [] {
        return WindowHarness::pumpUntil([] { return juce::Component::getNumCurrentlyModalComponents() == 0; });
    };

    ASSERT_TRUE(makeDirty());
    harness->pressKey(juce::KeyPress(juce::KeyPress::downKey));
    auto* prompt = waitForModal<VarnAmp::UnsavedChangesModal>();
    ASSERT_NE(prompt, nullptr);
    harness->pressKey(juce::KeyPress('d'));
    ASSERT_TRUE(promptClosed());
    EXPECT_EQ(presets().getCurrentPresetName(), "Key B");
    EXPECT_TRUE(results().hasKeyboardFocus(true));

    harness->pressKey(juce::KeyPress(juce::KeyPress::downKey));
    EXPECT_EQ(presets().getCurrentPresetName(), "Key C") << "the next arrow key steps on, no click needed";

    ASSERT_TRUE(makeDirty());
    harness->pressKey(juce::KeyPress(juce::KeyPress::upKey));
    prompt = waitForModal<VarnAmp::UnsavedChangesModal>();
    ASSERT_NE(prompt, nullptr);
    harness->pressKey(juce::KeyPress(juce::KeyPress::escapeKey)); // cancels the question only
    ASSERT_TRUE(promptClosed());
    EXPECT_TRUE(browser().isVisible());
    EXPECT_EQ(results().getSelectedRow(), 2) << "the selection is back on the loaded preset";

    harness->pressKey(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_FALSE(browser().isVisible()) << "Escape reaches the browser without a click";
}

// Refused imports and failed writes say so in the status line; nothing is installed or changed.
TEST_F(PresetBrowserTest, RefusedImportsAndFailedExportsSayWhy)
{
    openBrowser(false);
    const auto expansionsBefore = Kordo::AI::PresetManager::getExpansionsFolder().findChildFiles(juce::File::findDirectories, false).size();

    const auto notAnArchive = incoming().getChildFile("Broken.varnpack");
    notAnArchive.getParentDirectory().createDirectory();
    notAnArchive.replaceWithText("this is not a zip archive");
    browser().importPackFile(notAnArchive);
    EXPECT_EQ(status(), "Import failed: Broken.varnpack is not a zip archive. Nothing was installed.");

    browser().importPackFile(writeArchive("Escape.varnpack", { { "Presets/A.json", "{}" }, { "../../outside.json", "{}" } }));
    EXPECT_EQ(status(), "Import failed: Escape.varnpack was refused: an entry reaches outside the pack (../../outside.json). "
                        "Nothing was installed.");
    EXPECT_EQ(Kordo::AI::PresetManager::getExpansionsFolder().findChildFiles(juce::File::findDirectories, false).size(),
              expansionsBefore);

    // An export into a folder that is not there (a Desktop a fresh home lacks) writes nothing and says so.
    const auto missing = presetsFolder().getParentDirectory().getChildFile("No Such Folder").getChildFile("Pack.varnpack");
    browser().exportPackTo(missing);
    EXPECT_FALSE(missing.exists());
    EXPECT_EQ(status(), "Export failed: could not write " + missing.getFullPathName() + " (the folder does not exist).");

    // A folder that takes no new file gives the system's own reason.
    const auto locked = presetsFolder().getParentDirectory().getChildFile("Locked");
    ASSERT_TRUE(locked.createDirectory());
    ASSERT_TRUE(locked.setReadOnly(true));
    const auto takesFiles = [](const juce::File& folder) {
        const auto probe = folder.getChildFile(".probe");
        const bool made = probe.create().wasOk();
        probe.deleteFile();
        return made;
    };
    // Permissions bind no administrator: a system folder nobody writes to stands in then.
    const auto unwritable = ! takesFiles(locked) ? locked : juce::File("/sys");
    if (unwritable.isDirectory() && ! takesFiles(unwritable))
    {
        const auto target = unwritable.getChildFile("Pack.varnpack");
        browser().exportPackTo(target);
        EXPECT_FALSE(target.exists());
        EXPECT_TRUE(status().startsWith("Export failed: could not write " + target.getFullPathName() + " (")) << status();
        EXPECT_TRUE(status().containsIgnoreCase("permission denied") || status().containsIgnoreCase("read-only")) << status();
    }
    locked.setReadOnly(false);
    locked.deleteRecursively();
}

TEST_F(PresetBrowserTest, ExportNamesThePackAsChosenOrAfterItsOwnPackAndDropsImportOnlyArchives)
{
    writePreset("User", "Export Me", "{}");
    openBrowser(false);
    const auto packNameIn = [](const juce::File& archive) {
        juce::ZipFile zip(archive);
        const std::unique_ptr<juce::InputStream> in { zip.createStreamForEntry(zip.getIndexOfFileName("expansion.json")) };
        return in == nullptr ? juce::String() : juce::JSON::parse(in->readEntireStreamAsString())["name"].toString();
    };

    ASSERT_TRUE(search("Export Me", "Export Me"));
    const auto all = incoming().getChildFile("all.varnpack");
    incoming().createDirectory();
    browser().exportPackTo(all);
    EXPECT_EQ(packNameIn(all), "all") << "named as the player named the file";
    EXPECT_EQ(status(), "Successfully exported Expansion Pack to: all.varnpack");
    clickPaneRow(part<ExpansionsListPane>(), "User Presets");
    const auto user = incoming().getChildFile("My Cleans.varnpack");
    browser().exportPackTo(user);
    EXPECT_EQ(packNameIn(user), "My Cleans") << "not after the sidebar row";
    clickPaneRow(part<ExpansionsListPane>(), "Sample Creator Pack");
    const auto sample = incoming().getChildFile("whatever.varnpack");
    browser().exportPackTo(sample);
    EXPECT_EQ(packNameIn(sample), "Sample Creator Pack") << "a pack's view goes out under the pack's own name";

    const auto json = writePreset("User", "Loose", "{}");
    EXPECT_TRUE(browser().isInterestedInFileDrag({ json.getFullPathName() }));
    EXPECT_FALSE(browser().isInterestedInFileDrag({ incoming().getChildFile("notes.txt").getFullPathName() }));
    const auto packsBefore = part<ExpansionsListPane>().getRows().size();
    browser().filesDropped({ json.getFullPathName() }, 300, 300);
    EXPECT_EQ(part<ExpansionsListPane>().getRows().size(), packsBefore);

    const auto one = writeArchive("One.zip", { { "expansion.json", manifest("EXP-ONE", "Pack One") }, { "Presets/Clean/A.json", "{}" } });
    const auto two = writeArchive("Two.varnpack", { { "expansion.json", manifest("EXP-TWO", "Pack Two") }, { "Presets/Clean/B.json", "{}" } });
    browser().filesDropped({ one.getFullPathName(), json.getFullPathName(), two.getFullPathName() }, 300, 300);
    EXPECT_EQ(part<ExpansionsListPane>().getRows().size(), packsBefore + 2);
    EXPECT_EQ(status(), "Successfully imported Expansion Pack: Pack Two");
}

TEST_F(PresetBrowserTest, EscapeAndTheBackdropCloseButThePanelDoesNot)
{
    openBrowser(false);
    EXPECT_EQ(rig->editor->getLocalBounds(), juce::Rectangle<int>(0, 0, 1100, 880));
    const auto panel = PresetBrowserModal::panelBounds(browser().getLocalBounds());
    EXPECT_EQ(panel, juce::Rectangle<int>(20, 70, 1060, 740));

    harness->click(browser(), { panel.getX() + 400, panel.getBottom() - 45 }); // the panel between the inspector's rows
    EXPECT_TRUE(browser().isVisible());
    harness->waitUntilPainted();
    harness->snapshot();
    // Backdrop: black at 0.85 over the editor; the panel's amber outline; the default deck's dots.
    const auto deck = harness->boundsInWindow(part<Kordo::UI::RigSnapshotDeck>());
    const int cardWidth = (deck.getWidth() - 18) / 4;
    const auto dot = [&](int card) { return deck.getTopLeft() + juce::Point<int>(card * (cardWidth + 6) + 10, 10); };
    EXPECT_LE(harness->countPixels({ 0, 0, 1100, 60 }, [](juce::Colour c) { return c.getBrightness() > 0.2f; }), 0);
    EXPECT_GT(harness->countPixels({ 17, 300, 6, 200 }, [](juce::Colour c) { return colourDistance(c, juce::Colour(0xffffb040)) < 90; }), 150)
        << "the amber outline runs down the panel's left edge";
    harness->expectPixels({ { "preamp dot", dot(0), juce::Colour(0xffffb040) },
                            { "cabinet dot", dot(1), juce::Colour(0xff00d2ff) },
                            { "post fx dot lit", dot(2), juce::Colour(0xffff40d0) },
                            { "synth dot dark", dot(3), juce::Colour(0xff3d3d4a) } });

    harness->click(browser(), { 5, 5 });
    EXPECT_FALSE(browser().isVisible());
    openBrowser(false);
    harness->click(searchBox()); // also while typing a search
    harness->pressKey(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_FALSE(browser().isVisible());

    // A browser too small for a panel closes on any press.
    openBrowser(false);
    browser().setBounds(0, 0, 39, 39);
    EXPECT_TRUE(PresetBrowserModal::panelBounds(browser().getLocalBounds()).isEmpty());
    harness->click(browser(), { 20, 20 });
    EXPECT_FALSE(browser().isVisible());
    browser().setBounds(rig->editor->getLocalBounds());
}
} // namespace varn::test

namespace varn::test
{
// Closing the window while the browser waits for an answer: the answer never reaches it.
TEST(PresetBrowserClosing, AnOpenDialogOrPromptDiesWithTheBrowserAndChangesNothing)
{
    EditorTestRig rig;
    auto& manager = *rig.processor->presetManager;
    const auto doomed = Kordo::AI::PresetManager::getPresetsFolder().getChildFile("User").getChildFile("Doomed.json");
    doomed.getParentDirectory().createDirectory();
    ASSERT_TRUE(doomed.replaceWithText(R"({ "preampGain": 0.2 })"));
    ASSERT_TRUE(manager.loadPreset("Doomed", "User"));

    for (const auto* pending : { "DELETE", "LOAD RIG" })
    {
        rig.open();
        auto harness = std::make_unique<WindowHarness>(*rig.editor);
        rig.child<Kordo::UI::PresetBar>().onOpenBrowser();
        auto& browser = rig.child<PresetBrowserModal>();
        ASSERT_TRUE(browser.isVisible());
        if (juce::String(pending) == "LOAD RIG")
        {
            setParameterValue(*rig.processor, "preampGain", 0.9f);
            rig.processor->apvts.copyState();
            ASSERT_TRUE(manager.hasUnsavedChanges());
        }
        harness->click(*findChildWithText(browser, pending));
        ASSERT_TRUE(WindowHarness::pumpUntil([] { return juce::Component::getNumCurrentlyModalComponents() > 0; })) << pending;

        harness.reset();
        rig.editor.reset();
        WindowHarness::pumpUntil([] { return juce::Component::getNumCurrentlyModalComponents() == 0; });
        // What a dialog would still do once gone: its callback is posted as it goes, and may post
        // once more.
        ASSERT_TRUE(deliverWhatWasPosted());
        ASSERT_TRUE(deliverWhatWasPosted());
        EXPECT_EQ(juce::Component::getNumCurrentlyModalComponents(), 0) << pending;
        EXPECT_TRUE(doomed.existsAsFile()) << pending;
        EXPECT_EQ(manager.getCurrentPresetName(), "Doomed") << pending;
    }
    doomed.deleteFile();
}
} // namespace varn::test

namespace varn::test
{
TEST_F(PresetBrowserTest, SaveMetadataStoresTheEditsAndPrevNextStepThroughTheResults)
{
    writePreset("User", "Editable", "{}");
    writePreset("User", "Neighbour", "{}");
    openBrowser(false);
    clickPaneRow(part<ExpansionsListPane>(), "User Presets");
    ASSERT_EQ(resultNames().joinIntoString(", "), "Editable, Neighbour");

    clickResultRow(0);
    harness->click(button("NEXT >"));
    EXPECT_EQ(results().getSelectedRow(), 1);
    EXPECT_EQ(inspector(), "Rig Inspector & Visual Topology Snapshot  *  INSPECTING: Neighbour (User)");
    harness->click(button("NEXT >"));
    EXPECT_EQ(results().getSelectedRow(), 1) << "the last row stays";
    harness->click(button("< PREV"));
    EXPECT_EQ(inspector(), "Rig Inspector & Visual Topology Snapshot  *  INSPECTING: Editable (User)");

    metadataEditor("Author Name").setText("  Me  ");
    metadataEditor("Sonic Description").setText("Warm and round");
    harness->click(button("SAVE METADATA"));
    EXPECT_EQ(status(), "Saved metadata for preset: Editable");
    bool found = false;
    for (const auto& preset : presets().refreshPresetList())
        if (preset.name == "Editable")
        {
            found = true;
            EXPECT_EQ(preset.author, "Me");
            EXPECT_EQ(preset.description, "Warm and round");
            EXPECT_EQ(preset.category, "User");
        }
    EXPECT_TRUE(found);
    EXPECT_EQ(inspector(), "Rig Inspector & Visual Topology Snapshot  *  INSPECTING: Editable (User)");
}
} // namespace varn::test

namespace varn::test
{
TEST_F(PresetBrowserTest, DeleteAsksFirstAndOnlyDeleteRemovesTheFile)
{
    const auto file = writePreset("User", "Gone Soon", "{}");
    openBrowser(false);
    ASSERT_TRUE(search("Gone Soon", "Gone Soon"));
    for (const int answerGiven : { 0, 1 })
    {
        clickResultRow(0);
        harness->click(button("DELETE"));
        auto* dialog = waitForModal<juce::AlertWindow>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_NE(findChildWithText(*dialog, "DELETE PRESET"), nullptr);
        EXPECT_NE(findChildWithText(*dialog, "Are you sure you want to delete 'Gone Soon'?"), nullptr);
        answer(*dialog, answerGiven);
        EXPECT_EQ(file.existsAsFile(), answerGiven == 0);
    }
    EXPECT_EQ(resultCount(), "0 Presets");
}
} // namespace varn::test

namespace varn::test
{
// A library of thousands with long names, at the editor's smallest and largest sizes: the count
// reads as one line ("1348 Presets"), "All Categories (1348)" shows its whole count, nothing of
// the toolbar overlaps and the search field shows its whole hint.
TEST_F(PresetBrowserTest, ALargeLibraryWithLongNamesKeepsCountsWhole)
{
    const auto userFolder = presetsFolder().getChildFile("User");
    userFolder.createDirectory();
    for (int i = 0; i < 1200; ++i)
        userFolder.getChildFile("Cathedral Shimmer Pad With A Very Long Name Number " + juce::String(i) + ".json")
            .replaceWithText(R"({ "preampGain": 0.3, "reverbEnabled": 1, "reverbMix": 0.4 })");

    const auto fitsOnOneLine = [](const juce::String& text, const juce::Font& font, int width, float minimumScale) {
        return font.getStringWidthFloat(text) * minimumScale <= static_cast<float>(width);
    };
    // The smallest editor, and the largest the test display (1280 x 1024) holds.
    for (const auto& size : { juce::Point<int>(1000, 750), juce::Point<int>(1280, 1024) })
    {
        SCOPED_TRACE(juce::String(size.x) + " x " + juce::String(size.y));
        rig->editor->setSize(size.x, size.y);
        openBrowser(false);
        const auto total = browser().getResultList().size();
        ASSERT_GT(total, 1300);

        auto& count = labelStartingWith(juce::String(total));
        EXPECT_EQ(count.getText(), juce::String(total) + " Presets");
        const auto countArea = count.getBorderSize().subtractedFrom(count.getLocalBounds());
        EXPECT_LT(countArea.getHeight(), 2.0f * count.getFont().getHeight()) << "a single line, never wrapped";
        EXPECT_TRUE(fitsOnOneLine(count.getText(), count.getFont(), countArea.getWidth(), count.getMinimumHorizontalScale()));

        auto& categories = part<CategoriesListPane>();
        const auto allRow = categories.getRows().getFirst();
        EXPECT_EQ(allRow.label, "All Categories (" + juce::String(total) + ")");
        const int rowWidth = findChild<juce::ListBox>(categories)->getVisibleRowWidth();
        EXPECT_TRUE(fitsOnOneLine(allRow.label, juce::Font(11.5f, juce::Font::bold), rowWidth - 48, 0.8f));

        // The toolbar's search field, count and buttons never overlap, and the field is wide
        // enough for its whole hint: beside the buttons, or above them in the smallest window.
        const juce::Component* toolbar[] { &button("CLEAR FILTERS"), &searchBox(), &count, &button("AUTO-LOAD: OFF"),
                                           &button("RELOAD"), &button("< PREV"), &button("NEXT >") };
        for (size_t i = 0; i < std::size(toolbar); ++i)
        {
            EXPECT_LE(toolbar[i]->getRight(), browser().getWidth());
            for (size_t j = i + 1; j < std::size(toolbar); ++j)
                EXPECT_FALSE(toolbar[i]->getBounds().intersects(toolbar[j]->getBounds())) << i << " and " << j;
        }
        auto& search = searchBox();
        EXPECT_LE(search.getFont().getStringWidthFloat(search.getTextToShowWhenEmpty()),
                  static_cast<float>(search.getWidth() - search.getBorder().getLeftAndRight() - search.getLeftIndent()));

        harness->waitUntilPainted();
        harness->snapshot("large_library_" + juce::String(size.x));
    }
    rig->editor->setSize(1100, 880);
    userFolder.deleteRecursively();
}
} // namespace varn::test

namespace varn::test
{
namespace
{
float rawValue(KordoAudioProcessor& processor, const char* id) { return processor.apvts.getRawParameterValue(id)->load(); }

/** Changes a knob so the rig has unsaved changes (each call another value: the parameter tree
    passes on only values it does not already hold). */
bool editRig(KordoAudioProcessor& processor, float gain)
{
    setParameterValue(processor, "preampGain", gain);
    processor.apvts.copyState();
    return processor.presetManager->hasUnsavedChanges();
}
} // namespace

// A pack's copy of a factory preset is itself in the browser: after "All Presets" the list
// highlights and inspects the pack's entry, LOAD RIG and a cancelled prompt keep to it, the active
// rig's inspector describes it, SAVE in the prompt says where its copy went, and the bar's next and
// previous step on from its place in the list.
TEST_F(PresetBrowserTest, APacksCopyOfAFactoryPresetIsSelectedInspectedLoadedAndSteppedAsItself)
{
    browser().importPackFile(writeArchive("Friends.zip", { { "expansion.json", manifest("EXP-FRIENDS", "Friends") },
                                                           { "Presets/Clean/Default Clean.json", R"({ "preampGain": 0.9, "clipStages": 6 })" },
                                                           { "Presets/Clean/Friendly Glass.json", R"({ "preampGain": 0.8 })" } }));
    openBrowser(false);
    const auto rowIn = [this](const juce::String& name, const juce::String& pack) {
        const auto& list = browser().getResultList();
        for (int i = 0; i < list.size(); ++i)
            if (list.getReference(i).name == name && list.getReference(i).expansionPack == pack)
                return i;
        return -1;
    };
    const int factoryRow = rowIn("Default Clean", ""), packRow = rowIn("Default Clean", "Friends");
    ASSERT_GE(factoryRow, 0);
    ASSERT_GT(packRow, factoryRow);
    const auto deckPreamp = [this] { return part<PresetBrowserModal::RigSnapshotDeck>().getPreset().preampSummary; };

    clickResultRow(packRow);
    harness->click(button("LOAD RIG"));
    ASSERT_EQ(presets().getCurrentPack(), "Friends");
    EXPECT_NEAR(rawValue(processor(), "preampGain"), 0.9f, 1.0e-4f);

    // Opened again on "All Presets", the pack's row is the one highlighted, inspected and loaded.
    openBrowser(false);
    EXPECT_EQ(results().getSelectedRow(), packRow);
    EXPECT_EQ(deckPreamp(), "High-Gain Stack (6-Stage)");
    harness->waitUntilPainted();
    harness->snapshot("pack_copy_selected");
    harness->click(button("LOAD RIG"));
    EXPECT_EQ(presets().getCurrentPack(), "Friends");
    EXPECT_NEAR(rawValue(processor(), "preampGain"), 0.9f, 1.0e-4f);

    // With AUTO-LOAD on and the rig edited, a cancelled prompt returns to the pack's row.
    harness->click(button("AUTO-LOAD: OFF"));
    ASSERT_TRUE(editRig(processor(), 0.55f));
    clickResultRow(factoryRow);
    auto* prompt = waitForModal<VarnAmp::UnsavedChangesModal>();
    ASSERT_NE(prompt, nullptr);
    harness->click(*findChildWithText(*prompt, "CANCEL"));
    WindowHarness::pumpUntil([] { return juce::Component::getNumCurrentlyModalComponents() == 0; });
    EXPECT_EQ(results().getSelectedRow(), packRow);
    EXPECT_EQ(presets().getCurrentPack(), "Friends");

    // Where no row shows it, the active rig's inspector describes the pack's preset.
    clickPaneRow(part<ExpansionsListPane>(), "User Presets");
    EXPECT_EQ(results().getSelectedRow(), -1);
    EXPECT_EQ(deckPreamp(), "High-Gain Stack (6-Stage)");

    // SAVE in the prompt keeps the pack as it was and says where the changes went.
    harness->click(button("CLEAR FILTERS"));
    ASSERT_EQ(results().getSelectedRow(), packRow);
    clickResultRow(rowIn("Friendly Glass", "Friends"));
    prompt = waitForModal<VarnAmp::UnsavedChangesModal>();
    ASSERT_NE(prompt, nullptr);
    harness->click(*findChildWithText(*prompt, "SAVE"));
    WindowHarness::pumpUntil([] { return juce::Component::getNumCurrentlyModalComponents() == 0; });
    EXPECT_EQ(status(), "Presets of the pack 'Friends' stay as the pack has them: your changes to 'Default Clean' were "
                        "saved as 'User/Default Clean_Copy'.");
    EXPECT_NEAR(static_cast<double>(juce::JSON::parse(presetsFolder().getChildFile("User/Default Clean_Copy.json"))["preampGain"]),
                0.55, 1.0e-4);
    EXPECT_EQ(presets().getCurrentPresetName(), "Friendly Glass") << "the load followed the save";

    // The bar's next and previous step through "All Presets" from the pack's entry.
    ASSERT_TRUE(presets().loadPreset("Default Clean", "Clean", "Friends"));
    openBrowser(false);
    const auto list = browser().getResultList();
    ASSERT_EQ(results().getSelectedRow(), rowIn("Default Clean", "Friends"));
    const int from = results().getSelectedRow();
    harness->click(button("CLOSE"));
    auto& bar = rig->child<Kordo::UI::PresetBar>();
    const auto barButton = [&bar](const juce::String& name) -> juce::Component& {
        for (auto* child : bar.getChildren())
            if (child->getName() == name)
                return *child;
        throw std::runtime_error("no bar button " + name.toStdString());
    };
    harness->click(barButton("next"));
    EXPECT_TRUE(presets().getCurrentPreset().matches(list[from + 1])) << presets().getCurrentPresetName();
    harness->click(barButton("prev"));
    EXPECT_TRUE(presets().getCurrentPreset().matches(list[from])) << presets().getCurrentPresetName();
    EXPECT_EQ(presets().getCurrentPack(), "Friends");
    EXPECT_NEAR(rawValue(processor(), "preampGain"), 0.9f, 1.0e-4f);
}

// With the user folder not writable, SAVE in the prompt writes nothing, says so, and the browser
// stays on the edited preset with its edits: the next preset is not loaded.
// A preset whose routing reaches no output loads as saved, and the browser says why it is silent:
// LOAD RIG's own "Loaded rig" does not cover it.
TEST_F(PresetBrowserTest, LoadingAPresetWhoseRoutingReachesNoOutputSaysWhyItIsSilent)
{
    writePreset("User", "Echo Loop", R"({ "preampGain": 0.3,
        "signal_graph": [["master_in",0,"delay",0],["delay",0,"reverb",0],["reverb",0,"delay",0]] })");
    writePreset("User", "Plain", R"({ "preampGain": 0.6 })");
    openBrowser(false);
    clickPaneRow(part<ExpansionsListPane>(), "User Presets");
    ASSERT_EQ(resultNames().joinIntoString(", "), "Echo Loop, Plain");

    clickResultRow(0);
    harness->click(button("LOAD RIG"));
    EXPECT_EQ(presets().getCurrentPresetName(), "Echo Loop");
    EXPECT_EQ(status(), "'Echo Loop' is loaded as saved and plays nothing, because the signal goes round a loop with no way out "
                        "to the output: delay and reverb.");
    harness->waitUntilPainted();
    harness->snapshot("silent");

    clickResultRow(1);
    harness->click(button("LOAD RIG"));
    EXPECT_EQ(status(), "Loaded rig: Plain (User)");
}

// A preset whose file was spoilt after the list was read: LOAD RIG never reads "LOADED" for it,
// Return leaves the browser open on the reason, and the rig plays on as it was.
TEST_F(PresetBrowserTest, APresetThatCannotBeLoadedIsNeverShownAsLoaded)
{
    writePreset("User", "Good Rig", R"({ "preampGain": 0.3 })");
    writePreset("User", "Spoilt Rig", R"({ "preampGain": 0.6 })");
    openBrowser(false);
    clickPaneRow(part<ExpansionsListPane>(), "User Presets");
    ASSERT_EQ(resultNames().joinIntoString(", "), "Good Rig, Spoilt Rig");
    clickResultRow(0);
    harness->click(button("LOAD RIG"));
    ASSERT_EQ(presets().getCurrentPresetName(), "Good Rig");

    ASSERT_TRUE(presetsFolder().getChildFile("User").getChildFile("Spoilt Rig.json").replaceWithText("{ not a rig"));
    const juce::String reason = "Could not load 'Spoilt Rig': ";
    clickResultRow(1);
    harness->click(button("LOAD RIG"));
    EXPECT_TRUE(status().startsWith(reason)) << status();
    EXPECT_TRUE(button("LOAD RIG").isShowing()) << "the failed load reads as loaded";
    harness->waitUntilPainted();
    harness->snapshot("failed");

    harness->pressKey(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_TRUE(browser().isVisible()) << "Return on the spoilt preset closed the browser and its reason";
    EXPECT_TRUE(status().startsWith(reason)) << status();
    EXPECT_EQ(presets().getCurrentPresetName(), "Good Rig");
    EXPECT_NEAR(rawValue(processor(), "preampGain"), 0.3f, 1.0e-4f);
}

TEST_F(PresetBrowserTest, APromptSaveThatFailsSaysSoAndStaysOnTheEditedPreset)
{
    writePreset("User", "Kept Rig", R"({ "preampGain": 0.3 })");
    writePreset("User", "Next Rig", R"({ "preampGain": 0.6 })");
    openBrowser(true);
    clickPaneRow(part<ExpansionsListPane>(), "User Presets");
    clickResultRow(0);
    ASSERT_EQ(presets().getCurrentPresetName(), "Kept Rig");

    // A file where the user folder was: nothing can be made in it, also when the tests run as root.
    const auto userFolder = presetsFolder().getChildFile("User");
    struct Restore
    {
        juce::File folder;
        ~Restore() { folder.deleteFile(); }
    } restore { userFolder };
    ASSERT_TRUE(userFolder.deleteRecursively());
    ASSERT_TRUE(userFolder.replaceWithText("not a folder"));

    ASSERT_TRUE(editRig(processor(), 0.75f));
    clickResultRow(1);
    auto* prompt = waitForModal<VarnAmp::UnsavedChangesModal>();
    ASSERT_NE(prompt, nullptr);
    harness->click(*findChildWithText(*prompt, "SAVE"));
    WindowHarness::pumpUntil([] { return juce::Component::getNumCurrentlyModalComponents() == 0; });

    EXPECT_EQ(presets().getCurrentPresetName(), "Kept Rig");
    EXPECT_TRUE(presets().hasUnsavedChanges());
    EXPECT_NEAR(rawValue(processor(), "preampGain"), 0.75f, 1.0e-4f);
    EXPECT_EQ(results().getSelectedRow(), 0) << "back on the edited preset";
    EXPECT_EQ(status(), "Could not save 'Kept Rig', your changes are still on the rig: Could not create the folder "
                            + userFolder.getFullPathName() + ": a file of that name stands where the folder would go");
    harness->waitUntilPainted();
    harness->snapshot("prompt_save_failed");

    // SAVE METADATA on a preset whose file went with the folder says so too, and claims nothing.
    harness->click(button("SAVE METADATA"));
    EXPECT_TRUE(status().startsWith("Could not save the metadata of 'Kept Rig': File not found: ")) << status();
}
} // namespace varn::test
