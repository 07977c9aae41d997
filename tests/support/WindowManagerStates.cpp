// Kept apart from the window harness: Xlib's macros (None, Bool, KeyPress ...) clash with JUCE's.
#include "support/WindowManagerStates.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdexcept>

namespace varn::test
{
namespace
{
/** Sets WM_STATE as a window manager does (ICCCM 4.1.3.1: the state and an icon window, none). */
void setWindowState(unsigned long window, long state, bool mapped)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        throw std::runtime_error("no X display: set DISPLAY or run under xvfb-run");

    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    const long data[2] { state, 0 };
    XChangeProperty(display, window, wmState, wmState, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data), 2);
    if (mapped)
        XMapWindow(display, window);
    else
        XUnmapWindow(display, window);
    XSync(display, False);
    XCloseDisplay(display);
}
} // namespace

void minimiseLikeAWindowManager(unsigned long window) { setWindowState(window, IconicState, false); }

void restoreLikeAWindowManager(unsigned long window) { setWindowState(window, NormalState, true); }

void declareWindowManagerAtoms()
{
    // The connection stays open for the life of the process: an X server whose last client leaves
    // resets, and forgets every atom but its built-in ones.
    static Display* const display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;
    XInternAtom(display, "WM_STATE", False);
    XInternAtom(display, "WM_CHANGE_STATE", False);
    XSync(display, False);
}
} // namespace varn::test
