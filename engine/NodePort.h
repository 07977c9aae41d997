#pragma once

#include <juce_core/juce_core.h>

namespace Kordo::Engine
{
/** One jack of a node as the routing page shows it. */
struct NodePort
{
    int kind = 0;      // always 0 in this system
    int direction = 0; // 0 input, 1 output
    int index = 0;     // for inputs: the index getInputBuffer takes
    juce::String label;
};
} // namespace Kordo::Engine
