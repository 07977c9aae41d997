#pragma once

#include "core/ParameterSnapshot.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace varn
{
/** Reads every parameter into a fresh snapshot: the reading half of a parameter push.

    Message thread (or wherever the host calls prepareToPlay), never the audio thread: it looks
    367 IDs up by string. Values are taken as the parameter state reports them, unclamped. */
ParameterSnapshot readParameterSnapshot(const juce::AudioProcessorValueTreeState& state);

/** The same, writing into an existing record. Every field that has a parameter is overwritten;
    paCrossover, which has none, keeps the value it has. */
void readParameterSnapshot(const juce::AudioProcessorValueTreeState& state, ParameterSnapshot& snapshot);
} // namespace varn
