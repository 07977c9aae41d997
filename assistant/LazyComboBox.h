#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Kordo::UI
{
/** A combo box that fills itself on first use: the first popup calls `loader`, which fetches the
    items (the box stays shut meanwhile, and further clicks are ignored) and calls its done
    callback, which opens the list. Clearing `loaded` makes the next popup fetch again. */
class LazyComboBox : public juce::ComboBox
{
public:
    void showPopup() override;

    std::function<void(std::function<void()>)> loader;
    bool loaded = false;
    bool loading = false;
};
} // namespace Kordo::UI
