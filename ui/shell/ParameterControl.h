#pragma once

#include "ui/shell/AutomationSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace Kordo::UI
{
/** The combo box of a choice parameter; its own type so pages and tests can tell it apart. */
class ParameterComboBox : public juce::ComboBox
{
public:
    ParameterComboBox() : juce::ComboBox(juce::String()) {}
    ~ParameterComboBox() override;
};

/** A caption and the one widget that suits a parameter: a rotary AutomationSlider for numbers, a
    toggling button for switches, a combo box for choices, and for a modulation slot's destination
    a button that opens the destination menu. The widget is bound to the parameter and carries its
    help text as tooltip.

    Pages restyle and lay out the members after construction, and learn the kind of control from
    which attachment is set, so everything stays public. Declaration order matters: the
    attachments go before the widgets they observe. */
class ParameterControl : public juce::Component
{
public:
    ParameterControl(juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                     const juce::String& caption);
    ~ParameterControl() override;

    void resized() override;

    /** For a switch bound to a bypass parameter: the button lights while the parameter is off,
        that is while its module sounds, as every other module switch does, and a click writes the
        opposite of what the button then shows. The parameter keeps its meaning for the host,
        presets and the assistant. Does nothing for a control that is not a switch. */
    void lightWhileParameterOff();

    juce::Label label;
    AutomationSlider slider;
    juce::TextButton toggleButton;
    ParameterComboBox comboBox;
    juce::TextButton destinationButton;
    // Never shown: holds a bypass switch's parameter state for lightWhileParameterOff, as the
    // combo box does for the destination button.
    juce::TextButton bypassModel;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> sliderAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> buttonAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> comboAttachment;
    juce::String parameterId;

private:
    void buildDestinationButton(juce::AudioProcessorValueTreeState& state, const juce::AudioParameterChoice& choice);
    void showDestinationChoices();

    juce::AudioProcessorValueTreeState& parameterState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ParameterControl)
};
} // namespace Kordo::UI
