#pragma once

#include "core/ParameterSnapshot.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <vector>

namespace varn
{
/** How one parameter's value lands in its field of the snapshot. The field has the parameter's
    own ID as its name. */
struct ParameterBinding
{
    enum class Rule : unsigned char
    {
        real,         // float: the value as the parameter state reports it
        flag,         // bool: the value above 0.5
        whole,        // int: truncated toward zero (a choice index or a whole number)
        oversampling, // int: 1 shifted left by the choice index, so 1, 2, 4 or 8
        wholeAsReal,  // float holding the truncated value (the formant vowel)
        chordVoicing  // int, and the polyphony flag beside it: polyphonic for any chord voicing
    };

    const char* id;
    std::size_t offset; // of the field in ParameterSnapshot
    Rule rule;

    void store(ParameterSnapshot& snapshot, float value) const noexcept;
};

/** Every parameter the engine reads, with its field: all of them but synthPolyMode, whose field
    the chord voicing decides. paCrossover has no parameter. */
const std::vector<ParameterBinding>& getParameterBindings();

/** Reads every parameter into a fresh snapshot. Any thread but the audio thread: it looks the IDs
    up by string. Values are taken as the parameter state reports them, unclamped. */
ParameterSnapshot readParameterSnapshot(const juce::AudioProcessorValueTreeState& state);

/** The same, writing into an existing record. Every field that has a parameter is overwritten;
    paCrossover, which has none, keeps the value it has. */
void readParameterSnapshot(const juce::AudioProcessorValueTreeState& state, ParameterSnapshot& snapshot);

/** The values a stored parameter tree holds (each child's `value` under its `id`, as the parameter
    state stores them) over the fields of `snapshot`; a parameter the tree lacks, or holds no
    number for, leaves its field as it was. Any thread. */
void readStoredParameterValues(const juce::ValueTree& parameters, ParameterSnapshot& snapshot);

} // namespace varn
