#pragma once

#include "ui/shell/TimerWhileShowing.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace Kordo::UI
{
/** The header's logo: opens the about box on a click and, while an update is available, wears a
    pulsing download badge. Its timer runs only for that pulse, and only while the logo is on
    screen: a minimised window's badge has nobody to catch the eye of. */
class LogoComponent : public juce::Component,
                      public juce::SettableTooltipClient,
                      public juce::Timer
{
public:
    LogoComponent();

    /** Called by the header on every tick; unchanged values return at once, so the pulse is
        neither restarted nor anything repainted. */
    void setUpdateAvailable(bool available, const juce::String& version);

    void paint(juce::Graphics& g) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void timerCallback() override;

    bool isUpdateAvailable() const noexcept { return updateAvailable; }
    /** Whether the badge's pulse is ticking now. */
    bool isPulsing() const noexcept { return pulse != nullptr && pulse->isTicking(); }
    /** Holds the pulse still until the next change of state, for a caller that counts paints. */
    void holdPulse()
    {
        if (pulse != nullptr)
            pulse->hold();
    }
    float getPulsePhase() const noexcept { return pulsePhase; }

    std::function<void()> onClick;

private:
    void paintIcon(juce::Graphics& g, juce::Rectangle<float> icon) const;
    void paintBadge(juce::Graphics& g, juce::Rectangle<float> icon) const;
    void paintText(juce::Graphics& g, juce::Rectangle<float> icon) const;

    bool updateAvailable = false;
    juce::String latestVersion;
    float pulsePhase = 0.0f;
    std::unique_ptr<TimerWhileShowing> pulse; // while an update is available

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LogoComponent)
};
} // namespace Kordo::UI
