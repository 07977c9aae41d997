#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>

namespace Kordo::UI
{
/** Tells of the moments a top-level window is mapped, unmapped or given a new window-manager
    state (WM_STATE: minimised, or back), which the framework reads off the X server but drops.
    One connection of its own to the X server serves the whole program; it asks the server to
    tell of each followed window's property and mapping changes, and the framework's event loop
    wakes the message thread when such an event comes, and only then. Message thread. */
class WindowStateEvents
{
public:
    /** The connection, opened on first request and closed with the last holder; null where there
        is no X display. */
    static std::shared_ptr<WindowStateEvents> get();

    ~WindowStateEvents();

    /** Calls `changed` at each such event of the native `window` from now on, for `follower`. */
    void follow(juce::pointer_sized_uint window, const void* follower, std::function<void()> changed);
    /** Stops the calls `follower` asked for (a window another follower took over stays followed). */
    void forget(juce::pointer_sized_uint window, const void* follower);

private:
    struct Connection;
    struct Follower
    {
        const void* who;
        std::function<void()> changed;
    };

    explicit WindowStateEvents(std::unique_ptr<Connection> connection);
    void read();

    std::unique_ptr<Connection> connection;
    std::map<juce::pointer_sized_uint, Follower> followed;

    JUCE_DECLARE_NON_COPYABLE(WindowStateEvents)
};
} // namespace Kordo::UI
