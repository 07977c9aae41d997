#pragma once

#include "ui/shell/PagePlaceholder.h"

namespace Kordo::UI
{
/** The RIG page, shown scrolled in a viewport. Until its controls arrive it is a titled
    placeholder with the page's starting content height. */
class RigView : public ModulePagePlaceholder
{
public:
    explicit RigView(juce::AudioProcessorValueTreeState& state)
        : ModulePagePlaceholder("RIG"), parameterState(state)
    {
    }

    /** The height the page needs at its current width; the editor sizes the page to it. */
    int contentHeight = 1200;

private:
    juce::AudioProcessorValueTreeState& parameterState;
};
} // namespace Kordo::UI
