#pragma once

#include "processor/PluginProcessor.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace varn::test
{
/** A processor as the host makes one: on the heap, 32-byte aligned. HOME already points at the
    test run's temporary folder (see TestMain.cpp). */
inline std::unique_ptr<KordoAudioProcessor> makeProcessor()
{
    return std::make_unique<KordoAudioProcessor>();
}

/** The whole session log as written so far. */
inline juce::String readSessionLog()
{
    return KordoAudioProcessor::getSessionLogFile().loadFileAsString();
}

/** How often `needle` occurs in `text`, occurrences not overlapping. */
inline int countOccurrences(const juce::String& text, const juce::String& needle)
{
    int count = 0;
    for (int at = text.indexOf(needle); at >= 0; at = text.indexOf(at + needle.length(), needle))
        ++count;
    return count;
}

/** The engine's fade, step by step in its own float arithmetic: how far its level moves a sample
    when a change fades the blocks out or in at `sampleRate`. */
inline float fadeStepAt(double sampleRate)
{
    return 1.0f / std::max(1.0f, static_cast<float>(0.0075 * sampleRate));
}

/** Sets a parameter from its plain (unnormalised) value, as a host automation would. */
inline void setParameterValue(KordoAudioProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = processor.apvts.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
}

/** The chunk a host saves, and handing one back as a host restores it. */
inline juce::MemoryBlock saveState(KordoAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

inline void restore(KordoAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}

/** A processor set up as a host opens a project: its state restored first when there is one,
    the host's offline switch, then the preparation. */
inline std::unique_ptr<KordoAudioProcessor> preparedProcessor(double sampleRate, int blockSize, bool offline = false,
                                                              const juce::MemoryBlock* chunk = nullptr)
{
    auto processor = makeProcessor();
    if (chunk != nullptr)
        restore(*processor, *chunk);
    processor->setNonRealtime(offline);
    processor->setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor->prepareToPlay(sampleRate, blockSize);
    return processor;
}

/** The chunk of the default rig with these parameters set (plain values). */
inline juce::MemoryBlock stateWithSettings(const std::vector<std::pair<const char*, float>>& settings)
{
    auto source = makeProcessor();
    for (const auto& [id, value] : settings)
        setParameterValue(*source, id, value);
    return saveState(*source);
}

/** The chunk of a rig whose delay and reverb carry their state from one block into the next,
    with feedback. */
inline juce::MemoryBlock delayAndReverbRigState()
{
    auto source = makeProcessor();
    for (const auto& [id, value] : { std::pair<const char*, float> { "delayEnabled", 1.0f }, { "delayMix", 0.4f },
                                     { "delayFeedback", 0.6f }, { "delayTime", 120.0f }, { "reverbEnabled", 1.0f },
                                     { "reverbMix", 0.35f }, { "masterVol", 0.6f } })
        setParameterValue(*source, id, value);
    return saveState(*source);
}

inline float getParameterValue(KordoAudioProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.apvts.getParameter(id);
    return parameter->convertFrom0to1(parameter->getValue());
}
} // namespace varn::test
