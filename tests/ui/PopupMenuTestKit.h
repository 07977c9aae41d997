#pragma once

// Reading menus item by item, and driving the one a control has opened on the screen.
#include "support/WindowHarness.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace varn::test
{
struct MenuEntry
{
    int id;
    juce::String text;
    bool enabled;
    bool ticked;
    bool isSeparator;
    const juce::PopupMenu* submenu;
};

/** The top-level entries of `menu`, in order (submenus are not entered). */
inline std::vector<MenuEntry> entriesOf(const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        entries.push_back({ item.itemID, item.text, item.isEnabled, item.isTicked, item.isSeparator, item.subMenu.get() });
    }
    return entries;
}

/** Gives a window of ours the keyboard focus and waits until the X server agrees. Without a
    window manager nobody does this, and an open menu that finds no focused window of its
    application closes itself at once, as if the user had switched to another program. */
inline void focusWindow(juce::Component& topLevel)
{
    auto* peer = topLevel.getPeer();
    if (peer == nullptr)
        return;
    peer->grabFocus();
    for (int waited = 0; waited < 2000 && topLevel.getPeer() != nullptr && ! topLevel.getPeer()->isFocused(); waited += 5)
        WindowHarness::pump(5);
}

/** The menu window a control has just opened (menus are modal while they are open), or null.
    Like a real menu it takes the keys from then on. */
inline juce::Component* openMenuWindow()
{
    for (int waited = 0; waited < 1000 && juce::Component::getNumCurrentlyModalComponents() == 0; waited += 10)
        WindowHarness::pump(10);
    auto* menu = juce::Component::getCurrentlyModalComponent();
    if (menu != nullptr)
        focusWindow(*menu);
    return menu;
}

/** A key as the user types it into the open menu's own window. */
inline void pressInMenu(juce::Component& menuWindow, const juce::KeyPress& key)
{
    auto* peer = menuWindow.getPeer();
    ASSERT_NE(peer, nullptr) << "the menu has closed";
    peer->handleKeyPress(key);
    WindowHarness::pump(20);
}

/** Waits until no menu is open any more (the menu's result is delivered asynchronously). */
inline bool waitUntilMenusClosed()
{
    for (int waited = 0; waited < 1000 && juce::Component::getNumCurrentlyModalComponents() > 0; waited += 10)
        WindowHarness::pump(10);
    WindowHarness::pump(20);
    return juce::Component::getNumCurrentlyModalComponents() == 0;
}

/** Closes the open menu with `itemId`, which is what the menu does when that item is clicked. */
inline void closeMenuWith(juce::Component& menuWindow, int itemId)
{
    menuWindow.exitModalState(itemId);
    waitUntilMenusClosed();
}

/** Records every parameter change in the order the listeners hear it: "id=value". */
struct ParameterChangeLog : juce::AudioProcessorValueTreeState::Listener
{
    ParameterChangeLog(juce::AudioProcessorValueTreeState& observed, juce::StringArray observedIds)
        : state(observed), ids(std::move(observedIds))
    {
        for (const auto& id : ids)
            state.addParameterListener(id, this);
    }
    ~ParameterChangeLog() override
    {
        for (const auto& id : ids)
            state.removeParameterListener(id, this);
    }
    void parameterChanged(const juce::String& id, float value) override
    {
        changes.add(id + "=" + juce::String(value, 2));
    }

    juce::AudioProcessorValueTreeState& state;
    juce::StringArray ids;
    juce::StringArray changes;
};
} // namespace varn::test
