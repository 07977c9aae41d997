/*
 * Converts parameters between their own units and the normalised 0 to 1 scale, and decides which
 * parameters belong in a description of the rig. RigModuleStates reads the switches, mixes and
 * modulation slots once when it is built; includes then answers for one ID at a time from those
 * stored flags. A parameter changed later is not noticed, so a new object is needed for each
 * description.
 */
#include "assistant/RigParameterAccess.h"

#include <cmath>
#include <initializer_list>

namespace Kordo::AI
{
float plainValue(const juce::RangedAudioParameter& parameter)
{
    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(&parameter))
        return static_cast<float>(choice->getIndex());
    if (const auto* toggle = dynamic_cast<const juce::AudioParameterBool*>(&parameter))
        return toggle->get() ? 1.0f : 0.0f;
    if (const auto* integer = dynamic_cast<const juce::AudioParameterInt*>(&parameter))
        return static_cast<float>(integer->get());
    // Floats and other ranged types end here; getValue is normalised, so the range has to map it
    // back to own units.
    return parameter.convertFrom0to1(parameter.getValue());
}

float normalisedClamped(const juce::RangedAudioParameter& parameter, float value)
{
    // A choice with a single entry has an empty range, which normalises to NaN.
    const float normalised = parameter.convertTo0to1(value);
    // The NaN test has to come before the clamp, because comparisons with NaN are false and jlimit
    // would pass it through.
    return std::isnan(normalised) ? 0.0f : juce::jlimit(0.0f, 1.0f, normalised);
}

void setPlainValue(juce::RangedAudioParameter& parameter, float value)
{
    parameter.setValueNotifyingHost(normalisedClamped(parameter, value));
}

bool isOn(juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    const auto* parameter = state.getParameter(id);
    return parameter != nullptr && parameter->getValue() >= 0.5f;
}

namespace
{
// An effect switched on with its mix at the bottom counts as unused, since it adds nothing to
// hear. The mix is compared normalised, so the 0.001 is a share of its range, not a value in its
// units.
bool isActive(juce::AudioProcessorValueTreeState& state, const char* enabledId, const char* mixId)
{
    const auto* mix = state.getParameter(mixId);
    return isOn(state, enabledId) && mix != nullptr && mix->getValue() > 0.001f;
}

bool anyModulationSlotInUse(juce::AudioProcessorValueTreeState& state)
{
    for (int slot = 1; slot <= 8; ++slot)
    {
        const auto prefix = "modSlot" + juce::String(slot);
        const auto* source = state.getParameter(prefix + "Source");
        const auto* depth = state.getParameter(prefix + "Depth");
        // Depth is compared in its own units and by size, so a negative depth counts as use.
        // Normalised, a depth of 0 in a range of -1 to 1 would read 0.5 and look active.
        if (source != nullptr && source->getValue() > 0.001f && depth != nullptr
            && std::abs(plainValue(*depth)) > 0.001f)
            return true;
    }
    return false;
}

bool startsWithAny(const juce::String& id, std::initializer_list<const char*> prefixes)
{
    for (const auto* prefix : prefixes)
        if (id.startsWith(prefix))
            return true;
    return false;
}
} // namespace

RigModuleStates::RigModuleStates(juce::AudioProcessorValueTreeState& state)
    : synth(isOn(state, "synthEnabled")),
      delay(isActive(state, "delayEnabled", "delayMix")),
      delay2(isActive(state, "delay2Enabled", "delay2Mix")),
      reverb(isActive(state, "reverbEnabled", "reverbMix")),
      reverb2(isActive(state, "reverb2Enabled", "reverb2Mix")),
      pitch(isOn(state, "pitchEnabled")),
      subOctave(isOn(state, "subOctaveEnabled")),
      formant(isOn(state, "formantEnabled")),
      tamerHigh(isOn(state, "tamerHighEnabled")),
      microPitch(isOn(state, "microPitchEnabled")),
      modulationEffects(isOn(state, "chorusEnabled") || isOn(state, "flangerEnabled")
                        || isOn(state, "phaserEnabled") || isOn(state, "tremoloEnabled")),
      wah(isOn(state, "wahEnabled")),
      modulationMatrix(anyModulationSlotInUse(state)),
      dualMic(isOn(state, "dualMicEnabled"))
{
}

// The first matching prefix decides, so "delay2" and "reverb2" must be tested before "delay" and
// "reverb". Otherwise "delay2Mix" would be judged by the first delay's flag. Switches stay in when
// their module is off, so a reader of the rig can still see that it exists and is off.
bool RigModuleStates::includes(const juce::String& id) const
{
    // Each module: does the ID belong to it, is it always kept, else is the module in use.
    if (id.startsWith("synth"))
        return synth || id == "synthEnabled";
    if (id.startsWith("delay2"))
        return delay2 || isAnyOf(id, { "delay2Enabled", "delay2Mix", "delay2Type", "delay2Shimmer", "delay2Diffusion" });
    if (id.startsWith("delay"))
        return delay || isAnyOf(id, { "delayEnabled", "delayMix", "delayType", "delayShimmer", "delayDiffusion" });
    if (id.startsWith("reverb2"))
        return reverb2
               || isAnyOf(id, { "reverb2Enabled", "reverb2Mix", "reverb2Type", "reverb2Size", "reverb2Damp", "reverb2Shimmer" });
    if (id.startsWith("reverb"))
        return reverb
               || isAnyOf(id, { "reverbEnabled", "reverbMix", "reverbType", "reverbSize", "reverbDamp", "reverbShimmer" });
    if (id.startsWith("pitch"))
        return pitch || id == "pitchEnabled";
    if (id.startsWith("subOctave"))
        return subOctave || id == "subOctaveEnabled";
    if (id.startsWith("formant"))
        return formant || id == "formantEnabled";
    if (id.startsWith("tamerHigh"))
        return tamerHigh || id == "tamerHighEnabled";
    if (id.startsWith("microPitch"))
        return microPitch || id == "microPitchEnabled";
    if (startsWithAny(id, { "chorus", "flanger", "phaser", "tremolo" }))
        return modulationEffects || isAnyOf(id, { "chorusEnabled", "flangerEnabled", "phaserEnabled", "tremoloEnabled" });
    if (id.startsWith("wah"))
        return wah || id == "wahEnabled";
    // One slot in use brings in the whole group, and with none in use nothing of it is kept.
    if (startsWithAny(id, { "modSlot", "modLfo", "modEnv", "modAdsr" }))
        return modulationMatrix;
    // "dualMicEnabled" matches no prefix here and falls through to the end, so that switch stays
    // in even when the second microphone set-up is off.
    if (startsWithAny(id, { "micA", "micB" }) || id == "dualMicBlend")
        return dualMic;
    // An ID that no branch claims is included, so a new module's parameters appear even when it is
    // off until it has a flag and a branch here.
    return true;
}
} // namespace Kordo::AI
