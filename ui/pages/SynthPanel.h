#pragma once

#include "ui/pages/ModulePageKit.h"
#include "ui/pages/ParameterChangeWatch.h"
#include "ui/shell/PagePlaceholder.h"
#include "ui/shell/ParameterControl.h"

#include <memory>
#include <vector>

namespace Kordo::UI
{
/** The SYNTH page: the pitch-tracking synthesizer's front panel, ten titled cards on a fixed grid,
    each filled with its controls left to right and wrapping into new rows. The mixer levels are
    vertical faders and the two filter-frequency knobs read whole hertz. Shown scrolled in a
    viewport; the editor sizes it to `contentHeight`. */
class SynthPanel : public juce::Component, public ControlStateRefreshLog
{
public:
    explicit SynthPanel(juce::AudioProcessorValueTreeState& state);
    ~SynthPanel() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** Dims the whole page while the synth is off, and otherwise each control whose setting has
        no effect with the current waves, sync and arpeggiator switches; a card's title fades
        while nothing on it acts. */
    void updateControlStates(juce::AudioProcessorValueTreeState& state);

    /** The height the page needs at its current width; the editor sizes the page to it. */
    int contentHeight = 800;
    std::vector<std::unique_ptr<ParameterControl>> controls;
    std::vector<std::unique_ptr<juce::Label>> sectionLabels;
    std::vector<juce::Rectangle<int>> sectionBounds;

    /** The first control bound to `parameterId`, or null. */
    ParameterControl* findControl(const juce::String& parameterId) const;

private:
    /** Decides, in `activeStates`, which controls act with the current switches and choices. */
    void decideControlStates(juce::AudioProcessorValueTreeState& state);

    ActiveStates activeStates;

    // Tells the refresh whether anything its states follow has moved since it last decided.
    ParameterChangeWatch parameterChanges;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SynthPanel)
};
} // namespace Kordo::UI
