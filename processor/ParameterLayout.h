#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace varn
{
/** Every parameter carries this version hint in its juce::ParameterID. */
inline constexpr int parameterVersionHint = 1;

/** 344 fixed parameters followed by 3 for each of the 8 modulation slots. */
inline constexpr int numParameters = 368;

using ParameterList = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

/** The whole flat parameter layout in host order. The IDs are the vocabulary of saved states,
    presets and assistant answers, so neither IDs nor order may change. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** Linear range min .. max in steps of 0.01, no skew, the framework's number text. */
void addFloatParameter(ParameterList& params, const juce::String& id, const juce::String& name,
                       float minimum, float maximum, float defaultValue);

void addBoolParameter(ParameterList& params, const juce::String& id, const juce::String& name,
                      bool defaultValue);

void addIntParameter(ParameterList& params, const juce::String& id, const juce::String& name,
                     int minimum, int maximum, int defaultValue);

/** "Bypass", the factory cabinets in catalogue order, "Custom..." (32 labels): cabType's choices. */
juce::StringArray buildCabinetChoices();

/** The parameters a preset does not carry (input, output and session settings), in fixed order. */
juce::StringArray presetExcludedParameterIds();
} // namespace varn
