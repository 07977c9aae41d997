#pragma once

#include "ui/shell/AutomationSlider.h"
#include "ui/shell/RepaintOnChange.h"
#include "ui/shell/TimerWhileShowing.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

namespace Kordo::UI
{
/** A ten-band graphic EQ: one knob per band, bound to prefix + "31Hz" … prefix + "16kHz", an
    optional "ON" switch bound to prefix + "Enabled", and the response drawn as a filled curve
    through the band gains. While on screen its 30 Hz timer compares what it last drew with the
    switch and the band values, so the curve follows the knobs, automation and presets without
    listening to any of them, and a panel where nothing changed costs no drawing. A change
    repaints the whole panel, also where a knob or the switch has already repainted its own
    part of it. */
class GraphicEqPanel : public juce::Component, private juce::Timer
{
public:
    GraphicEqPanel();
    ~GraphicEqPanel() override;

    /** Builds the controls; called once, right after construction, by the owning page. */
    void setup(juce::AudioProcessorValueTreeState& state, const juce::String& prefix, const juce::String& panelTitle,
               bool withEnableToggle);

    void paint(juce::Graphics& g) override;
    void resized() override;

    static constexpr int numBands = 10;

    /** Whether the EQ counts as switched on: the switch's state, or always without a switch. */
    bool isSwitchedOn() const;

    /** Where band k (0 … 9) is drawn at `gainDb`, in the panel's coordinates. */
    juce::Point<float> curvePoint(int band, float gainDb) const;

    juce::String title = "POST EQ";
    bool showEnableToggle = true;
    juce::TextButton enableToggle;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> enableAttachment;
    std::vector<std::unique_ptr<AutomationSlider>> bandSliders;
    std::vector<std::unique_ptr<juce::Label>> bandLabels;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> bandAttachments;

private:
    void timerCallback() override;
    /** The switch and the band values, as the curve is drawn from them. */
    using Shown = std::array<double, numBands + 1>;
    Shown drawnFrom() const;

    RepaintOnChange<Shown> shown;
    RepaintOnChange<bool> bandsOn; // the switch state the bands were last set to
    std::unique_ptr<TimerWhileShowing> polling; // made by setup

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GraphicEqPanel)
};
} // namespace Kordo::UI
