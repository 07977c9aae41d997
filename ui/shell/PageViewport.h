#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Kordo::UI
{
/** Which component a wheel gesture belongs to. A wheel turned over a page scrolls it, and as the
    page moves its knobs slide under the still pointer: the notches still coming belong to the
    page, not to whichever knob now sits there. A gesture ends when the wheel rests or the pointer
    moves. Times are the events' own, so the answer depends only on what the user did. Message
    thread only. */
struct WheelGesture
{
    /** A rest this long between two wheel events starts a new gesture. */
    static constexpr juce::int64 restMilliseconds = 600;
    /** A pointer moved this far (screen pixels) since the last wheel event starts one too. */
    static constexpr float pointerSlack = 3.0f;

    /** A wheel event scrolled a page. */
    static void pageScrolled(const juce::MouseEvent& event);
    /** Whether this wheel event belongs to a gesture that has been scrolling a page. */
    static bool continuesPageScroll(const juce::MouseEvent& event);
    /** Forgets the gesture (a new window, a test starting afresh). */
    static void reset();
};

/** The viewport of a scrolling page of controls: every wheel event that scrolls it marks the
    gesture as a page scroll, so the page's knobs pass the rest of the gesture on to it. */
class PageViewport : public juce::Viewport
{
public:
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
};
} // namespace Kordo::UI
