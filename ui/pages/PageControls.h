#pragma once

#include "ui/shell/ParameterControl.h"

#include <memory>
#include <vector>

namespace Kordo::UI
{
/** The first of a page's controls bound to `parameterId`, or null. Compares without copying, so a
    page's 15 Hz refresh may look controls up by name. */
inline ParameterControl* findControlById(const std::vector<std::unique_ptr<ParameterControl>>& controls,
                                         juce::StringRef parameterId)
{
    for (const auto& control : controls)
        if (control->parameterId == parameterId)
            return control.get();
    return nullptr;
}

/** A switch counts as on above 0.5; one the state does not have counts as off. */
inline bool isSwitchedOn(juce::AudioProcessorValueTreeState& state, juce::StringRef parameterId)
{
    const auto* value = state.getRawParameterValue(parameterId);
    return value != nullptr && value->load() > 0.5f;
}
} // namespace Kordo::UI
