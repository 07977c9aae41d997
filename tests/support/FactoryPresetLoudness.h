#pragma once

// How loud each factory preset plays a guitar: the preset loaded as a player picks it, a DI take
// of a played guitar on both inputs, the RMS of both outputs over the whole take. The factory
// presets whose every value is fixed set the level each category should sit at on that take (their
// median); the others are levelled to it with their master volume (and, where it cannot reach,
// the amplifier's and compressor's level controls), on every take at once.

#include "tests/support/GuitarTakes.h"

#include "presets/PresetManager.h"
#include "presets/factory/FactoryPresetSet.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

namespace varn::test
{
/** The factory presets whose every value is fixed: they keep their values and set the level.
    "Virtuoso Precision Lead" is among them though it plays some 6 dB over its category on every
    take: its values, the stadium lead's amplifier with delay and reverb off, are all given, and a
    master volume is none of them. */
inline const juce::StringArray& fixedFactoryPresetNames()
{
    static const juce::StringArray names {
        "Default Clean",     "Atmospheric Crystal Clean", "Silky Studio Clean", "Default Crunch",
        "90s Wall Fuzz Crunch", "Default Vintage",       "Underwater Carousel", "Default Heavy",
        "Drop Pitch Heavy Chug", "Default Lead",         "Virtuoso Stadium Lead", "Virtuoso Precision Lead",
        "Cyberpunk Kelvaris", "80s Synthwave Chaser",    "Tornado Warning",    "Bitcrushed Radio",
        "Default Ambient",   "Crystal Echo",              "Default Fuzz",       "Sub-Octave Doom Fuzz",
        "Acoustic Hall",     "Acoustic Ambassador",       "Bass Default Clean", "Modern Metal Bass Drive",
        "Cassette Tape Warble"
    };
    return names;
}

struct PresetLoudness
{
    juce::String name, category;
    bool fixed = false;
    std::vector<double> rmsDb; // one per input, in the inputs' order
};

/** The factory presets once each (the later write of a name is the file), in write order. */
inline std::vector<PresetLoudness> factoryPresetsToMeasure()
{
    std::vector<PresetLoudness> presets;
    std::set<juce::String> seen;
    const auto& writes = Kordo::AI::factoryPresetSet();
    for (auto write = writes.rbegin(); write != writes.rend(); ++write)
        if (seen.insert(write->category + "/" + write->name).second)
            presets.push_back({ write->name, write->category, fixedFactoryPresetNames().contains(write->name), {} });
    std::reverse(presets.begin(), presets.end());
    return presets;
}

/** RMS in dB of both output channels while the guitar plays through the processor's current rig,
    from a cleared state. The processor must be prepared for `rate` and `blockSize`. */
inline double guitarRmsDb(KordoAudioProcessor& processor, const std::vector<float>& guitar, int blockSize)
{
    processor.engine.waitForWorker(); // the worker has done what the values need
    processor.reset();
    juce::AudioBuffer<float> block(2, blockSize);
    juce::MidiBuffer midi;
    const int blocks = static_cast<int>(guitar.size()) / blockSize;
    double sumSquares = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom(ch, 0, guitar.data() + b * blockSize, blockSize);
        processor.processBlock(block, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const double sample = block.getSample(ch, i);
                sumSquares += std::isfinite(sample) ? sample * sample : 0.0;
            }
    }
    return 10.0 * std::log10(sumSquares / (2.0 * blocks * blockSize) + 1e-12);
}

/** The current rig's RMS on each input, in the inputs' order. */
inline std::vector<double> guitarRmsDb(KordoAudioProcessor& processor, const std::vector<GuitarTake>& inputs,
                                       int blockSize)
{
    std::vector<double> levels;
    for (const auto& input : inputs)
        levels.push_back(guitarRmsDb(processor, input.samples, blockSize));
    return levels;
}

/** Loads every preset as a player picks it and measures it on every input; the preset manager's
    error for a preset that does not load, else empty. */
inline juce::String measureFactoryPresets(KordoAudioProcessor& processor, std::vector<PresetLoudness>& presets,
                                          const std::vector<GuitarTake>& inputs, int blockSize)
{
    for (auto& preset : presets)
    {
        if (! processor.presetManager->loadPreset(preset.name, preset.category))
            return preset.category + "/" + preset.name + ": " + processor.presetManager->getLastError();
        preset.rmsDb = guitarRmsDb(processor, inputs, blockSize);
    }
    return {};
}

inline double medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

/** The level each category's presets should sit at on input `input`: the median of its fixed
    presets, or of all fixed presets where a category has none. */
inline std::map<juce::String, double> categoryTargets(const std::vector<PresetLoudness>& measured, size_t input)
{
    std::map<juce::String, std::vector<double>> fixedByCategory;
    std::vector<double> allFixed;
    for (const auto& preset : measured)
        if (preset.fixed)
        {
            fixedByCategory[preset.category].push_back(preset.rmsDb.at(input));
            allFixed.push_back(preset.rmsDb.at(input));
        }
    std::map<juce::String, double> targets;
    for (const auto& preset : measured)
    {
        const auto found = fixedByCategory.find(preset.category);
        targets[preset.category] = medianOf(found != fixedByCategory.end() ? found->second : allFixed);
    }
    return targets;
}
} // namespace varn::test
