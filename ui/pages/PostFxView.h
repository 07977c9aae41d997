#pragma once

#include "ui/pages/GraphicEqPanel.h"
#include "ui/pages/ModulePageKit.h"
#include "ui/pages/ParameterChangeWatch.h"
#include "ui/shell/PagePlaceholder.h"
#include "ui/shell/ParameterControl.h"

#include <memory>
#include <vector>

namespace Kordo::UI
{
/** The FX page: the post EQ above chorus, flanger, phaser, tremolo, their place in the chain,
    two delays, two reverbs, stereo imaging and the micro-pitch doubler, in ten boxes over four
    columns. Controls that do nothing in the current settings are dimmed. Shown scrolled in a
    viewport; the editor sizes the page to `contentHeight`. */
class PostFxView : public juce::Component, public ControlStateRefreshLog
{
public:
    explicit PostFxView(juce::AudioProcessorValueTreeState& state);
    ~PostFxView() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** Dims every control that the current switches and types leave without effect. */
    void updateControlStates(juce::AudioProcessorValueTreeState& state);

    /** The control bound to `parameterId`, or null. */
    ParameterControl* findControl(juce::StringRef parameterId) const;

    /** The height the page needs at its current width. */
    int contentHeight = 1100;
    GraphicEqPanel postEqPanel;
    std::vector<std::unique_ptr<ParameterControl>> controls;
    std::vector<std::unique_ptr<juce::Label>> sectionLabels;
    std::vector<juce::Rectangle<int>> sectionBounds;

private:
    /** Decides, in `activeStates`, which controls act with the current switches and types. */
    void decideControlStates(juce::AudioProcessorValueTreeState& state);

    ActiveStates activeStates;

    // Tells the refresh whether anything its states follow has moved since it last decided.
    ParameterChangeWatch parameterChanges;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PostFxView)
};
} // namespace Kordo::UI
