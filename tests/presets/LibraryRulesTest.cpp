/*
 * Pins down which presets a library row lists, how the rows are counted, and how categories and
 * searches match, using presets made up in memory. Membership is tested first, because the counts
 * rest on it: the category test tallies its presets again with the same predicates and compares
 * the result with the built rows. The last test turns to sketches, presets listed before their
 * files were read, where a count may be withheld instead of given. The tests share only the small
 * builder functions and no state, so they can run in any order.
 */
#include "presets/browser/LibraryRules.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using Kordo::AI::PresetInfo;
using Kordo::UI::LibraryRow;
namespace Rules = Kordo::UI::LibraryRules;

// The name is a fixed "P" because no rule tested here tells presets apart by name. Fields not
// passed in keep their defaults, so a test sets tags, sub-category or author on the returned copy.
PresetInfo preset(const char* category, bool factory, const char* pack = "", bool favourite = false)
{
    PresetInfo info;
    info.name = "P";
    info.category = category;
    info.isFactory = factory;
    info.expansionPack = pack;
    info.isFavorite = favourite;
    return info;
}

TEST(LibraryRules, EachRowListsWhatItCountsAndThePlayersPresetsAreTheirsInEveryCategory)
{
    // The pack row says "twin pack" while the presets below say "Twin Pack", so the match has to
    // ignore case. The heading and the default-made row stand for a selection that is no real
    // source.
    const LibraryRow all { "ALL", "All Presets", 0, false, false, {} }, favourites { "FAVORITES", "", 0, false, false, {} },
        user { "USER", "", 0, false, false, {} }, factory { "FACTORY", "", 0, false, false, {} },
        heading { "HEADER_QUICK", "", -1, true, false, {} }, pack { "EXP-TWIN", "Twin", 3, false, true, "twin pack" }, none {};
    struct Case
    {
        const char* what;
        PresetInfo info;
        bool inAll, inFavourites, inUser, inFactory, inPack;
    };
    // Ownership is decided by pack first, then by the factory flag, never by category alone. The
    // pack's copy in "Clean" has isFactory set and still stays out of FACTORY, while a non-factory
    // preset in "Clean" without a pack belongs to USER.
    const Case cases[] {
        { "factory preset", preset("Clean", true), true, false, false, true, false },
        { "user preset", preset("User", false), true, false, true, false, false },
        { "custom category, not factory-made", preset("Riffs", false), true, false, true, false, false },
        { "the player's own in a factory category", preset("Clean", false), true, false, true, false, false },
        { "pack preset, pack named ignoring case", preset("Heavy", false, "Twin Pack"), true, false, false, false, true },
        { "a pack's copy of a factory preset is the pack's", preset("Clean", true, "Twin Pack"), true, false, false, false, true },
        { "favourite user preset", preset("user", false, "", true), true, true, true, false, false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Rules::lists(all, c.info), c.inAll) << c.what;
        EXPECT_EQ(Rules::lists(favourites, c.info), c.inFavourites) << c.what;
        EXPECT_EQ(Rules::lists(user, c.info), c.inUser) << c.what;
        EXPECT_EQ(Rules::lists(factory, c.info), c.inFactory) << c.what;
        EXPECT_EQ(Rules::lists(pack, c.info), c.inPack) << c.what;
        EXPECT_TRUE(Rules::lists(heading, c.info) && Rules::lists(none, c.info)) << c.what << ": a heading or no row lists all";
    }

    // Both packs claim two presets and their names differ only in case. Just one preset below
    // names the pack, so a count of 1 can come only from the presets themselves.
    juce::Array<Kordo::AI::ExpansionPackInfo> packs;
    for (const auto& [id, name] : { std::pair { "EXP-A", "Twin" }, std::pair { "EXP-B", "TWIN" } })
    {
        Kordo::AI::ExpansionPackInfo info;
        info.id = id;
        info.name = name;
        info.presetCount = 2;
        packs.add(info);
    }
    const auto rows = Rules::buildLibraryRows({ preset("Riffs", false), preset("User", false), preset("Heavy", false, "twin"),
                                                 preset("Clean", true) },
                                               packs);
    // This has to stop the test on failure, since the lines after it index up to row 7. Row 3
    // counts the player's two presets (Riffs and User), row 5 the one factory preset and row 7 the
    // pack.
    ASSERT_EQ(rows.size(), 8) << "a second pack of one name adds no row";
    EXPECT_EQ(rows[3].count, 2);
    EXPECT_EQ(rows[5].count, 1);
    EXPECT_EQ(rows[7].packName, "Twin");
    EXPECT_EQ(rows[7].count, 1) << "what the pack lists, whatever its folders counted";
}

// A category row's count is what choosing it lists: the presets the source lists whose category,
// sub-category or a tag is the row's (ignoring case), each preset once however many of its texts
// match; and a listed preset whose category the source does not offer gets a row of its own.
TEST(LibraryRules, CategoryRowsCountWhatChoosingThemLists)
{
    juce::Array<PresetInfo> presets;
    // Every category except exactly "User" makes a factory preset here, so "Riffs" is a factory
    // one in this test.
    const auto add = [&presets](const char* category, const char* subCategory, juce::StringArray tags, bool favourite) {
        auto info = preset(category, juce::String(category) != "User", "", favourite);
        info.subCategory = subCategory;
        info.tags = std::move(tags);
        presets.add(info);
    };
    // "Synth" matches this preset by its category and by two equal tags, which must still add only
    // one to the Synth row.
    add("Synth", "Supersaw Unison", { "Synth", "Supersaw Unison", "Synth" }, false);
    add("Heavy", "Crushing Chug", { "Heavy", "Synth" }, true);
    add("User", "User Rig", { "User", "synth", "heavy" }, true);
    add("User", "heavy", {}, false);
    add("clean", "Studio Clean", { "Clean" }, true);
    add("Riffs", "Riffs Rig", { "Riffs" }, true);

    const LibraryRow sources[] { { "ALL", "", 0, false, false, {} }, { "FAVORITES", "", 0, false, false, {} },
                                 { "USER", "", 0, false, false, {} }, { "FACTORY", "", 0, false, false, {} } };
    // "User" and "Riffs" are left out on purpose, so they get rows only where a listed preset
    // needs them. "Lead" matches no preset and must keep its row with 0.
    const juce::StringArray offered { "Clean", "Heavy", "Synth", "Lead" };
    for (const auto& source : sources)
    {
        SCOPED_TRACE(source.id);
        const auto rows = Rules::buildCategoryRows(source, offered, presets);
        int listed = 0;
        for (const auto& p : presets)
            listed += Rules::lists(source, p) ? 1 : 0;
        EXPECT_EQ(rows.getFirst().count, listed);
        // Row 0 is the total over all categories, checked just above, so the category rows start
        // at 1.
        for (int r = 1; r < rows.size(); ++r)
        {
            int lists = 0;
            for (const auto& p : presets)
                lists += Rules::lists(source, p) && Rules::inCategory(rows[r].id, p) ? 1 : 0;
            EXPECT_EQ(rows[r].count, lists) << rows[r].id;
        }
        for (const auto& p : presets)
        {
            if (! Rules::lists(source, p))
                continue;
            // Ignoring case matters for the preset in "clean", which is covered by the offered
            // "Clean" row.
            EXPECT_TRUE(std::any_of(rows.begin() + 1, rows.end(), [&](const auto& row) { return row.id.equalsIgnoreCase(p.category); }))
                << p.category;
        }
    }

    juce::StringArray favourites;
    for (const auto& row : Rules::buildCategoryRows(sources[1], offered, presets))
        favourites.add(row.label + "=" + juce::String(row.count));
    // The category rows add up to 7 for four favourites because one preset can match several. The
    // User favourite tagged "synth" and "heavy" counts under Heavy, Synth and User. The rows not
    // offered follow the offered ones, in the order their presets were added.
    EXPECT_EQ(favourites.joinIntoString(", "), "All Categories (4)=4, Clean=1, Heavy=2, Synth=2, Lead=0, User=1, Riffs=1");
}

TEST(LibraryRules, CategoryAndQueryMatchEveryTextIgnoringCase)
{
    auto info = preset("Heavy", true);
    info.subCategory = "Djent";
    info.tags = { "Drop C" };
    info.author = "Ann";
    info.description = "Tight";
    // The empty text and "ALL_CATEGORIES" both mean no filter; the other three reach the category,
    // the sub-category and a tag, each in another case.
    for (const auto* category : { "", "ALL_CATEGORIES", "heavy", "DJENT", "drop c" })
        EXPECT_TRUE(Rules::inCategory(category, info)) << category;
    EXPECT_FALSE(Rules::inCategory("Clean", info));
    // Parts of a text are enough for a search: "eav" is found in the category, "jen" in the
    // sub-category, "ann" in the author, "igh" in the description and "op c" in the tag.
    for (const auto* query : { "", "p", "eav", "jen", "ann", "igh", "op c" })
        EXPECT_TRUE(Rules::matchesQuery(query, info)) << query;
    EXPECT_FALSE(Rules::matchesQuery("zz", info));
}
} // namespace

namespace
{
// With ratingKnown false, whether the preset is a favourite stays open until its file is read,
// which leaves the favourites count open too.
PresetInfo sketch(const char* category, const char* pack = "", bool ratingKnown = true)
{
    auto info = preset(category, false, pack);
    info.sketched = true;
    info.ratingKnown = ratingKnown;
    return info;
}

// Both flags are set together: the preset is still unread, but already known not to be the
// player's.
PresetInfo installedFactorySketch(const char* category)
{
    auto info = sketch(category);
    info.isFactory = info.isInstalledFactoryFile = true;
    return info;
}

// Returns -100 for a missing row, so that it cannot pass for a row that is there and counts 0.
int countOf(const juce::Array<LibraryRow>& rows, const juce::String& id)
{
    for (const auto& row : rows)
        if (row.id == id)
            return row.count;
    return -100;
}
} // namespace

// Presets listed before their files were read count where their folder and pack decide it; a row
// they might join or leave once read shows no number yet.
TEST(LibraryRules, CountsPresetsNotReadYetOnlyWhereTheirFolderDecides)
{
    constexpr int unknown = Kordo::UI::RowCount::notYetKnown;
    juce::Array<Kordo::AI::ExpansionPackInfo> packs;
    packs.add({ "EXP-TWIN", "Twin Pack", "", "", "", {}, 1, {} });
    struct Case
    {
        const char* what;
        juce::Array<PresetInfo> presets;
        int all, favourites, user, factory, pack;
    };
    // ALL is known in every case, since a sketch is listed whatever its file says. An unread
    // preset without a pack leaves FACTORY and the pack open, even in "User". When both sketches
    // already name the pack, those rows are settled at 0 and 2, and USER counts the one in the
    // "User" folder.
    const Case cases[] {
        { "read, and sketches in User and in a pack whose favourites the metadata file decides",
          { preset("User", false), sketch("User"), sketch("Heavy", "Twin Pack") }, 3, 0, 2, unknown, unknown },
        { "a sketch whose file alone says whether it is a favourite", { preset("User", false), sketch("User", "", false) }, 2,
          unknown, 2, unknown, unknown },
        { "a sketch outside User may name a pack or a factory preset's name", { sketch("Clean") }, 1, 0, unknown, unknown, unknown },
        { "only pack sketches", { sketch("Heavy", "Twin Pack"), sketch("User", "Twin Pack") }, 2, 0, 1, 0, 2 },
        { "a file the factory installer writes is never the player's", { sketch("User"), installedFactorySketch("Clean") }, 2, 0, 1,
          unknown, unknown },
    };
    for (const auto& c : cases)
    {
        const auto rows = Rules::buildLibraryRows(c.presets, packs);
        EXPECT_EQ(countOf(rows, "ALL"), c.all) << c.what;
        EXPECT_EQ(countOf(rows, "FAVORITES"), c.favourites) << c.what;
        EXPECT_EQ(countOf(rows, "USER"), c.user) << c.what;
        EXPECT_EQ(countOf(rows, "FACTORY"), c.factory) << c.what;
        EXPECT_EQ(countOf(rows, "EXP-TWIN"), c.pack) << c.what;
    }

    // Categories: a sketch surely listed is in its folder's category, and may carry any other as a
    // tag; a search over sketches is not known either.
    const LibraryRow all { "ALL", "All Presets", 0, false, false, {} };
    const juce::StringArray offered { "Clean", "Studio", "User" };
    auto read = preset("Clean", true);
    read.tags = { "Studio" };
    // Either User sketch might turn out to be tagged Clean or Studio, so those rows stay open
    // although one read preset already matches both. The User row is sure of 2: both sketches lie
    // in that folder, and the read preset has no such tag.
    const auto rows = Rules::buildCategoryRows(all, offered, { read, sketch("User"), sketch("User") });
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].label, "All Categories (3)");
    EXPECT_EQ(rows[1].count, unknown) << "Clean";
    EXPECT_EQ(rows[2].count, unknown) << "Studio";
    EXPECT_EQ(rows[3].count, 2) << "User";
    // Moving one sketch to "Studio" opens the User row as well, because that sketch may yet carry
    // a "User" tag.
    for (const auto& row : Rules::buildCategoryRows(all, offered, { read, sketch("User"), sketch("Studio") }))
    {
        if (row.id != "ALL_CATEGORIES")
        {
            EXPECT_EQ(row.count, unknown) << row.id;
        }
    }
    // The unread file might still contain "verse", so the answer can change; an empty query
    // matches whatever the file holds.
    EXPECT_FALSE(Rules::judgeQuery("verse", sketch("User")).final);
    EXPECT_TRUE(Rules::judgeQuery({}, sketch("User")).final);
}
