#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Kordo::UI
{
/** Which component a wheel gesture belongs to. A wheel turned over a page scrolls it, and as the
    page moves its knobs slide under the still pointer: every notch until the wheel rests belongs
    to the page, not to whichever knob now sits there, also the notches that find the page at its
    end. Times are the events' own, so the answer depends only on what the player did, never on
    how fast the events were handled; and only on times: where a component stood when the event
    was made is gone once the page has moved. Message thread only. */
struct WheelGesture
{
    /** A pause this long between two wheel events ends a gesture. */
    static constexpr juce::int64 restMilliseconds = 600;

    /** A scrolling page took this wheel event (it scrolled, or stood at its end). */
    static void pageTookWheel(const juce::MouseEvent& event);
    /** Whether this wheel event comes before the wheel has rested since a page last took one: the
        gesture is the page's, and a control under the pointer passes the event on to it. */
    static bool continuesPageScroll(const juce::MouseEvent& event);
};

/** The viewport of a scrolling page of controls: every wheel event it takes while its page is
    taller than the view marks the gesture as the page's, so the page's knobs pass the rest of the
    gesture on to it. A page that fits its view takes no gesture from its knobs. */
class PageViewport : public juce::Viewport
{
public:
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

private:
    /** Which wheel event of the window system a delivery carries: the desktop's count of wheel
        events, which moves once for each as it arrives, and the event's own time. */
    struct WheelEventId
    {
        int count = -1;
        juce::int64 time = 0;
        bool operator==(const WheelEventId& other) const { return count == other.count && time == other.time; }
    };
    WheelEventId lastWheel; // the last wheel event taken
};
} // namespace Kordo::UI
