#pragma once

namespace varn::test
{
/** What a window manager does to a top-level window when the player minimises it and brings it
    back, for an X server without one (Xvfb): minimising records the iconic state in the window's
    WM_STATE property and unmaps the window; restoring records the normal state and maps it again.
    JUCE reads WM_STATE to tell whether its window is minimised. `window` is the native handle of
    the component's peer. Throws std::runtime_error naming DISPLAY when no X server answers. */
void minimiseLikeAWindowManager(unsigned long window);
void restoreLikeAWindowManager(unsigned long window);

/** Makes the X server know the window-manager atoms (WM_STATE, WM_CHANGE_STATE), as every window
    manager does at its start: JUCE looks them up once, at its first window, and without them
    never sees a window as minimised. Call before the first window; keeps a connection to the X
    server open for the life of the process; does nothing without an X display. */
void declareWindowManagerAtoms();

/** True when the X server shows a top-level window of the process with this id (by the
    _NET_WM_PID every JUCE window carries); false also without an X display. */
bool showsAWindowOfProcess(long processId);
} // namespace varn::test
