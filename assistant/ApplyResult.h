#pragma once

#include <juce_core/juce_core.h>

namespace Kordo::AI
{
/** What applying an assistant answer, a rig file or a clipboard text did. */
struct ApplyResult
{
    bool success = false;
    int parametersApplied = 0; // parameters set, plus one for each routing property written
    int routingWrites = 0;     // of those, the routing properties written (0 to 2)
    bool rigReset = false;
    juce::String explanation;
    juce::String errorMessage; // empty on success; otherwise begins with "Error: "
    juce::StringArray skipped;   // "preampGain (not a number)": values no parameter value could be read from
    juce::StringArray keptAsSet; // those of skipped that name the player's own settings, which no text changes
    juce::StringArray clamped;   // "reverbMix 30 -> 1.0 (its highest)": values set to the nearer end of their range
    juce::String routingLeftOut; // why the answer's routing was not written, when it was not
};
} // namespace Kordo::AI
