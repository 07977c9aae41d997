#include "engine/NodeMeter.h"

#include "engine/VectorClones.h"

#include <cstdint>
#include <cstring>

namespace Kordo::Engine
{
namespace
{
// The magnitude bits of a float order as its magnitude does, and every NaN and infinity lies at
// or above the infinity's bits: one integer maximum finds the peak and tells whether anything
// needs scrubbing, and it vectorises where a float maximum with NaN rules does not.
constexpr std::uint32_t nodeMeterMagnitudeMask = 0x7fffffffu;
constexpr std::uint32_t nodeMeterInfinityBits = 0x7f800000u;

VARN_VECTOR_CLONES std::uint32_t nodeMeterLargestBits(const float* samples, int n) noexcept
{
    std::uint32_t largest = 0;
    for (int i = 0; i < n; ++i)
    {
        std::uint32_t bits;
        std::memcpy(&bits, samples + i, sizeof bits);
        bits &= nodeMeterMagnitudeMask;
        largest = bits > largest ? bits : largest;
    }
    return largest;
}

VARN_INLINE_INTO_CLONES std::uint32_t nodeMeterCopyBits(float* to, const float* from, int n) noexcept
{
    std::uint32_t largest = 0;
    for (int i = 0; i < n; ++i)
    {
        std::uint32_t bits;
        std::memcpy(&bits, from + i, sizeof bits);
        to[i] = from[i];
        bits &= nodeMeterMagnitudeMask;
        largest = bits > largest ? bits : largest;
    }
    return largest;
}

VARN_VECTOR_CLONES std::uint32_t nodeMeterCopyLargestBits(float* to, const float* from, int n) noexcept
{
    return nodeMeterCopyBits(to, from, n);
}

// Below this many samples (hosts splitting their blocks) the vector clones' call and the copy's
// library call cost more than the samples: a plain loop inlined here does them.
constexpr int nodeMeterShortScan = 16;

// The short scans stay scalar: a vectorised loop's set-up and remainder handling cost several
// times what one or a few samples do.
#if defined(__GNUC__) && ! defined(__clang__)
 #define VARN_NODE_METER_SCALAR __attribute__((optimize("no-tree-vectorize")))
#else
 #define VARN_NODE_METER_SCALAR
#endif

/** The largest magnitude bits over the first n samples of channels 0 .. numChannels - 1 of from,
    copied into to when it is given; one pass over every channel for the few samples of a split
    host block. */
VARN_NODE_METER_SCALAR std::uint32_t nodeMeterShortLargestBits(float* const* to, const float* const* from,
                                                               int numChannels, int n) noexcept
{
    std::uint32_t largest = 0;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* x = from[ch];
        for (int i = 0; i < n; ++i)
        {
            std::uint32_t bits;
            std::memcpy(&bits, x + i, sizeof bits);
            bits &= nodeMeterMagnitudeMask;
            largest = bits > largest ? bits : largest;
        }
        if (to != nullptr)
            for (int i = 0; i < n; ++i)
                to[ch][i] = x[i];
    }
    return largest;
}

float nodeMeterBitsAsPeak(std::uint32_t largest) noexcept
{
    float peak;
    std::memcpy(&peak, &largest, sizeof peak);
    return peak;
}

/** The peak of a channel whose largest magnitude bits are known; scrubs it first if they are
    not finite. */
float nodeMeterSettleChannel(float* samples, int n, std::uint32_t largest) noexcept
{
    if (largest >= nodeMeterInfinityBits)
    {
        replaceNonFinite(samples, n);
        largest = nodeMeterLargestBits(samples, n);
    }
    return nodeMeterBitsAsPeak(largest);
}
} // namespace

float scrubAndPeakAnyBlock(juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (numSamples <= 0 || buffer.hasBeenCleared())
        return 0.0f;
    if (numSamples < nodeMeterShortScan)
    {
        // Finite throughout (the usual case): the peak of every channel at once, nothing to scrub.
        const auto largest = nodeMeterShortLargestBits(nullptr, buffer.getArrayOfReadPointers(),
                                                       buffer.getNumChannels(), numSamples);
        if (largest < nodeMeterInfinityBits)
            return nodeMeterBitsAsPeak(largest);
    }
    float peak = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        float* x = buffer.getWritePointer(ch);
        const auto largest = numSamples < nodeMeterShortScan ? nodeMeterCopyBits(x, x, numSamples)
                                                    : nodeMeterLargestBits(x, numSamples);
        peak = std::max(peak, nodeMeterSettleChannel(x, numSamples, largest));
    }
    return peak;
}

float finitePeakOrMinusOneAnyBlock(const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (numSamples <= 0 || buffer.hasBeenCleared())
        return 0.0f;
    std::uint32_t largest = 0;
    if (numSamples < nodeMeterShortScan)
        largest = nodeMeterShortLargestBits(nullptr, buffer.getArrayOfReadPointers(), buffer.getNumChannels(), numSamples);
    else
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            largest = std::max(largest, nodeMeterLargestBits(buffer.getReadPointer(ch), numSamples));
    if (largest >= nodeMeterInfinityBits)
        return -1.0f;
    return nodeMeterBitsAsPeak(largest);
}

float copyScrubbedAnyBlock(juce::AudioBuffer<float>& destination, const juce::AudioBuffer<float>& source,
                           int numChannels, int numSamples) noexcept
{
    if (numSamples <= 0)
        return 0.0f;
    if (source.hasBeenCleared())
    {
        if (! destination.hasBeenCleared())
            for (int ch = 0; ch < numChannels; ++ch)
                std::memset(destination.getWritePointer(ch), 0, sizeof(float) * static_cast<size_t>(numSamples));
        return 0.0f;
    }
    if (numSamples < nodeMeterShortScan)
    {
        float* const* to = destination.getArrayOfWritePointers();
        const auto largest = nodeMeterShortLargestBits(to, source.getArrayOfReadPointers(), numChannels, numSamples);
        if (largest < nodeMeterInfinityBits)
            return nodeMeterBitsAsPeak(largest);
        // Something to scrub: the copy is in place, so the scrub and scan run on it as for a
        // long block.
        float peak = 0.0f;
        for (int ch = 0; ch < numChannels; ++ch)
            peak = std::max(peak, nodeMeterSettleChannel(to[ch], numSamples, nodeMeterInfinityBits));
        return peak;
    }
    float peak = 0.0f;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* to = destination.getWritePointer(ch);
        const float* from = source.getReadPointer(ch);
        const auto largest = numSamples < nodeMeterShortScan ? nodeMeterCopyBits(to, from, numSamples)
                                                    : nodeMeterCopyLargestBits(to, from, numSamples);
        peak = std::max(peak, nodeMeterSettleChannel(to, numSamples, largest));
    }
    return peak;
}
} // namespace Kordo::Engine
