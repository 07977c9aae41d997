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
} // namespace varn::test
