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

int ignoreError(Display*, XErrorEvent*) { return 0; }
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

bool showsAWindowOfProcess(long processId)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    // The other process makes and destroys windows while this one looks: a window listed by the
    // query may be gone before its property is read. Xlib's default handler would end this process
    // for that BadWindow (and leave the other one running); here such a window just does not count.
    const auto previousHandler = XSetErrorHandler(ignoreError);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    bool shown = false;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count && ! shown; ++i)
        {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, remaining = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                   &remaining, &data) == Success
                && data != nullptr && format == 32 && items == 1)
            {
                XWindowAttributes attributes {};
                shown = *reinterpret_cast<const long*>(data) == processId
                        && XGetWindowAttributes(display, children[i], &attributes) != 0
                        && attributes.map_state == IsViewable;
            }
            if (data != nullptr)
                XFree(data);
        }
        if (children != nullptr)
            XFree(children);
    }
    XSync(display, False);
    XSetErrorHandler(previousHandler);
    XCloseDisplay(display);
    return shown;
}
} // namespace varn::test
