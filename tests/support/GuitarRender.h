#pragma once

// Plays the plucked-string guitar through a whole processor as a host does: prepared, left to
// settle on silence while the message thread delivers the parameter pushes and the cabinet
// responses, then fed the guitar on both input channels. Returns both output channels.

#include "support/PluckedGuitarSignal.h"

#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace varn::test
{
/** Prepares the processor as a host does and plays `settleBlocks` blocks of silence while the
    message thread delivers the parameter pushes and the cabinet responses. */
inline void prepareAndSettle(KordoAudioProcessor& processor, double rate, int block, int settleBlocks)
{
    processor.setRateAndBufferSizeDetails(rate, block);
    processor.prepareToPlay(rate, block);

    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (int b = 0; b < settleBlocks; ++b)
    {
        buffer.clear();
        processor.processBlock(buffer, midi);
        if (b % 4 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
}

inline std::vector<std::vector<float>> renderGuitar(KordoAudioProcessor& processor, double rate, int block,
                                                    double seconds)
{
    prepareAndSettle(processor, rate, block, static_cast<int>(rate) / block);

    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;

    const auto guitar = PluckedGuitarSignal::make(rate, seconds);
    const int length = static_cast<int>(guitar.size()) / block * block;
    std::vector<std::vector<float>> output(2, std::vector<float>(static_cast<size_t>(length)));
    for (int start = 0; start < length; start += block)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, guitar.data() + start, block);
        processor.processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            std::copy_n(buffer.getReadPointer(ch), block, output[static_cast<size_t>(ch)].begin() + start);
    }
    return output;
}

/** The level a listener hears of a render: RMS of all its channels in dBFS, -inf for silence. */
inline double renderedLevelDb(const std::vector<std::vector<float>>& channels)
{
    double sum = 0.0;
    size_t count = 0;
    for (const auto& channel : channels)
    {
        for (const float sample : channel)
            sum += static_cast<double>(sample) * sample;
        count += channel.size();
    }
    return sum > 0.0 ? 10.0 * std::log10(sum / static_cast<double>(count)) : -std::numeric_limits<double>::infinity();
}
} // namespace varn::test
