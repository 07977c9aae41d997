#pragma once

#include <juce_core/juce_core.h>

namespace Kordo::AI
{
/** A dependency between two parameters that the assistant's answers must respect: when the
    source passes the threshold, the target is forced to a value. Both values are in the
    parameters' own units (a switch 0 or 1, a choice its index). */
struct ParameterRule
{
    juce::String sourceId;
    juce::String targetId;
    float threshold = 0.0f;
    float targetValue = 0.0f;
    bool whenAbove = true; // true: fires when the source is greater than threshold; false: less
};
} // namespace Kordo::AI
