#include "ui/shell/PageViewport.h"

namespace Kordo::UI
{
namespace
{
struct LastPageWheel
{
    bool valid = false;
    juce::int64 time = 0;
};

LastPageWheel& lastPageWheel()
{
    static LastPageWheel last;
    return last;
}
} // namespace

void WheelGesture::pageTookWheel(const juce::MouseEvent& event)
{
    lastPageWheel() = { true, event.eventTime.toMilliseconds() };
}

bool WheelGesture::continuesPageScroll(const juce::MouseEvent& event)
{
    const auto& last = lastPageWheel();
    const auto sinceLast = event.eventTime.toMilliseconds() - last.time;
    return last.valid && sinceLast >= 0 && sinceLast < restMilliseconds;
}

void PageViewport::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    // The framework's viewport takes only the events handed to it as their own (a child passing
    // the wheel up hands it on so); the same rule decides which events are the page's.
    if (event.eventComponent != this)
        return;
    // A combo box listens to its own text, so a notch over the text reaches the page twice: once
    // handed up by the text, once by the box as the text's listener. One notch, one step. The
    // time alone does not tell the two apart: the X server stamps several notches of a fast spin
    // with the same millisecond, and each of those is a step of its own. Both deliveries of one
    // notch happen while the desktop handles it, before it counts the next.
    const WheelEventId id { juce::Desktop::getInstance().getMouseWheelMoveCounter(), event.eventTime.toMilliseconds() };
    if (id == lastWheel)
        return;
    lastWheel = id;
    if (canScrollVertically())
        WheelGesture::pageTookWheel(event);
    juce::Viewport::mouseWheelMove(event, wheel);
}
} // namespace Kordo::UI
