// Xlib's own declarations and the framework's X11 layer (the display it opened, and Xlib's
// functions as it loaded them) come with the framework's header only when asked for.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ui/shell/QueuedXEventWake.h"

namespace Kordo::UI
{
QueuedXEventWake::QueuedXEventWake(juce::Component& windowToWake)
    : window(windowToWake), vBlank(&windowToWake, [this] { onVBlank(); })
{
}

void QueuedXEventWake::onVBlank()
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    // Nearly every frame finds the queue empty. Its length is a field of the connection that only
    // a read of the connection changes, and the framework reads it on this thread only: looking at
    // it costs no lock and no call (nor a search of the desktop's windows for this one's peer). A
    // queue that fills meanwhile is seen at the next frame.
    if (display == nullptr || QLength(display) == 0)
        return;
    auto* peer = window.getPeer();
    if (peer == nullptr)
        return;

    ++locksTaken;
    auto* x = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    if (x->xEventsQueued(display, QueuedAlready) == 0)
        return;
    if (wakeAtom == 0)
        wakeAtom = juce::XWindowSystemUtilities::Atoms::getCreating(display, "VARN_QUEUED_EVENTS_WAKE");

    XEvent wake {};
    wake.xclient.type = ClientMessage;
    wake.xclient.window = reinterpret_cast<::Window>(peer->getNativeHandle());
    wake.xclient.message_type = wakeAtom;
    wake.xclient.format = 32;
    x->xSendEvent(display, wake.xclient.window, False, NoEventMask, &wake);
    x->xFlush(display);
#endif
}
} // namespace Kordo::UI
