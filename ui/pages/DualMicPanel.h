#pragma once

#include "ui/shell/ParameterControl.h"

#include <functional>
#include <memory>
#include <vector>

namespace Kordo::UI
{
/** The dual-microphone cabinet: two microphone columns (A amber, B cyan), each with its type,
    placement, level, pan, phase and its own impulse-response file, the blend between them in the
    middle, and the switch that turns the pair on. While the pair is off the panel is darkened and
    only its switch answers. */
class DualMicPanel : public juce::Component, public juce::Button::Listener
{
public:
    DualMicPanel(juce::AudioProcessorValueTreeState& state, std::function<void(int, const juce::String&)> onIrLoaded);
    ~DualMicPanel() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;

    /** Makes the microphone controls live exactly while the cabinet is active and the pair is on. */
    void updateEnablement(bool cabinetActive);

    /** Opens the file dialog for microphone A (0) or B (any other value). */
    void launchIrPicker(int mic);

    /** The dialog's answer for a microphone: an existing file goes to onIrLoaded and its name is
        shown under that microphone; anything else changes nothing. */
    void irFileChosen(int mic, const juce::File& file);

    /** The first control bound to `parameterId`, or null. */
    ParameterControl* findControl(const juce::String& parameterId) const;

    std::function<void(int, const juce::String&)> onIrLoaded;
    bool dualActive = false;
    int headerHeight = 32;
    int slotWidth = 160;
    int blendWidth = 110;

    /** Type, tilt, distance, level and pan of A, the same of B, then the blend. */
    std::vector<std::unique_ptr<ParameterControl>> controls;
    std::unique_ptr<juce::TextButton> phaseAButton, phaseBButton;
    juce::TextButton dualMicToggle { "DUAL MIC" };
    juce::TextButton loadIrAButton { "Load IR A..." };
    juce::TextButton loadIrBButton { "Load IR B..." };
    juce::Label micALabel, micBLabel, blendLabel, irALabel, irBLabel;
    // After the buttons they observe, so they are destroyed first.
    std::unique_ptr<juce::ButtonParameterAttachment> dualMicAttachment, phaseAAttachment, phaseBAttachment;
    std::unique_ptr<juce::FileChooser> irChooser;

private:
    std::unique_ptr<juce::TextButton> makePhaseButton();
    std::unique_ptr<juce::ButtonParameterAttachment> attach(const char* parameterId, juce::Button& button);

    juce::AudioProcessorValueTreeState& parameterState;
    // What the page last said of the cabinet: the switch's own clicks, and its attachment catching
    // up with a host or preset, keep to it.
    bool cabinetIsActive = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DualMicPanel)
};
} // namespace Kordo::UI
