#include "ui/shell/PageViewport.h"

namespace Kordo::UI
{
namespace
{
struct LastPageScroll
{
    bool valid = false;
    juce::int64 time = 0;
    juce::Point<float> screenPosition;
};

LastPageScroll& lastPageScroll()
{
    static LastPageScroll last;
    return last;
}
} // namespace

void WheelGesture::pageScrolled(const juce::MouseEvent& event)
{
    auto& last = lastPageScroll();
    last.valid = true;
    last.time = event.eventTime.toMilliseconds();
    last.screenPosition = event.getScreenPosition().toFloat();
}

bool WheelGesture::continuesPageScroll(const juce::MouseEvent& event)
{
    const auto& last = lastPageScroll();
    if (! last.valid)
        return false;
    const auto sinceLast = event.eventTime.toMilliseconds() - last.time;
    return sinceLast >= 0 && sinceLast < restMilliseconds
           && event.getScreenPosition().toFloat().getDistanceFrom(last.screenPosition) <= pointerSlack;
}

void WheelGesture::reset()
{
    lastPageScroll() = {};
}

void PageViewport::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    WheelGesture::pageScrolled(event);
    juce::Viewport::mouseWheelMove(event, wheel);
}
} // namespace Kordo::UI
