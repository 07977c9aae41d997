#include "presets/browser/WholeRowWheel.h"

namespace Kordo::UI
{
WholeRowWheel::WholeRowWheel(juce::ListBox& listToStep) : list(listToStep)
{
    list.addMouseListener(this, true);
    if (auto* viewport = list.getViewport())
        if ((content = viewport->getViewedComponent()) != nullptr)
        {
            content->addComponentListener(this);
            previousTop = top = viewport->getViewPositionY();
        }
}

WholeRowWheel::~WholeRowWheel()
{
    if (content != nullptr)
        content->removeComponentListener(this);
    list.removeMouseListener(this);
}

void WholeRowWheel::componentMovedOrResized(juce::Component& moved, bool wasMoved, bool)
{
    if (! wasMoved)
        return;
    previousTop = top;
    top = -moved.getY();
}

void WholeRowWheel::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    auto* viewport = list.getViewport();
    if (wheel.isSmooth || wheel.deltaY == 0.0f || viewport == nullptr || content == nullptr)
        return;
    // Over the scroll bar (or the list's own border, which hands the wheel to the scroll bar) the
    // list moves later, by the scroll bar's steps.
    if (event.eventComponent == &list || dynamic_cast<juce::ScrollBar*>(event.eventComponent) != nullptr
        || event.eventComponent->findParentComponentOfClass<juce::ScrollBar>() != nullptr)
        return;

    const int rowHeight = juce::jmax(1, list.getRowHeight());
    const int lowest = juce::jmax(0, content->getHeight() - viewport->getMaximumVisibleHeight());
    const int direction = wheel.deltaY > 0.0f ? -1 : 1; // the wheel turned away from the player shows earlier rows
    const int now = viewport->getViewPositionY();
    // The framework left the list where it stood only at the end it moves toward; there it stays.
    if ((direction < 0 && now <= 0) || (direction > 0 && now >= lowest))
        return;
    // Otherwise its move just made was this notch's: go on from where the list stood before it.
    const int from = juce::roundToInt(static_cast<double>(previousTop) / rowHeight) * rowHeight;
    viewport->setViewPosition(viewport->getViewPositionX(), juce::jlimit(0, lowest, from + direction * rowsPerNotch * rowHeight));
}
} // namespace Kordo::UI
