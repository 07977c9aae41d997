#pragma once

#include "ui/pages/DualMicPanel.h"
#include "ui/pages/ParameterSection.h"
#include "ui/pages/ParameterChangeWatch.h"
#include "ui/shell/PagePlaceholder.h"
#include "ui/shell/ParameterControl.h"

#include <functional>
#include <memory>
#include <vector>

class KordoAudioProcessor;

namespace Kordo::UI
{
/** The CABINET page: the cabinet impulse response (a factory cabinet or the user's own file), the
    single microphone's placement, the cabinet's spectral shaping, the dual-microphone cabinet
    under them, and the picture of the cabinet
    with its microphones right of the controls. The editor gives it the page area directly.

    The page keeps no audio state: knobs and switches are bound to parameters, and a chosen file
    only becomes a path in the state tree, which the processor turns into a load. */
class CabinetView : public juce::Component, public ControlStateRefreshLog
{
public:
    class CabinetGallery;

    CabinetView(juce::AudioProcessorValueTreeState& state, KordoAudioProcessor& processor,
                const juce::String& customFilePath, std::function<void(const juce::String&)> onLoadCustomIr);
    ~CabinetView() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** Dims everything but the cabinet choice while the cabinet is bypassed, and the single
        microphone while the dual-microphone cabinet is on; hands the cabinet to the picture and
        tells the dual-microphone panel whether the cabinet is active. */
    void updateControlStates(juce::AudioProcessorValueTreeState& state);

    /** The custom-file dialog's answer: an existing file goes to onLoadCustomIr and its name is
        shown; anything else changes nothing. */
    void customFileChosen(const juce::File& file);

    /** The first control bound to `parameterId`, or null. */
    ParameterControl* findControl(const juce::String& parameterId) const;

    std::function<void(const juce::String&)> onLoadCustomIr;
    juce::TextButton loadIrButton { "Load Custom IR..." };
    juce::Label irNameLabel;
    std::unique_ptr<juce::FileChooser> irChooser;
    std::vector<ParameterSection> sections;
    std::vector<std::unique_ptr<ParameterControl>> controls;
    std::vector<std::unique_ptr<juce::Label>> sectionLabels;
    std::unique_ptr<CabinetGallery> gallery;
    std::vector<juce::Rectangle<int>> sectionBounds;
    std::unique_ptr<DualMicPanel> dualMicPanel;
    /** The height the last layout needs to show everything down to the dual-microphone panel's
        bottom, with the margin the page keeps above its first section. */
    int contentHeight = 0;

private:
    void launchCustomIrPicker();

    // Tells the refresh whether anything its states follow has moved since it last decided.
    ParameterChangeWatch parameterChanges;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CabinetView)
};
} // namespace Kordo::UI
