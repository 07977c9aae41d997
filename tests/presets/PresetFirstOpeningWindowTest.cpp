// The browser's first opening while the check of every file is still under way (held here before
// it reads one): the library is listed from its folders, and a count that depends on a file not
// read yet is shown as not known, never as a number the files later change.
#include "LibraryCheckWait.h"
#include "OpenedBeforeTheCheck.h"
#include "PresetTestRig.h"

#include <map>

namespace varn::test
{
namespace
{
using Kordo::UI::RowCount::notYetKnown;

/** Every count the browser shows: its library rows and category rows by id, and its result count. */
struct ShownCounts
{
    std::map<juce::String, int> rows;
    juce::String results;

    explicit ShownCounts(Kordo::UI::PresetBrowserModal& browser)
    {
        for (const auto& row : findChild<Kordo::UI::ExpansionsListPane>(browser)->getRows())
            if (! row.isHeader)
                rows["library " + row.id] = row.count;
        for (const auto& row : findChild<Kordo::UI::CategoriesListPane>(browser)->getRows())
            rows["category " + row.id] = row.count;
        results = findChild<juce::Label>(browser, [](juce::Label& l) { return l.getText().contains(" Preset"); })->getText();
    }

    int operator[](const juce::String& id) const
    {
        const auto found = rows.find(id);
        return found != rows.end() ? found->second : -100;
    }
};
} // namespace

class PresetFirstOpeningWindow : public PresetTest
{
protected:
    /** A player's library whose counts reading the files changes: favourites marked in the browser
        (kept in the metadata file) and favourites and tags a file carries itself, in "User" and in
        a category folder of the player's own ("Studio", which the tag names too). */
    void writeLibrary()
    {
        for (int i = 1; i <= 24; ++i)
        {
            const auto name = "Verse " + juce::String(i).paddedLeft('0', 2);
            juce::String json = R"({ "preampGain": 0.4)";
            if (i % 6 == 1)
                json << R"(, "_metadata_favorite": true)";
            if (i % 5 == 2)
                json << R"(, "_metadata_tags": [ "Studio" ])";
            writePreset(i <= 16 ? "User" : "Studio", name, json + " }");
        }
        writePreset("Clean", "Glass", R"({ "_metadata_tags": [ "Studio" ] })");
        for (const auto* name : { "Verse 03", "Verse 04" })
            ASSERT_TRUE(presets.setPresetFavorite(name, "User", true));
        ASSERT_TRUE(presets.setPresetFavorite("Verse 20", "Studio", true));
        ASSERT_TRUE(presets.loadPreset("Verse 02", "User"));
    }

    juce::StringArray resultNames(Kordo::UI::PresetBrowserModal& browser)
    {
        juce::StringArray names;
        for (const auto& preset : browser.getResultList())
            names.add(preset.name);
        return names;
    }
};

// Every number the first paint shows is the one the library shows once every file was read; what
// depends on files not read yet (favourites, tags, what counts as the player's) reads "...". The
// favourites the player marked in the browser are listed at once, never "0 Presets", and every
// favourite once the files are read.
TEST_F(PresetFirstOpeningWindow, FirstPaintShowsRightCountsOrNoneAndTheKnownFavourites)
{
    writeLibrary();
    OpenedBeforeTheCheck opened(*processor);
    auto& [held, editor, harness, browser] = opened;
    ASSERT_TRUE(browser.isVisible());
    harness.waitUntilPainted();
    ASSERT_FALSE(presets.hasCatalogue()) << "the check has read nothing yet";
    const ShownCounts first(browser);
    harness.snapshot("first_paint");

    EXPECT_GT(first["library ALL"], 25) << "every file, the sample pack's too";
    EXPECT_EQ(first.results, juce::String(first["library ALL"]) + " Presets");
    EXPECT_EQ(first["library FAVORITES"], notYetKnown) << "files not read yet may say they are favourites";
    EXPECT_EQ(first["category Studio"], notYetKnown) << "files not read yet may carry the tag";

    // Favourites, chosen before the files are read: those the metadata file names, and no count.
    auto& library = *findChild<Kordo::UI::ExpansionsListPane>(browser);
    const auto choose = [&](const juce::String& id) {
        const auto& rows = library.getRows();
        for (int r = 0; r < rows.size(); ++r)
            if (rows.getReference(r).id == id)
            {
                auto& list = *findChild<juce::ListBox>(library);
                list.scrollToEnsureRowIsOnscreen(r);
                harness.click(list, list.getRowPosition(r, true).getCentre());
            }
        harness.waitUntilPainted();
    };
    choose("FAVORITES");
    harness.snapshot("favourites_while_reading");
    EXPECT_EQ(resultNames(browser).joinIntoString(", "), "Verse 20, Verse 03, Verse 04");
    EXPECT_EQ(ShownCounts(browser).results, juce::String(juce::CharPointer_UTF8("\xe2\x80\xa6 Presets")));

    held.release();
    ASSERT_TRUE(WindowHarness::pumpUntil([&] { return presets.hasCatalogue() && ShownCounts(browser)["library FAVORITES"] != notYetKnown; },
                                         libraryCheckTimeoutMs));
    EXPECT_EQ(resultNames(browser).joinIntoString(", "), "Verse 19, Verse 20, Verse 01, Verse 03, Verse 04, Verse 07, Verse 13")
        << "the files' own favourites join them";
    EXPECT_EQ(ShownCounts(browser).results, "7 Presets");
    choose("ALL");
    harness.snapshot("once_read");

    const ShownCounts last(browser);
    for (const auto& [id, count] : first.rows)
    {
        SCOPED_TRACE(id);
        EXPECT_NE(last[id], notYetKnown);
        if (count != notYetKnown)
        {
            EXPECT_EQ(count, last[id]) << "a number the first paint showed that reading the files changed";
        }
    }
    EXPECT_EQ(last["library FAVORITES"], 7);
    EXPECT_EQ(last["category Studio"], 8 + 3 + 1) << "its folder's presets, and those tagged so elsewhere";
    EXPECT_FALSE(held.waitedFor());
}
} // namespace varn::test
