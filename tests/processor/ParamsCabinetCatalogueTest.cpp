/*
 * Checks the cabinet list that getFactoryCabinetCatalogue returns: its length, its order, the form
 * of its entries and whether callers can affect one another. The first test matters most when
 * editing the list, because a cabType number is a position in it, so inserting or moving an entry
 * changes which cabinet a stored number selects. The second compares lists from separate calls
 * field by field.
 */
#include "dsp/amp/FactoryCabinetCatalogue.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
bool sameEntry(const FactoryCabinet& a, const FactoryCabinet& b)
{
    return a.name == b.name && a.description == b.description && a.resourceName == b.resourceName
        && a.spare == b.spare;
}
} // namespace

TEST(ParamsCabinetCatalogue, ThirtyEntriesInSelectionOrder)
{
    const auto catalogue = getFactoryCabinetCatalogue();
    ASSERT_EQ(catalogue.size(), 30u);

    // cabType c selects entry c - 1: pin the ends and a family boundary of every saved rig.
    struct Row { int cabType; const char* name; const char* resource; };
    const Row rows[] = {
        { 1, "Stadium Base", "BigStadiumBase_wav" },
        { 5, "Modern Base", "ModernBase_wav" },
        { 16, "Vintage Doom", "VintageMuffledPhasey3Skew120_wav" },
        { 21, "Wooly Base", "WoolyBase_wav" },
        { 29, "Genius Studio", "GeniusPhasey1Skew130_wav" },
        { 30, "Genius Wide", "GeniusPhasey3Skew120_wav" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.cabType);
        // cabType 1 reads index 0 and cabType 30 reads index 29. The size assertion above keeps
        // these reads in bounds; a row with cabType 0 would wrap round to a huge index.
        const auto& entry = catalogue[(size_t) row.cabType - 1];
        EXPECT_EQ(entry.name, row.name);
        EXPECT_EQ(entry.resourceName, row.resource);
    }
    EXPECT_EQ(catalogue[0].description, "The reference stadium sound. Balanced, resonant, and massive.");

    // Sets drop duplicates, so 30 names and 30 resources at the end mean that no two entries share
    // either.
    std::set<juce::String> names, resources;
    for (const auto& entry : catalogue)
    {
        EXPECT_FALSE(entry.description.isEmpty()) << entry.name;
        EXPECT_TRUE(entry.resourceName.endsWith("_wav")) << entry.name;
        EXPECT_TRUE(entry.spare.isEmpty()) << entry.name;
        names.insert(entry.name);
        resources.insert(entry.resourceName);
    }
    EXPECT_EQ(names.size(), 30u);
    EXPECT_EQ(resources.size(), 30u);
}

TEST(ParamsCabinetCatalogue, EachCallReturnsAnEqualButIndependentList)
{
    auto first = getFactoryCabinetCatalogue();
    const auto second = getFactoryCabinetCatalogue();
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_TRUE(sameEntry(first[i], second[i])) << i;

    // Alters both an element and the length. A list made before the change and one made after it
    // must both stay whole.
    first[0].name = "Changed";
    first.pop_back();
    const auto third = getFactoryCabinetCatalogue();
    EXPECT_EQ(second[0].name, "Stadium Base");
    EXPECT_EQ(third[0].name, "Stadium Base");
    EXPECT_EQ(third.size(), 30u);
}
