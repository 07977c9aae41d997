#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Kordo::UI
{
/** The header's logo: opens the about box on a click and, while an update is available, wears a
    pulsing download badge. Its timer runs only for that pulse. */
class LogoComponent : public juce::Component,
                      public juce::SettableTooltipClient,
                      public juce::Timer
{
public:
    LogoComponent();

    /** Called by the header on every tick; unchanged values return at once, so the pulse timer is
        neither restarted nor anything repainted. */
    void setUpdateAvailable(bool available, const juce::String& version);

    void paint(juce::Graphics& g) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void timerCallback() override;

    bool isUpdateAvailable() const noexcept { return updateAvailable; }
    float getPulsePhase() const noexcept { return pulsePhase; }

    std::function<void()> onClick;

private:
    void paintIcon(juce::Graphics& g, juce::Rectangle<float> icon) const;
    void paintBadge(juce::Graphics& g, juce::Rectangle<float> icon) const;
    void paintText(juce::Graphics& g, juce::Rectangle<float> icon) const;

    bool updateAvailable = false;
    juce::String latestVersion;
    float pulsePhase = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LogoComponent)
};
} // namespace Kordo::UI
