#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace Kordo::UI
{
/** Tells the displays of one window when the player minimises it and when it comes back. The
    framework sends no word of either: it answers `isMinimised` when asked (on X11 by reading the
    window manager's WM_STATE from the server), and a minimised window's components still count
    as visible, so a display that only listens for visibility would keep ticking behind the icon.

    One watch serves every display of a window; it is kept with the window's top-level component
    and asks the window's peer four times a second, on the window's own vertical-blank callback,
    which the framework runs whether or not the window is minimised, so the watch adds no
    wake-up of its own. A window brought to the front (on X11, mapped again when restored) is
    asked at once. */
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

    void addListener(Listener& listener) { listeners.add(&listener); }
    void removeListener(Listener& listener) { listeners.remove(&listener); }

    /** The top-level component watched (null once it is gone). */
    juce::Component* getWindow() const noexcept { return window.getComponent(); }

    /** What the watch last learned from the window. */
    bool isMinimised() const noexcept { return minimised; }

    /** Asks the window now and tells the listeners of a change. */
    void check();

    /** Between two questions to a window that has stayed as it was. */
    static constexpr double checkIntervalMs = 250.0;

private:
    explicit MinimisedWatch(juce::Component& topLevel);

    void onVBlank();
    void componentBroughtToFront(juce::Component&) override { check(); }
    void componentVisibilityChanged(juce::Component&) override { check(); }
    void componentBeingDeleted(juce::Component&) override;

    juce::Component::SafePointer<juce::Component> window;
    std::unique_ptr<juce::VBlankAttachment> vBlank;
    juce::ListenerList<Listener> listeners;
    double lastCheckMs = 0.0;
    bool minimised = false;

    JUCE_DECLARE_NON_COPYABLE(MinimisedWatch)
};
} // namespace Kordo::UI
