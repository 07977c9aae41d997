#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Kordo::UI
{
/** The destination menu of a modulation slot: "None", a separator, then the 176 destinations in
    16 category submenus. Item id = destination index + 1, the ids of the slot's choice combo box;
    the item of `currentItemId` is ticked. */
juce::PopupMenu createDestinationMenu(int currentItemId);

/** Opens the menu at `target` and returns at once. `onChosen` later receives the chosen item id;
    a dismissed menu calls nothing. The caller guards its own lifetime inside `onChosen`. */
void showDestinationMenu(int currentItemId, juce::Component& target, std::function<void(int)> onChosen);
} // namespace Kordo::UI
