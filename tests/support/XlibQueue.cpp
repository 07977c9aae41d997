// Xlib's declarations and the framework's X11 layer come with its header only when asked for.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "support/XlibQueue.h"

namespace varn::test
{
int eventsInXlibsQueue()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    // QueuedAlready counts only what Xlib has already read, without flushing or reading the
    // connection, so asking leaves the queue as it was.
    return juce::X11Symbols::getInstance()->xEventsQueued(display, QueuedAlready);
}

unsigned long requestsSentToXServer()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    // NextRequest is the serial number the next request will get: at 101, the last one issued was
    // 100.
    return NextRequest(display) - 1;
}

void leaveAnExposeInXlibsQueue(juce::Component& window, juce::Rectangle<int> area)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto* x = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    XEvent expose {};
    expose.xexpose.type = Expose;
    expose.xexpose.window = reinterpret_cast<::Window>(window.getPeer()->getNativeHandle());
    expose.xexpose.x = area.getX();
    expose.xexpose.y = area.getY();
    expose.xexpose.width = area.getWidth();
    expose.xexpose.height = area.getHeight();
    x->xSendEvent(display, expose.xexpose.window, False, ExposureMask, &expose);
    // The round trip makes Xlib read the returned Expose into its queue without dispatching it;
    // False keeps queued events instead of discarding them.
    x->xSync(display, False);
}
} // namespace varn::test
