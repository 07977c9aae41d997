#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Kordo::UI
{
/** Makes a user's impulse-response file the cabinet: the path goes into the state tree first, so
    the processor already knows the file when the cabinet choice turns to "Custom..." (index 31)
    with host notification. A state without the cabinet choice gets only the path. */
void useCustomImpulseResponse(juce::AudioProcessorValueTreeState& parameterState, const juce::String& path);
} // namespace Kordo::UI
