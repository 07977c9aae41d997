#pragma once

#include "ui/shell/KelvarisLookAndFeel.h"
#include "ui/shell/RepaintOnChange.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class KordoAudioProcessor;

namespace Kordo::UI
{
/** The standalone tempo: a number box bound to standaloneBpm and a TAP button. With a host tempo
    both lock and the button reads SYNC. */
class BpmControlComponent : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** Only the number box of the linear-bar slider shows, and the TAP caption is bold. */
    class BpmSliderLaf : public KelvarisLookAndFeel
    {
    public:
        juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
        void drawLinearSlider(juce::Graphics&, int, int, int, int, float, float, float, juce::Slider::SliderStyle,
                              juce::Slider&) override
        {
        }
    };

    explicit BpmControlComponent(KordoAudioProcessor& processor);
    ~BpmControlComponent() override;

    /** Averages the last four intervals between taps; a pause of 2.5 s starts a new sequence. */
    void handleTap();
    /** Called by the header on every tick while the control is visible. */
    void refreshTempoDisplay();
    void resized() override;

    /** Where taps read the time in ms; a test sets its own clock. */
    std::function<juce::int64()> clock = [] { return juce::Time::currentTimeMillis(); };

    juce::Slider& getTempoSlider() noexcept { return tempoSlider; }
    juce::TextButton& getTapButton() noexcept { return tapButton; }

private:
    KordoAudioProcessor& processor;
    BpmSliderLaf sliderLaf;
    juce::Slider tempoSlider;
    juce::TextButton tapButton;
    juce::Label caption;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    RepaintOnChange<std::pair<bool, double>> shownTempo; // host or own tempo, and the tempo, as last shown
    std::vector<double> tapIntervals;
    juce::int64 lastTapTime = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BpmControlComponent)
};
} // namespace Kordo::UI
