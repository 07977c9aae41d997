#pragma once

// The framework's own X connection, as far as tests of its event handling need it: what waits in
// Xlib's queue, an event left there the way a call that waits for the server leaves one, and how
// many requests the program has sent the server.

#include <juce_gui_basics/juce_gui_basics.h>

namespace varn::test
{
/** Events Xlib has already read off the framework's connection and not yet handed out. */
int eventsInXlibsQueue();

/** How many requests the framework's connection has sent the X server so far (a question, a
    paint, a property change): a window left alone sends none. */
unsigned long requestsSentToXServer();

/** Sends `window` an Expose of `area` and syncs, as the framework's own calls that wait for the
    server do: the sync reads the event into Xlib's queue and leaves the socket empty, so nothing
    tells the framework's reader that it is there. */
void leaveAnExposeInXlibsQueue(juce::Component& window, juce::Rectangle<int> area);
} // namespace varn::test
