#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Kordo::UI
{
/** Has the framework handle X events that already wait in Xlib's queue.

    The framework reads the X connection when its socket has data. A call that waits for the
    server (a sync, or the look for a finished paint after each one) also reads every event that
    arrived meanwhile into Xlib's queue; the socket is then empty and those events wait, unhandled,
    until the next byte comes. On a quiet desktop that is the player's next gesture: the Expose of
    a window that has just appeared waited half a second for the first click, and that click then
    paid for a repaint of the whole window on top of its own.

    On each vertical blank of the window (a callback the framework runs anyway), the wake looks at
    the length of Xlib's queue, which needs no round trip and no lock, and when events wait there
    it sends the window a client message of its own. Its arrival wakes the framework's reader,
    which handles the queue in order and ignores the message itself. Does nothing where there is no X display. */
class QueuedXEventWake
{
public:
    explicit QueuedXEventWake(juce::Component& window);

    /** How often any wake so far took the X lock to look at the queue closely: only at frames
        that found events waiting. Message thread. Nothing of the program reads it: it is kept
        for the idle editor test, which shows that the frames of an idle window take no lock and
        make no call into Xlib, something neither the window's pixels nor its timers show. */
    static juce::uint64 locksSoFar() noexcept { return locksTaken; }

private:
    void onVBlank();

    juce::Component& window;
    juce::VBlankAttachment vBlank;
    unsigned long wakeAtom = 0; // the client message's type, made on first use
    static inline juce::uint64 locksTaken = 0;

    JUCE_DECLARE_NON_COPYABLE(QueuedXEventWake)
};
} // namespace Kordo::UI
