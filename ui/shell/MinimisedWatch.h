#pragma once

#include "ui/shell/WindowStateEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace Kordo::UI
{
/** Tells the displays of one window when the player minimises it and when it comes back. The
    framework sends no word of either: it answers `isMinimised` when asked (on X11 by reading the
    window manager's WM_STATE from the server, a round trip), and a minimised window's components
    still count as visible, so a display that only listens for visibility would keep ticking
    behind the icon.

    One watch serves every display of a window; it is kept with the window's top-level component.
    It asks the window's peer only when the window's state may have changed (WindowStateEvents),
    and when the window is brought to the front, shown or hidden: a window left as it is costs no
    question and no wake-up. */
class MinimisedWatch : public juce::ReferenceCountedObject, private juce::ComponentListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MinimisedWatch>;

    struct Listener
    {
        virtual ~Listener() = default;
        /** The window was minimised or came back; `Component::isShowing` now says which. */
        virtual void windowMinimisedChanged() = 0;
    };

    /** The watch of the window `component` is shown in, made on first request. Message thread. */
    static Ptr of(juce::Component& component);

    ~MinimisedWatch() override;

    void addListener(Listener& listener) { listeners.addIfNotAlreadyThere(&listener); }
    void removeListener(Listener& listener) { listeners.removeAllInstancesOf(&listener); }

    /** The top-level component watched (null once it is gone). */
    juce::Component* getWindow() const noexcept { return window.getComponent(); }

    /** What the watch last learned from the window. */
    bool isMinimised() const noexcept { return minimised; }

    /** Asks the window now and tells the listeners of a change. */
    void check();

    /** How many times any watch has asked its window so far: a window left as it is adds none.
        Message thread. Nothing of the program reads it: it is kept for the idle editor test,
        which shows that an idle window costs no question to the X server (each a round trip that
        wakes the server and the program), a cost no picture and no timer of ours shows. */
    static juce::uint64 questionsSoFar() noexcept { return questionsAsked; }

private:
    explicit MinimisedWatch(juce::Component& topLevel);

    /** Has the shared connection tell of the events of the window's current peer. */
    void followPeer();
    void componentBroughtToFront(juce::Component&) override { check(); }
    void componentVisibilityChanged(juce::Component&) override { check(); }
    void componentBeingDeleted(juce::Component&) override;

    juce::Component::SafePointer<juce::Component> window;
    std::shared_ptr<WindowStateEvents> events;
    juce::pointer_sized_uint followed = 0; // the native window the events come for
    juce::Array<Listener*> listeners;
    bool minimised = false;
    static inline juce::uint64 questionsAsked = 0;

    JUCE_DECLARE_NON_COPYABLE(MinimisedWatch)
};
} // namespace Kordo::UI
