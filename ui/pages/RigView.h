#pragma once

#include "ui/pages/CompressorGraphComponent.h"
#include "ui/pages/ParameterSection.h"
#include "ui/pages/ParameterChangeWatch.h"
#include "ui/shell/PagePlaceholder.h"
#include "ui/shell/ParameterControl.h"

#include <memory>
#include <vector>

namespace Kordo::UI
{
/** The RIG page: the front panel of the core amp chain, ten titled cards in three columns with
    one control per parameter and the compressor's transfer curve in the dynamics card. Shown
    scrolled in a viewport; the editor sizes it to `contentHeight`. */
class RigView : public juce::Component, public ControlStateRefreshLog
{
public:
    explicit RigView(juce::AudioProcessorValueTreeState& state);
    ~RigView() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** Enables the controls of every module that is switched on and dims those of the others;
        a card's title fades while nothing on it acts. */
    void updateControlStates(juce::AudioProcessorValueTreeState& state);

    std::vector<ParameterSection> sections;
    /** The height the page needs at its current width. */
    int contentHeight = 1200;
    std::vector<std::unique_ptr<ParameterControl>> controls;
    std::vector<std::unique_ptr<juce::Label>> sectionLabels;
    std::vector<juce::Rectangle<int>> sectionBounds;
    std::unique_ptr<CompressorGraphComponent> compressorGraph;
    /** Shown on the preamp card while the preamp is bypassed. */
    juce::Label bypassNote;

    /** The first control bound to `parameterId`, or null. */
    ParameterControl* findControl(const juce::String& parameterId) const;

private:

    // Tells the refresh whether anything its states follow has moved since it last decided.
    ParameterChangeWatch parameterChanges;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RigView)
};
} // namespace Kordo::UI
