#pragma once

#include "ui/shell/PagePlaceholder.h"

namespace Kordo::UI
{
/** The PICKUP PROFILER page, shown scrolled in a viewport. Until its controls arrive it is a titled
    placeholder with the page's starting content height. */
class ProfilerView : public ModulePagePlaceholder
{
public:
    explicit ProfilerView(juce::AudioProcessorValueTreeState& state)
        : ModulePagePlaceholder("PICKUP PROFILER"), parameterState(state)
    {
    }

    /** The height the page needs at its current width; the editor sizes the page to it. */
    int contentHeight = 620;

private:
    juce::AudioProcessorValueTreeState& parameterState;
};
} // namespace Kordo::UI
