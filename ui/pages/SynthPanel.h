#pragma once

#include "ui/shell/PagePlaceholder.h"

namespace Kordo::UI
{
/** The SYNTH page, shown scrolled in a viewport. Until its controls arrive it is a titled
    placeholder with the page's starting content height. */
class SynthPanel : public ModulePagePlaceholder
{
public:
    explicit SynthPanel(juce::AudioProcessorValueTreeState& state)
        : ModulePagePlaceholder("SYNTH"), parameterState(state)
    {
    }

    /** The height the page needs at its current width; the editor sizes the page to it. */
    int contentHeight = 800;

private:
    juce::AudioProcessorValueTreeState& parameterState;
};
} // namespace Kordo::UI
