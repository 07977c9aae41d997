#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Kordo::UI
{
/** Makes a list move three whole rows per notch of a mouse wheel, whatever its row height.

    The framework scrolls a list by 14 × row height × the wheel's delta per event, which on X11
    (a notch is 50/256) is 71 pixels of 26-pixel rows: 2.7 rows, so every notch leaves a row cut
    at the top and the rows drift under the pointer. This takes each notch's move as made and sets
    the list three rows on from where it stood, on a row's edge. A trackpad's smooth scrolling and
    a wheel turned over the scroll bar keep the framework's own steps. Attach it once the list's
    model is set; it lives no longer than the list. */
class WholeRowWheel final : private juce::MouseListener, private juce::ComponentListener
{
public:
    static constexpr int rowsPerNotch = 3;

    explicit WholeRowWheel(juce::ListBox& list);
    ~WholeRowWheel() override;

    WholeRowWheel(const WholeRowWheel&) = delete;
    WholeRowWheel& operator=(const WholeRowWheel&) = delete;

private:
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void componentMovedOrResized(juce::Component& content, bool wasMoved, bool wasResized) override;

    juce::ListBox& list;
    juce::Component::SafePointer<juce::Component> content;
    // Where the list stood before its last move, and after it.
    int previousTop = 0, top = 0;
};
} // namespace Kordo::UI
