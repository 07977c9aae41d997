#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace Kordo::AI
{
/** One write of the factory set: a preset name, its category folder and its parameter values in
    the parameters' own units (dB, Hz, ms, choice index, 0/1 for a switch). */
struct FactoryPresetWrite
{
    juce::String name;
    juce::String category;
    std::vector<std::pair<juce::String, float>> values;
};

/** The factory set's text as built into the plug-in (FactoryPresetSet.json). */
juce::String factoryPresetSetText();

/** The set's writes in the order the installer performs them, parsed once per process. Some
    names are written twice; the later write is the preset that stays. */
const std::vector<FactoryPresetWrite>& factoryPresetSet();
} // namespace Kordo::AI
