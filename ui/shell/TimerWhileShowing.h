#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Kordo::UI
{
/** Runs a display's timer only while the display is on screen. A page behind another tab or a
    hidden tuner has nothing to poll, and every running timer wakes the program up to 30 times a
    second, which an idle editor pays for. Coming back on screen, the display first catches up
    (`catchUp`, typically one timer tick) and then ticks again. Any ancestor's visibility counts. */
class TimerWhileShowing : private juce::ComponentMovementWatcher
{
public:
    TimerWhileShowing(juce::Component& display, juce::Timer& displayTimer, int intervalMs,
                      std::function<void()> catchUpAction = {})
        : juce::ComponentMovementWatcher(&display), timer(displayTimer), interval(intervalMs),
          catchUp(std::move(catchUpAction))
    {
        update();
    }

    /** Looks again (a display added to its parent after construction). */
    void update()
    {
        const bool showing = getComponent() != nullptr && getComponent()->isShowing();
        if (showing && ! timer.isTimerRunning())
        {
            if (catchUp)
                catchUp();
            timer.startTimer(interval);
        }
        else if (! showing)
        {
            timer.stopTimer();
        }
    }

private:
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;
    void componentMovedOrResized(bool, bool) override {}
    void componentPeerChanged() override { update(); }
    void componentVisibilityChanged() override { update(); }

    juce::Timer& timer;
    const int interval;
    std::function<void()> catchUp;
};
} // namespace Kordo::UI
