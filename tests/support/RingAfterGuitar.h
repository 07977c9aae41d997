#pragma once

// How long a rig rings after its input stops: a second of plucked guitar played through the
// processor (in process or as a host loads it), then silence, and the time from the input's end
// to the last output sample above -90 dBFS. The tail a host is told must cover it.

#include "support/PluckedGuitarSignal.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace varn::test
{
/** Seconds from the end of one second of guitar to the last output sample above -90 dBFS, at most
    `longest` seconds after it, in blocks of `blockLength`. The guitar peaks at -6 dBFS;
    `inputGain` 2 plays it at full scale. */
inline double ringAfterGuitar(juce::AudioProcessor& processor, double rate, int blockLength, double longest,
                              float inputGain = 1.0f)
{
    auto input = PluckedGuitarSignal::make(rate, 1.0);
    for (auto& x : input)
        x *= inputGain;
    const auto inputLength = static_cast<long long>(input.size());
    const auto total = inputLength + static_cast<long long>(longest * rate);
    const float minus90dB = std::pow(10.0f, -90.0f / 20.0f);
    juce::AudioBuffer<float> buffer(2, blockLength);
    juce::MidiBuffer midi;
    long long lastLoud = inputLength;
    for (long long start = 0; start < total; start += blockLength)
    {
        buffer.clear();
        for (int i = 0; i < blockLength && start + i < inputLength; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample(ch, i, input[static_cast<size_t>(start + i)]);
        processor.processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockLength; ++i)
                if (std::abs(buffer.getSample(ch, i)) > minus90dB)
                    lastLoud = std::max(lastLoud, start + i);
    }
    return static_cast<double>(lastLoud - inputLength) / rate;
}
} // namespace varn::test
