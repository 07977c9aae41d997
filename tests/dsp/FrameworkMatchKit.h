#pragma once

#include "PedalSignalKit.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

// Plays the same stereo signal (noise left, a sine right) through one of the engine's leaner
// effects and through the framework effect it stands in for, so the two can be compared sample
// for sample.
namespace framework_match
{
/** Renders in the given block lengths (cycled), calling apply(processor, blockIndex) before each
    block and resetting once mid-stream, as the transition fade does. */
template <typename Processor, typename Apply>
std::vector<float> render(Processor& processor, double sampleRate, int maxBlock, const std::vector<int>& blocks,
                          Apply&& apply)
{
    processor.prepare({ sampleRate, static_cast<juce::uint32>(maxBlock), 2 });
    const auto left = pedal_kit::noise(48000, 0.5f, 3);
    const auto right = pedal_kit::sine(220.0, sampleRate, 48000, 0.4f);
    std::vector<float> out;
    juce::AudioBuffer<float> buffer(2, maxBlock);
    size_t pos = 0;
    for (size_t b = 0; pos + static_cast<size_t>(maxBlock) <= left.size(); ++b)
    {
        apply(processor, b);
        const int n = blocks[b % blocks.size()];
        std::copy_n(left.begin() + static_cast<long>(pos), n, buffer.getWritePointer(0));
        std::copy_n(right.begin() + static_cast<long>(pos), n, buffer.getWritePointer(1));
        juce::dsp::AudioBlock<float> block(buffer.getArrayOfWritePointers(), 2, static_cast<size_t>(n));
        processor.process(juce::dsp::ProcessContextReplacing<float>(block));
        for (int ch = 0; ch < 2; ++ch)
            out.insert(out.end(), buffer.getReadPointer(ch), buffer.getReadPointer(ch) + n);
        pos += static_cast<size_t>(n);
        if (b == 40)
            processor.reset();
    }
    return out;
}

inline float worstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    float worst = a.size() == b.size() ? 0.0f : INFINITY;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}
} // namespace framework_match
