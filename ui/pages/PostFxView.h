#pragma once

#include "ui/shell/PagePlaceholder.h"

namespace Kordo::UI
{
/** The EFFECTS page, shown scrolled in a viewport. Until its controls arrive it is a titled
    placeholder with the page's starting content height. */
class PostFxView : public ModulePagePlaceholder
{
public:
    explicit PostFxView(juce::AudioProcessorValueTreeState& state)
        : ModulePagePlaceholder("EFFECTS"), parameterState(state)
    {
    }

    /** The height the page needs at its current width; the editor sizes the page to it. */
    int contentHeight = 1100;

private:
    juce::AudioProcessorValueTreeState& parameterState;
};
} // namespace Kordo::UI
