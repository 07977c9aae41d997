// Xlib's own declarations and the framework's X11 layer (its display, and Xlib's functions as it
// loaded them) come with the framework's header only when asked for.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ui/shell/WindowStateEvents.h"

#include <cstdlib>

namespace Kordo::UI
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
juce::X11Symbols& x() { return *juce::X11Symbols::getInstance(); }
} // namespace

struct WindowStateEvents::Connection
{
    ::Display* display = nullptr;
    Atom wmState = 0;
};

std::shared_ptr<WindowStateEvents> WindowStateEvents::get()
{
    static std::weak_ptr<WindowStateEvents> shared;
    if (auto kept = shared.lock())
        return kept;
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return nullptr;
    // The display the framework opened, named as it names it.
    const char* name = std::getenv("DISPLAY");
    auto connection = std::make_unique<Connection>();
    connection->display = x().xOpenDisplay(name != nullptr && *name != 0 ? name : ":0.0");
    if (connection->display == nullptr)
        return nullptr;
    connection->wmState = x().xInternAtom(connection->display, "WM_STATE", False);
    const auto descriptor = x().xConnectionNumber(connection->display);
    std::shared_ptr<WindowStateEvents> made(new WindowStateEvents(std::move(connection)));
    // The event loop copies the callbacks of every ready descriptor before it calls the first, so
    // this one can still be called after an earlier callback of the same round let the last hold
    // on the connection go (a window deleted by its own X event): it reads through a weak hold,
    // and keeps the connection while it reads, since a follower told of a change may let the
    // last other hold go.
    juce::LinuxEventLoop::registerFdCallback(descriptor, [weak = std::weak_ptr<WindowStateEvents>(made)](int) {
        if (const auto kept = weak.lock())
            kept->read();
    });
    shared = made;
    return made;
}

WindowStateEvents::WindowStateEvents(std::unique_ptr<Connection> opened) : connection(std::move(opened)) {}

WindowStateEvents::~WindowStateEvents()
{
    juce::LinuxEventLoop::unregisterFdCallback(x().xConnectionNumber(connection->display));
    x().xCloseDisplay(connection->display);
}

void WindowStateEvents::follow(juce::pointer_sized_uint window, const void* follower, std::function<void()> changed)
{
    followed[window] = { follower, std::move(changed) };
    x().xSelectInput(connection->display, static_cast<::Window>(window), StructureNotifyMask | PropertyChangeMask);
    x().xFlush(connection->display);
}

void WindowStateEvents::forget(juce::pointer_sized_uint window, const void* follower)
{
    const auto found = followed.find(window);
    if (found == followed.end() || found->second.who != follower)
        return;
    followed.erase(found);
    // A window already destroyed answers with an error, which the framework's handler ignores.
    x().xSelectInput(connection->display, static_cast<::Window>(window), NoEventMask);
    x().xFlush(connection->display);
}

void WindowStateEvents::read()
{
    auto* display = connection->display;
    while (x().xPending(display) > 0)
    {
        XEvent event {};
        x().xNextEvent(display, &event);
        const bool tells = event.type == MapNotify || event.type == UnmapNotify
                           || (event.type == PropertyNotify && event.xproperty.atom == connection->wmState);
        if (! tells)
            continue;
        const auto found = followed.find(static_cast<juce::pointer_sized_uint>(event.xany.window));
        if (found != followed.end())
        {
            const auto changed = found->second.changed; // the call may forget the window
            changed();
        }
    }
}
#else
struct WindowStateEvents::Connection
{
};

std::shared_ptr<WindowStateEvents> WindowStateEvents::get() { return nullptr; }
WindowStateEvents::WindowStateEvents(std::unique_ptr<Connection> opened) : connection(std::move(opened)) {}
WindowStateEvents::~WindowStateEvents() = default;
void WindowStateEvents::follow(juce::pointer_sized_uint, const void*, std::function<void()>) {}
void WindowStateEvents::forget(juce::pointer_sized_uint, const void*) {}
void WindowStateEvents::read() {}
#endif
} // namespace Kordo::UI
