// The modulation slot's destination menu: its categories, the item ids the slot's combo box uses,
// and the tick on the current destination.
#include "support/ProcessorTestSupport.h"
#include "tests/ui/PopupMenuTestKit.h"

#include "ui/shell/ModulationDestinationMenu.h"

#include <gtest/gtest.h>

using Kordo::UI::createDestinationMenu;
using namespace varn::test;

TEST(ModulationDestinationMenu, NoneThenSixteenCategoriesCoverEveryDestinationOnceWithTheSlotsChoiceTexts)
{
    struct Category
    {
        const char* title;
        int entries;
    };
    // In menu order, which also fixes the ids. The counts add up to 176, which with "None" makes
    // the 177 choices of the parameter.
    const Category expected[] {
        { "Preamp & Tone Stack", 15 }, { "Power Amp", 9 },       { "Cabinet Studio", 15 }, { "Noise Gate & Compressor", 8 },
        { "Dynamics & Wah", 3 },       { "Boost & Gain Stomps", 9 }, { "Modulation Pedals", 11 }, { "Pitch Shifter", 2 },
        { "Turbo Synth", 29 },         { "Delay 1", 11 },          { "Delay 2", 11 },        { "Reverb 1", 10 },
        { "Reverb 2", 10 },            { "Stereo & Master", 9 },   { "Input & Pre-EQ", 13 }, { "Post-EQ & AI", 11 },
    };

    // What the menu says must be what the parameter stores: its labels are the slot's choices.
    auto processor = makeProcessor();
    const auto* dest = dynamic_cast<juce::AudioParameterChoice*>(processor->apvts.getParameter("modSlot1Dest"));
    ASSERT_NE(dest, nullptr);
    // Guards the lookups below, where item ids up to 177 index the choices.
    ASSERT_EQ(dest->choices.size(), 177);

    // No item has the id 0, so nothing may be ticked in this menu.
    const auto menu = createDestinationMenu(0);
    const auto top = entriesOf(menu);
    // "None", a separator and the sixteen categories: 18 entries.
    ASSERT_EQ(top.size(), 2u + std::size(expected));
    EXPECT_EQ(top[0].id, 1);
    EXPECT_EQ(top[0].text, "None");
    EXPECT_TRUE(top[0].enabled);
    EXPECT_TRUE(top[1].isSeparator);

    // Runs on across the submenus, as "None" has taken id 1: the first category holds 2 to 16, the
    // second 17 to 25.
    int nextId = 2;
    for (size_t c = 0; c < std::size(expected); ++c)
    {
        const auto& entry = top[c + 2];
        SCOPED_TRACE(expected[c].title);
        EXPECT_EQ(entry.text, expected[c].title);
        EXPECT_TRUE(entry.enabled);
        EXPECT_FALSE(entry.ticked);
        ASSERT_NE(entry.submenu, nullptr);
        const auto items = entriesOf(*entry.submenu);
        EXPECT_EQ(items.size(), (size_t) expected[c].entries);
        for (const auto& item : items)
        {
            EXPECT_EQ(item.id, nextId);
            // Ids are one above the choice index, because JUCE reserves 0 for no selection: item 2
            // shows choices[1].
            EXPECT_EQ(item.text, dest->choices[item.id - 1]) << "item " << item.id;
            EXPECT_TRUE(item.enabled);
            ++nextId;
        }
    }
    EXPECT_EQ(nextId, 178) << "ids must run from 2 to 177 without a gap";
}

TEST(ModulationDestinationMenu, OnlyTheCurrentDestinationIsTicked)
{
    struct Case
    {
        int currentItemId;
        const char* ticked; // the one ticked entry, or null
    };
    // Covers "None", the first and last destinations, one in the middle and no selection. Delay 1
    // starts at id 103, so 105 is its third entry.
    for (const auto& c : { Case { 1, "None" }, Case { 105, "Delay 1 Mix" }, Case { 177, "AI Temperature" },
                           Case { 2, "Preamp Gain" }, Case { 0, nullptr } })
    {
        SCOPED_TRACE(c.currentItemId);
        // Gathers ticks from both levels, so a ticked category title or a second ticked item would
        // make the list differ.
        juce::StringArray tickedTexts;
        const auto menu = createDestinationMenu(c.currentItemId);
        for (const auto& entry : entriesOf(menu))
        {
            if (entry.ticked)
                tickedTexts.add(entry.text);
            if (entry.submenu != nullptr)
                for (const auto& item : entriesOf(*entry.submenu))
                    if (item.ticked)
                        tickedTexts.add(item.text);
        }
        // The null case is handled apart, since a string must not be built from a null pointer; it
        // expects an empty list.
        EXPECT_EQ(tickedTexts, c.ticked != nullptr ? juce::StringArray(c.ticked) : juce::StringArray());
    }
}
