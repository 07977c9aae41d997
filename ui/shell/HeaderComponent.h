#pragma once

#include "ui/shell/AutomationSlider.h"
#include "ui/shell/BpmControlComponent.h"
#include "ui/shell/LogoComponent.h"
#include "ui/shell/MeterComponent.h"
#include "ui/shell/TunerComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

class KordoAudioProcessor;

namespace Kordo::UI
{
/** The 85 px strip at the top of the editor: TUNER, SETTINGS (standalone only), the logo or the
    tuner display, the looper transport, the tempo control (standalone only), the meter block and
    the INPUT, MASTER and PAN knobs with the LIMITER switch. The editor binds the knobs and
    switches to their parameters and drives updateMeters from its timer. The header paints
    nothing itself: the editor's background shows through. */
class HeaderComponent : public juce::Component
{
public:
    explicit HeaderComponent(KordoAudioProcessor& processor);
    ~HeaderComponent() override;

    /** One editor tick (30 Hz): the engine's published levels (linear RMS) and gain reductions
        (linear gains, 1 = none). Also mirrors the looper state into the transport buttons and
        refreshes the tempo control and the update badge. */
    void updateMeters(float in, float outL, float outR, float gate, float comp, float lim);
    /** Hands the update checker's verdict to the logo, which ignores unchanged values. */
    void refreshStatusIndicators();

    void resized() override;

    std::function<void()> onLogoClicked;
    std::function<void()> onSettingsClicked;

    LogoComponent& getLogo() noexcept { return logo; }
    TunerComponent& getTunerDisplay() noexcept { return tunerDisplay; }
    BpmControlComponent& getTempoControl() noexcept { return tempoControl; }
    juce::TextButton& getTunerButton() noexcept { return tunerButton; }
    juce::TextButton& getSettingsButton() noexcept { return settingsButton; }
    AutomationSlider& getInputKnob() noexcept { return inputKnob; }
    AutomationSlider& getMasterKnob() noexcept { return masterKnob; }
    AutomationSlider& getPanKnob() noexcept { return panKnob; }
    juce::ToggleButton& getLimiterButton() noexcept { return limiterButton; }
    juce::TextButton& getRecordButton() noexcept { return recordButton; }
    juce::TextButton& getPlayButton() noexcept { return playButton; }
    juce::TextButton& getStopButton() noexcept { return stopButton; }
    /** In the order IN, L, R, GATE, COMP, LIM. */
    MeterComponent& getMeter(int index) noexcept { return *meters[static_cast<size_t>(index)]; }
    CorrelationMeter& getBalanceMeter() noexcept { return balanceMeter; }

private:
    void setupKnob(juce::Slider& knob, juce::Label& caption, const juce::String& text);
    void setupTransportButton(juce::TextButton& button, const juce::String& text, juce::Colour colour,
                              std::function<void(bool)> toggleAction);
    void layOutMeters(juce::Rectangle<int> block);

    KordoAudioProcessor& processor;
    LogoComponent logo;
    juce::TextButton tunerButton;
    juce::TextButton settingsButton;
    TunerComponent tunerDisplay;
    BpmControlComponent tempoControl;
    // The editor binds them and gives each the parameter state and its ID, so their modulation
    // menus work.
    AutomationSlider inputKnob, masterKnob, panKnob;
    juce::Label inputCaption, masterCaption, panCaption;
    juce::ToggleButton limiterButton;
    juce::TextButton recordButton, playButton, stopButton;
    MeterComponent inMeter { MeterComponent::inputLevel, "IN" };
    MeterComponent leftMeter { MeterComponent::outputLevel, "L" };
    MeterComponent rightMeter { MeterComponent::outputLevel, "R" };
    MeterComponent gateMeter { MeterComponent::gainReduction, "GATE" };
    MeterComponent compMeter { MeterComponent::gainReduction, "COMP" };
    MeterComponent limMeter { MeterComponent::gainReduction, "LIM" };
    std::array<MeterComponent*, 6> meters { &inMeter, &leftMeter, &rightMeter, &gateMeter, &compMeter, &limMeter };
    CorrelationMeter balanceMeter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HeaderComponent)
};
} // namespace Kordo::UI
