/*
 * Builds the destination popup from the shared destination table and hands the chosen id to a
 * callback. Ids are the table index plus one because a popup reports 0 when it is dismissed, which
 * leaves index 0 usable as a real choice.
 */
#include "ui/shell/ModulationDestinationMenu.h"

#include "processor/ModulationDestinations.h"

#include <iterator>

namespace Kordo::UI
{
namespace
{
struct Category
{
    const char* title;
    int first; // destination indices, inclusive
    int last;
};

// Contiguous index ranges, so the categories follow the order of the destination table.
constexpr Category categories[] {
    { "Preamp & Tone Stack", 1, 15 },      { "Power Amp", 16, 24 },       { "Cabinet Studio", 25, 39 },
    { "Noise Gate & Compressor", 40, 47 }, { "Dynamics & Wah", 48, 50 },  { "Boost & Gain Stomps", 51, 59 },
    { "Modulation Pedals", 60, 70 },       { "Pitch Shifter", 71, 72 },   { "Turbo Synth", 73, 101 },
    { "Delay 1", 102, 112 },               { "Delay 2", 113, 123 },       { "Reverb 1", 124, 133 },
    { "Reverb 2", 134, 143 },              { "Stereo & Master", 144, 152 }, { "Input & Pre-EQ", 153, 165 },
    { "Post-EQ & AI", 166, 176 },
};
// Checks only where the last range ends. A destination inserted mid-table shifts all later ones,
// so the ranges after it must be moved by hand.
static_assert(categories[std::size(categories) - 1].last == varn::numModulationDestinations - 1,
              "every destination belongs to a category");
} // namespace

juce::PopupMenu createDestinationMenu(int currentItemId)
{
    const auto& destinations = varn::getModulationDestinations();

    juce::PopupMenu menu;
    // Index 0 stands outside the submenus, which is why the first category starts at 1.
    menu.addItem(1, destinations[0].label, true, currentItemId == 1);
    menu.addSeparator();
    for (const auto& category : categories)
    {
        juce::PopupMenu submenu;
        // last is inclusive: "Power Amp" covers indices 16 to 24, giving ids 17 to 25.
        for (int index = category.first; index <= category.last; ++index)
            submenu.addItem(index + 1, destinations[(size_t) index].label, true, currentItemId == index + 1);
        menu.addSubMenu(category.title, submenu, true);
    }
    return menu;
}

void showDestinationMenu(int currentItemId, juce::Component& target, std::function<void(int)> onChosen)
{
    // Returns before anything is chosen, so the lambda takes ownership of the callback.
    createDestinationMenu(currentItemId)
        .showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&target),
                       [onChosen = std::move(onChosen)](int result)
                       {
                           if (result > 0 && onChosen)
                               onChosen(result);
                       });
}
} // namespace Kordo::UI
