#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>

namespace Kordo::Engine
{
/** The framework's zero-latency convolution transforms one whole partition, as long as the block it
    was prepared for, on every call whatever the call's length. Prepared for a large host block and
    fed small ones it would run a 1024-point transform per handful of samples; prepared for this
    small block and fed pieces of at most this length, its cost per sample hardly depends on the
    host's block size, and the latency stays zero. */
constexpr int convolutionChunkSize = 64;

/** The block size to prepare a cabinet convolution for, given the host's largest block. */
inline juce::uint32 convolutionBlockSize(int hostBlockSize) noexcept
{
    return static_cast<juce::uint32>(std::clamp(hostBlockSize, 1, convolutionChunkSize));
}

/** Convolves the first numChannels channels of samples 0 .. n-1 of the buffer in place. */
inline void convolveInChunks(juce::dsp::Convolution& convolution, juce::AudioBuffer<float>& buffer, int numChannels, int n)
{
    auto channels = juce::dsp::AudioBlock<float>(buffer).getSubsetChannelBlock(0, static_cast<size_t>(numChannels));
    for (int start = 0; start < n; start += convolutionChunkSize)
    {
        auto chunk = channels.getSubBlock(static_cast<size_t>(start),
                                          static_cast<size_t>(std::min(convolutionChunkSize, n - start)));
        convolution.process(juce::dsp::ProcessContextReplacing<float>(chunk));
    }
}
} // namespace Kordo::Engine
