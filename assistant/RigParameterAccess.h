#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <initializer_list>

namespace Kordo::AI
{
/** A parameter's value in its own units: a choice its index, a switch 0 or 1, an integer its
    value. Choices, switches and integers are read exactly rather than through the float range,
    which can land a hair below the index. */
float plainValue(const juce::RangedAudioParameter& parameter);

/** A value in the parameter's own units as its normalised value, clamped to 0..1; never NaN. */
float normalisedClamped(const juce::RangedAudioParameter& parameter, float value);

/** Sets a parameter from a value in its own units, clamped to its range, with host notification. */
void setPlainValue(juce::RangedAudioParameter& parameter, float value);

/** A switch as the assistant reads it: present and its normalised value at least 0.5. */
bool isOn(juce::AudioProcessorValueTreeState& state, const juce::String& id);

/** Whether the ID is one of a fixed list of IDs (exact, case-sensitive). */
template <typename Ids>
bool isAnyOf(const juce::String& id, const Ids& ids)
{
    for (const char* entry : ids)
        if (id == entry)
            return true;
    return false;
}

inline bool isAnyOf(const juce::String& id, std::initializer_list<const char*> ids)
{
    return isAnyOf<std::initializer_list<const char*>>(id, ids);
}

/** Which modules the rig uses, worked out once per rig JSON: the parameters of a module that is
    off stay out of it, so the model reads only what sounds. */
class RigModuleStates
{
public:
    explicit RigModuleStates(juce::AudioProcessorValueTreeState& state);

    bool includes(const juce::String& id) const;

private:
    bool synth, delay, delay2, reverb, reverb2, pitch, subOctave, formant, tamerHigh, microPitch,
        modulationEffects, wah, modulationMatrix, dualMic;
};
} // namespace Kordo::AI
