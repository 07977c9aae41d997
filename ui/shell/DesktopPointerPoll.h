#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Kordo::UI
{
/** Keeps the framework desktop's pointer poll off.

    Every text field registers itself with the desktop as a global mouse listener, and while any
    listener is registered the desktop asks the X server where the pointer is ten times a second
    (fifty while it moves), to tell the listeners of moves that happen outside the program's
    windows. No listener of ours wants those: a text field listens only for presses, which reach
    it through the window's own events, as every press, drag and move over our windows reaches
    the global listeners, poll or not; a pop-up menu follows the pointer on a timer of its own. So
    a window with a text field, left alone with the pointer elsewhere, woke itself and the server
    ten times a second for nothing.

    The desktop starts the poll again whenever a listener comes or goes and after every mouse
    event; on each vertical blank of the window (a callback the framework runs anyway) this stops
    it again, unless a modal component such as a menu is up, whose handling is left exactly as
    the framework has it. */
class DesktopPointerPoll
{
public:
    explicit DesktopPointerPoll(juce::Component& window);

    /** Whether the desktop polls the pointer now. Message thread. Nothing of the program reads
        it: it is kept for the idle editor test, which shows that the poll stays off after the
        text fields' events (each starts it again), where the questions it sends the X server
        show in no picture. */
    static bool isRunning();

private:
    void onVBlank();

    juce::VBlankAttachment vBlank;

    JUCE_DECLARE_NON_COPYABLE(DesktopPointerPoll)
};
} // namespace Kordo::UI
