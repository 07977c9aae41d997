#include "presets/browser/LibraryRules.h"

#include <gtest/gtest.h>

namespace
{
using Kordo::AI::PresetInfo;
using Kordo::UI::LibraryRow;
namespace Rules = Kordo::UI::LibraryRules;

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

TEST(LibraryRules, EachRowListsWhatItCountsAndACustomUserCategoryCountsTwice)
{
    const LibraryRow all { "ALL", "All Presets", 0, false, false, {} }, favourites { "FAVORITES", "", 0, false, false, {} },
        user { "USER", "", 0, false, false, {} }, factory { "FACTORY", "", 0, false, false, {} },
        heading { "HEADER_QUICK", "", -1, true, false, {} }, pack { "EXP-TWIN", "Twin", 3, false, true, "twin pack" }, none {};
    struct Case
    {
        const char* what;
        PresetInfo info;
        bool inAll, inFavourites, inUser, inFactory, inPack;
    };
    const Case cases[] {
        { "factory preset", preset("Clean", true), true, false, false, true, false },
        { "user preset", preset("User", false), true, false, true, false, false },
        { "custom category, not factory-made", preset("Riffs", false), true, false, true, true, false },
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

    juce::Array<Kordo::AI::ExpansionPackInfo> packs;
    for (const auto& [id, name] : { std::pair { "EXP-A", "Twin" }, std::pair { "EXP-B", "TWIN" } })
    {
        Kordo::AI::ExpansionPackInfo info;
        info.id = id;
        info.name = name;
        info.presetCount = 2;
        packs.add(info);
    }
    const auto rows = Rules::buildLibraryRows({ preset("Riffs", false), preset("User", false) }, packs);
    ASSERT_EQ(rows.size(), 8) << "a second pack of one name adds no row";
    EXPECT_EQ(rows[3].count, 2);
    EXPECT_EQ(rows[5].count, 1);
    EXPECT_EQ(rows[7].packName, "Twin");
}

TEST(LibraryRules, CategoryAndQueryMatchEveryTextIgnoringCase)
{
    auto info = preset("Heavy", true);
    info.subCategory = "Djent";
    info.tags = { "Drop C" };
    info.author = "Ann";
    info.description = "Tight";
    for (const auto* category : { "", "ALL_CATEGORIES", "heavy", "DJENT", "drop c" })
        EXPECT_TRUE(Rules::inCategory(category, info)) << category;
    EXPECT_FALSE(Rules::inCategory("Clean", info));
    for (const auto* query : { "", "p", "eav", "jen", "ann", "igh", "op c" })
        EXPECT_TRUE(Rules::matchesQuery(query, info)) << query;
    EXPECT_FALSE(Rules::matchesQuery("zz", info));
}
} // namespace
