#pragma once

#include "ui/pages/GraphicEqPanel.h"
#include "ui/pages/ParameterChangeWatch.h"
#include "ui/shell/PagePlaceholder.h"
#include "ui/shell/ParameterControl.h"

#include <memory>
#include <vector>

namespace Kordo::UI
{
/** The PICKUP PROFILER page: the source pickup, the character it is morphed toward, and the
    acoustic simulator's soundboard, preamp and ten-band EQ, which only matter while the target is
    "Acoustic Sim". Two cards in one centred column, shown scrolled in a viewport; the editor sizes
    the page to `contentHeight`. */
class ProfilerView : public juce::Component, public ControlStateRefreshLog
{
public:
    explicit ProfilerView(juce::AudioProcessorValueTreeState& state);
    ~ProfilerView() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** Enables the acoustic card while the target character is "Acoustic Sim" and dims it otherwise. */
    void updateControlStates(juce::AudioProcessorValueTreeState& state);

    /** The first control bound to `parameterId`, or null. */
    ParameterControl* findControl(juce::StringRef parameterId) const;

    /** The height the page needs at its current width. */
    int contentHeight = 620;
    std::vector<std::unique_ptr<ParameterControl>> controls;
    std::unique_ptr<GraphicEqPanel> acousticEqPanel;
    std::unique_ptr<juce::Label> profilerTitle;
    std::unique_ptr<juce::Label> acousticTitle;
    juce::Rectangle<int> profilerArea, acousticArea;

private:
    juce::AudioProcessorValueTreeState& parameterState;

    // Tells the refresh whether anything its states follow has moved since it last decided.
    ParameterChangeWatch parameterChanges;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ProfilerView)
};
} // namespace Kordo::UI
