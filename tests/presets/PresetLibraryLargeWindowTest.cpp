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
} // namespace varn::test
