// The browser over a library holding a name the file-name rule would change and a pack whose presets
// share names with the player's own: each row is its own preset, loaded, rated and deleted as such,
// and a delete the folder refuses says why.
#include "DiskRefusalKit.h"
#include "PresetBrowserTestRig.h"

namespace varn::test
{
class PresetBrowserNamesakes : public PresetBrowserFreshLibrary
{
protected:
    static juce::File writePackPreset(const juce::String& relative, const juce::String& text)
    {
        const auto file = Kordo::AI::PresetManager::getExpansionsFolder().getChildFile(relative);
        file.getParentDirectory().createDirectory();
        file.replaceWithText(text);
        return file;
    }

    juce::Component& star(int k)
    {
        auto& first = *findChild<juce::TextButton>(browser(), [](juce::TextButton& b) {
            return b.getButtonText() == "*" || b.getButtonText() == "-";
        });
        return *browser().getChildComponent(browser().getIndexOfChildComponent(&first) + k - 1);
    }

    /** "name (pack) stars" for each row of the result list. */
    juce::String rowsShown()
    {
        juce::StringArray rows;
        for (const auto& preset : browser().getResultList())
            rows.add(preset.name + " (" + preset.expansionPack + ") " + juce::String(preset.rating));
        return rows.joinIntoString(", ");
    }

    void confirmDialog()
    {
        auto* dialog = waitForModal<juce::AlertWindow>();
        ASSERT_NE(dialog, nullptr);
        answer(*dialog, 1);
    }
};

TEST_F(PresetBrowserNamesakes, EachRowIsItsOwnPresetAndARefusedDeleteSaysWhy)
{
    const auto verse = writePreset("User", "Verse, clean", R"({ "preampGain": 0.31 })");
    const auto mine = writePreset("User", "Twin Name", R"({ "preampGain": 0.5 })");
    writePackPreset("Cleans/expansion.json", R"({ "id": "EXP_CLEANS", "name": "Cleans" })");
    const auto packs = writePackPreset("Cleans/Presets/User/Twin Name.json",
                                       R"({ "preampGain": 0.95, "_metadata_expansionPack": "Cleans" })");

    // A double-click on the row loads its own file and closes the browser.
    openBrowser(false);
    ASSERT_TRUE(search("verse,", "Verse, clean"));
    clickResultRow(0, 2);
    EXPECT_FALSE(browser().isVisible());
    EXPECT_EQ(presets().getCurrentPresetName(), "Verse, clean");
    EXPECT_NEAR(processor().apvts.getRawParameterValue("preampGain")->load(), 0.31f, 1.0e-4f);

    // Stars on the pack's row are the pack's preset's alone.
    openBrowser(false);
    ASSERT_TRUE(search("twin", "Twin Name, Twin Name"));
    clickResultRow(1);
    harness->click(star(4));
    EXPECT_EQ(rowsShown(), "Twin Name () 0, Twin Name (Cleans) 4");
    harness->waitUntilPainted();
    harness->snapshot("pack_namesake_rated");

    // DELETE on the pack's row removes the pack's file only.
    clickResultRow(1);
    harness->click(button("DELETE"));
    confirmDialog();
    EXPECT_FALSE(packs.exists());
    EXPECT_TRUE(mine.existsAsFile());
    ASSERT_TRUE(search("twin", "Twin Name"));
    EXPECT_EQ(rowsShown(), "Twin Name () 0");

    // A User folder that takes no change: the file stays and the status line says why.
    ASSERT_TRUE(search("verse,", "Verse, clean"));
    clickResultRow(0);
    {
        const ReadOnlyFolder locked(verse.getParentDirectory());
        if (! locked.holds())
            GTEST_SKIP() << "this system lets the folder change";
        harness->click(button("DELETE"));
        confirmDialog();
    }
    EXPECT_TRUE(verse.existsAsFile());
    EXPECT_EQ(status(), "Could not delete 'Verse, clean': " + verse.getFullPathName() + ": Permission denied");
    EXPECT_EQ(resultNames().joinIntoString(", "), "Verse, clean");
    harness->waitUntilPainted();
    harness->snapshot("delete_refused_read_only");
}
} // namespace varn::test
