#pragma once

#include "ui/shell/PagePlaceholder.h"

namespace Kordo::UI
{
/** The MODULATION page. Until its controls arrive it is a titled placeholder. */
class ModMatrixPanel : public ModulePagePlaceholder
{
public:
    explicit ModMatrixPanel(juce::AudioProcessorValueTreeState& state)
        : ModulePagePlaceholder("MODULATION MATRIX"), parameterState(state)
    {
    }

private:
    juce::AudioProcessorValueTreeState& parameterState;
};
} // namespace Kordo::UI
