#pragma once

#include "ui/shell/MinimisedWatch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace Kordo::UI
{
/** Runs a display's timer only while the display is on screen. A page behind another tab, a
    hidden tuner or any display of a minimised window has nothing to poll. Coming back on screen,
    the display first catches up (`catchUp`, typically one timer tick) and then ticks again. Any
    ancestor's visibility counts, and the window's minimised state as its MinimisedWatch reports it.

    The ticks ride on the window's own vertical-blank callback, which the framework runs for every
    window anyway (60 to 100 times a second), instead of a timer of the display's own: each
    running timer wakes the framework's timer thread and the message thread once more per tick,
    and a dozen displays at 30 Hz with different phases cost an idle editor hundreds of wake-ups
    a second. On the shared callback every display is served by a wake-up that happens anyway;
    a display ticks on the first vertical blank at least `intervalMs` after its last tick (a few
    milliseconds early counts, so that 30 Hz stays 30 Hz on a 60 Hz display). */
class TimerWhileShowing : private juce::ComponentMovementWatcher, private MinimisedWatch::Listener
{
public:
    TimerWhileShowing(juce::Component& display, juce::Timer& displayTimer, int intervalMs,
                      std::function<void()> catchUpAction = {})
        : juce::ComponentMovementWatcher(&display), timer(displayTimer), interval(intervalMs),
          catchUp(std::move(catchUpAction))
    {
        update();
    }

    ~TimerWhileShowing() override
    {
        if (watch != nullptr)
            watch->removeListener(*this);
    }

    bool isTicking() const noexcept { return ticking; }

    /** How many ticks every display of the program has been given so far: a window whose
        displays all rest adds none. Message thread. Nothing of the program reads it: it is kept
        for the window tests, which show that the displays tick on screen and not at all behind a
        minimised window; ticks that draw nothing new leave no other trace. */
    static juce::uint64 ticksSoFar() noexcept { return ticksGiven; }

    /** Stops the ticks for good, shown or not: for a caller that runs them itself, tick by tick. */
    void hold()
    {
        held = true;
        update();
    }

    /** Looks again (a display added to its parent after construction). */
    void update()
    {
        auto* display = getComponent();
        watchWindowOf(display);
        const bool showing = ! held && display != nullptr && display->isShowing();
        if (showing)
        {
            if (! ticking && catchUp)
                catchUp();
            if (! ticking)
                lastTickMs = juce::Time::getMillisecondCounterHiRes();
            ticking = true;
            if (vBlank == nullptr || display->getPeer() != peer)
            {
                peer = display->getPeer();
                vBlank = std::make_unique<juce::VBlankAttachment>(display, [this] { onVBlank(); });
            }
        }
        else
        {
            ticking = false;
            // A display that hides itself from its own tick keeps the attachment (idle) until it
            // is looked at again: the attachment is the caller then.
            if (! inTick)
            {
                vBlank.reset();
                peer = nullptr;
            }
        }
    }

private:
    /** Listens to the watch of the window the display is on, once it is on one. */
    void watchWindowOf(juce::Component* display)
    {
        auto* window = display != nullptr && display->getPeer() != nullptr ? display->getTopLevelComponent() : nullptr;
        if (window == (watch != nullptr ? watch->getWindow() : nullptr))
            return;
        if (watch != nullptr)
            watch->removeListener(*this);
        watch = window != nullptr ? MinimisedWatch::of(*window) : nullptr;
        if (watch != nullptr)
            watch->addListener(*this);
    }

    void windowMinimisedChanged() override { update(); }

    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;
    void componentMovedOrResized(bool, bool) override {}
    void componentPeerChanged() override { update(); }
    void componentVisibilityChanged() override { update(); }

    void onVBlank()
    {
        // Half a 100 Hz frame of slack: a 33 ms interval then ticks on every second blank at
        // 60 Hz and every third at 100 Hz.
        constexpr double earlyMs = 5.0;
        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (! ticking || now - lastTickMs < interval - earlyMs)
            return;
        lastTickMs = now;
        ++ticksGiven;
        const juce::ScopedValueSetter<bool> during(inTick, true);
        timer.timerCallback();
    }

    juce::Timer& timer;
    MinimisedWatch::Ptr watch;
    const int interval;
    std::function<void()> catchUp;
    std::unique_ptr<juce::VBlankAttachment> vBlank;
    juce::ComponentPeer* peer = nullptr;
    double lastTickMs = 0.0;
    bool ticking = false;
    bool inTick = false;
    bool held = false;
    static inline juce::uint64 ticksGiven = 0;
};
} // namespace Kordo::UI
