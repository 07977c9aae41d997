// The browser over a library of 5 000 user presets beside the factory set, typed into through the
// X server as a player types.
#include "PresetBrowserTestRig.h"

#include "presets/browser/LibraryRules.h"
#include "support/XTestTypist.h"

namespace varn::test
{
class PresetLibraryLargeWindow : public PresetBrowserWindow
{
protected:
    static constexpr int userPresets = 5000;

    static void SetUpTestSuite()
    {
        PresetBrowserWindow::SetUpTestSuite();
        // Small files, written once for the suite: a player's library in count, not in size.
        const auto folder = presetsFolder().getChildFile("User");
        folder.createDirectory();
        const char* styles[] { "Crunch", "Lead", "Clean", "Reverb Wash", "Heavy", "Ambient", "Room" };
        for (int i = 0; i < userPresets; ++i)
            folder.getChildFile("Rig " + juce::String(i).paddedLeft('0', 4) + " " + styles[i % 7] + ".json")
                .replaceWithText(R"({ "preampGain": 0.4 })");
    }

    static void TearDownTestSuite()
    {
        presetsFolder().getChildFile("User").deleteRecursively();
        PresetBrowserWindow::TearDownTestSuite();
    }

    /** The names a filter pass over the whole text gives, as the browser lists them. */
    juce::StringArray namesMatching(const juce::String& query)
    {
        juce::StringArray names;
        for (const auto& preset : presets().refreshPresetList())
            if (Kordo::UI::LibraryRules::matchesQuery(query, preset))
                names.add(preset.name);
        return names;
    }
};

// Keys typed 20 to 30 ms apart through the X server while the list holds thousands: the box shows
// the whole word and the list is filtered on the whole of it.
TEST_F(PresetLibraryLargeWindow, AWordTypedAtSpeedArrivesWholeAndFiltersTheList)
{
    openBrowser(false);
    ASSERT_GT(resultNames().size(), userPresets);
    const auto expected = namesMatching("reverb");
    ASSERT_GT(expected.size(), 700);

    XTestTypist hands;
    for (const auto* word : { "reverb", "room" })
    {
        SCOPED_TRACE(word);
        ASSERT_TRUE(search({}, [this] { return resultNames().size() > userPresets; })) << resultCount() << " for \"" << searchBox().getText() << "\"";
        const auto box = searchBox().getScreenBounds();
        hands.click(box.getCentreX(), box.getCentreY());
        ASSERT_TRUE(WindowHarness::pumpUntil([this] { return searchBox().hasKeyboardFocus(false); }));

        hands.startTyping(word, 20, 30);
        const auto wanted = namesMatching(word);
        const bool arrived = WindowHarness::pumpUntil(
            [&] {
                return hands.doneTyping() && searchBox().getText() == word
                       && resultCount() == juce::String(wanted.size()) + " Presets" && resultNames() == wanted;
            });
        EXPECT_TRUE(arrived) << "the box shows \"" << searchBox().getText() << "\", the list " << resultNames().size()
                             << " presets of the " << wanted.size() << " wanted";
        EXPECT_EQ(resultCount(), juce::String(wanted.size()) + " Presets");
    }
    harness->waitUntilPainted();
    harness->snapshot();
}

// One notch of a real wheel moves the list three whole rows, in a list of thousands as in a short
// one, and the side panes likewise; at either end it stays.
TEST_F(PresetLibraryLargeWindow, AWheelNotchMovesThreeWholeRowsWhateverTheListHolds)
{
    openBrowser(false);
    XTestTypist hands;
    const auto topOf = [](juce::ListBox& list) { return list.getViewport()->getViewPositionY(); };
    /** Turns the wheel once over the list and returns where its top then stands, in rows. */
    const auto notch = [&](juce::ListBox& list, bool away) {
        const auto before = topOf(list);
        const auto at = list.getScreenBounds().getCentre();
        hands.wheelNotch(at.x, at.y, away);
        WindowHarness::pumpUntil([&] { return topOf(list) != before; }, 2000);
        WindowHarness::pump(30); // anything the notch still sets off
        EXPECT_EQ(topOf(list) % list.getRowHeight(), 0) << "the top row is whole";
        return static_cast<double>(topOf(list)) / list.getRowHeight();
    };

    for (const auto* query : { "", "Rig 00" })
    {
        SCOPED_TRACE(juce::String("\"") + query + "\"");
        ASSERT_TRUE(search(query, [&] { return juce::String(query).isEmpty() ? resultNames().size() > userPresets : resultNames().size() == 100; }));
        auto& list = results();
        ASSERT_GT(list.getViewport()->getViewedComponent()->getHeight(), list.getHeight() * 2) << "a list that scrolls";
        list.getViewport()->setViewPosition(0, 0);
        EXPECT_EQ(notch(list, false), 3.0);
        EXPECT_EQ(notch(list, false), 6.0);
        EXPECT_EQ(notch(list, true), 3.0);
        EXPECT_EQ(notch(list, true), 0.0);
        const auto before = topOf(list);
        const auto at = list.getScreenBounds().getCentre();
        hands.wheelNotch(at.x, at.y, true);
        WindowHarness::pump(100);
        EXPECT_EQ(topOf(list), before) << "at the top it stays";
    }

    // The category pane, given more categories than it shows: the same three rows per notch.
    for (int i = 0; i < 40; ++i)
        writePreset("Style " + juce::String(i).paddedLeft('0', 2), "One", "{}");
    openBrowser(false);
    auto& categories = *findChild<juce::ListBox>(part<Kordo::UI::CategoriesListPane>());
    ASSERT_GT(categories.getViewport()->getViewedComponent()->getHeight(), categories.getHeight() + 6 * categories.getRowHeight());
    categories.getViewport()->setViewPosition(0, 0);
    EXPECT_EQ(notch(categories, false), 3.0);
    EXPECT_EQ(notch(categories, false), 6.0);
    for (int i = 0; i < 40; ++i)
        presetsFolder().getChildFile("Style " + juce::String(i).paddedLeft('0', 2)).deleteRecursively();
}
} // namespace varn::test
