#pragma once

#include "engine/FastMath.h"
#include "engine/VectorClones.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace Kordo::Engine
{
/** The peak meter every node publishes for the routing view and the meters: instant attack,
    a release of exp(-1 / (0.2 * sampleRate)) applied once per block, and 0 below 0.005 so that
    idle cables stop glowing. Written by the audio thread, read lock-free by UI timers. */
class NodePeakMeter
{
public:
    void prepare(double sampleRate) noexcept
    {
        releaseCoefficient = sampleRate > 0.0 ? std::exp(-1.0 / (0.2 * sampleRate)) : 0.99;
        envelope.store(0, std::memory_order_relaxed);
        published.store(0, std::memory_order_relaxed);
    }

    /** From here on the meter shows each block's own peak as it is, without the release and the
        floors: for nodes whose meter follows the signal block by block. Set before the node is
        wired in; prepare keeps it. */
    void showEachBlockAsItIs() noexcept { eachBlockAsItIs = true; }

    bool showsEachBlockAsItIs() const noexcept { return eachBlockAsItIs; }

    /** Feeds the peak of one processed block. */
    VARN_INLINE_INTO_CLONES void pushBlockPeak(float blockPeak) noexcept
    {
        if (eachBlockAsItIs)
        {
            published.store(bitsOf(blockPeak), std::memory_order_relaxed);
            return;
        }
        pushReleasedPeak(blockPeak);
    }

    /** pushBlockPeak for a meter known not to show each block as it is: the graph's rows of
        switched-off pedals ask that once, when the order is built. */
    VARN_INLINE_INTO_CLONES void pushReleasedPeak(float blockPeak) noexcept
    {
        float env, shown;
        releasedStep(blockPeak, floatOf(envelope.load(std::memory_order_relaxed)), env, shown);
        envelope.store(bitsOf(env), std::memory_order_relaxed);
        published.store(bitsOf(shown), std::memory_order_relaxed);
    }

    /** What a released push read and left, handed from meter to meter along a row fed one peak. */
    struct RowPush
    {
        std::uint32_t heldBits = 0;
        std::uint64_t coefficientBits = ~std::uint64_t {}; // no meter's: the row's first push works it out
        std::uint32_t envelopeBits = 0;
        std::uint32_t shownBits = 0;
    };

    /** pushReleasedPeak for the next meter of a row of switched-off pedals, all fed the same peak:
        a meter holding the same envelope and release as the one before it ends where that one
        did, so it takes that result instead of working it out again. Meters that have seen the
        same signal for a while hold the same bits, so most of a row costs a few loads and two
        stores a meter. */
    VARN_INLINE_INTO_CLONES void pushReleasedPeakAlongRow(float blockPeak, RowPush& previous) noexcept
    {
        const std::uint32_t heldBits = envelope.load(std::memory_order_relaxed);
        std::uint64_t coefficientBits;
        std::memcpy(&coefficientBits, &releaseCoefficient, sizeof coefficientBits);
        if (heldBits != previous.heldBits || coefficientBits != previous.coefficientBits)
        {
            float env, shown;
            releasedStep(blockPeak, floatOf(heldBits), env, shown);
            previous = { heldBits, coefficientBits, bitsOf(env), bitsOf(shown) };
        }
        envelope.store(previous.envelopeBits, std::memory_order_relaxed);
        published.store(previous.shownBits, std::memory_order_relaxed);
    }

    /** pushReleasedPeakAlongRow for a row whose meters are known to share one release: only
        the held envelope decides whether the result before holds here. previous starts with
        heldBits that no envelope holds (a NaN's), so the first push works its result out. */
    VARN_INLINE_INTO_CLONES void pushReleasedPeakAlongRowSharingRelease(float blockPeak, RowPush& previous) noexcept
    {
        const std::uint32_t heldBits = envelope.load(std::memory_order_relaxed);
        if (heldBits != previous.heldBits)
        {
            float env, shown;
            releasedStep(blockPeak, floatOf(heldBits), env, shown);
            previous.heldBits = heldBits;
            previous.envelopeBits = bitsOf(env);
            previous.shownBits = bitsOf(shown);
        }
        envelope.store(previous.envelopeBits, std::memory_order_relaxed);
        published.store(previous.shownBits, std::memory_order_relaxed);
    }

    /** heldBits for a RowPush before a row's first push: a NaN's, which no envelope holds. */
    static constexpr std::uint32_t noHeldEnvelope = ~std::uint32_t {};

    float getPeakLevel() const noexcept { return floatOf(published.load(std::memory_order_relaxed)); }
    double getReleaseCoefficient() const noexcept { return releaseCoefficient; }

    /** Largest absolute sample over the first numSamples of every channel; 0 for a clear buffer. */
    static float blockPeak(const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
    {
        if (numSamples <= 0 || buffer.hasBeenCleared())
            return 0.0f;
        float peak = 0.0f;
        // The framework's scan pays a set-up that a few samples (hosts splitting their blocks)
        // never win back.
        constexpr int shortBlock = 16;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            if (numSamples >= shortBlock)
            {
                peak = std::max(peak, buffer.getMagnitude(ch, 0, numSamples));
                continue;
            }
            const float* x = buffer.getReadPointer(ch);
            for (int i = 0; i < numSamples; ++i)
                peak = std::max(peak, std::abs(x[i]));
        }
        return peak;
    }

private:
    static std::uint32_t bitsOf(float x) noexcept
    {
        std::uint32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        return bits;
    }

    static float floatOf(std::uint32_t bits) noexcept
    {
        float x;
        std::memcpy(&x, &bits, sizeof x);
        return x;
    }

    /** One block's release step from the held envelope: the new envelope and the value shown. */
    VARN_INLINE_INTO_CLONES void releasedStep(float blockPeak, float held, float& env, float& shown) const noexcept
    {
        const float candidate = blockPeak < 0.001f ? 0.0f : blockPeak;
        // Both ways worked out and one chosen: fewer instructions than the two branches, which
        // counts for a row of switched-off pedals, each pushing its meter every block.
        float released = static_cast<float>(held * releaseCoefficient);
        released = released < 0.001f ? 0.0f : released;
        env = candidate > held ? candidate : released;
        shown = env < 0.005f ? 0.0f : env;
    }

    // Kept as their bits, so that a row of meters can copy a result from one to the next as it is.
    std::atomic<std::uint32_t> envelope { 0 };
    std::atomic<std::uint32_t> published { 0 };
    double releaseCoefficient = 0.99;
    bool eachBlockAsItIs = false;
};

namespace NodeMeterShortBlocks
{
// Below this many samples (hosts splitting their blocks) a call and a loop set-up cost more than
// the samples: the finite case, nearly every block, is done where it is asked for.
constexpr int length = 16;
constexpr std::uint32_t magnitudeMask = 0x7fffffffu;
constexpr std::uint32_t infinityBits = 0x7f800000u;

/** The largest magnitude bits over the first n samples of channels 0 .. numChannels - 1 of
    from, copied into to when it is given. The magnitude bits of a float order as its magnitude
    does, and every NaN and infinity lies at or above the infinity's. */
VARN_INLINE_INTO_CLONES std::uint32_t largestBits(float* const* to, const float* const* from, int numChannels, int n) noexcept
{
    std::uint32_t largest = 0;
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < n; ++i)
        {
            std::uint32_t bits;
            std::memcpy(&bits, from[ch] + i, sizeof bits);
            if (to != nullptr)
                to[ch][i] = from[ch][i];
            bits &= magnitudeMask;
            largest = bits > largest ? bits : largest;
        }
    return largest;
}

inline float asPeak(std::uint32_t largest) noexcept
{
    float peak;
    std::memcpy(&peak, &largest, sizeof peak);
    return peak;
}
} // namespace NodeMeterShortBlocks

/** copyScrubbed and scrubAndPeak for a one-sample block (a host splitting at every sample) of a
    buffer that is not flagged clear: the first sample of channels 0 .. numChannels - 1 of from goes
    to the same channel of to (which may be from itself), a NaN or infinity as 0, and the largest
    magnitude written comes back, with none of the loops' set-up. */
VARN_INLINE_INTO_CLONES float scrubOneSample(float* const* to, const float* const* from, int numChannels) noexcept
{
    std::uint32_t largest = 0;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        float x = from[ch][0];
        std::uint32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        bits &= NodeMeterShortBlocks::magnitudeMask;
        if (bits >= NodeMeterShortBlocks::infinityBits)
        {
            x = 0.0f;
            bits = 0;
        }
        to[ch][0] = x;
        largest = bits > largest ? bits : largest;
    }
    return NodeMeterShortBlocks::asPeak(largest);
}

/** scrubAndPeak and copyScrubbed for any block and any samples. */
float scrubAndPeakAnyBlock(juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
float copyScrubbedAnyBlock(juce::AudioBuffer<float>& destination, const juce::AudioBuffer<float>& source,
                           int numChannels, int numSamples) noexcept;

/** Replaces every NaN or infinite sample of the first numSamples of every channel by 0 and
    returns the largest magnitude left: the scrub and the meter's scan of a node's output in one
    pass (0 for a clear buffer). */
VARN_INLINE_INTO_CLONES float scrubAndPeak(juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (numSamples > 0 && numSamples < NodeMeterShortBlocks::length && ! buffer.hasBeenCleared())
    {
        const auto largest = NodeMeterShortBlocks::largestBits(nullptr, buffer.getArrayOfReadPointers(),
                                                               buffer.getNumChannels(), numSamples);
        if (largest < NodeMeterShortBlocks::infinityBits)
            return NodeMeterShortBlocks::asPeak(largest); // finite throughout: nothing to scrub
    }
    return scrubAndPeakAnyBlock(buffer, numSamples);
}

/** Copies the first numSamples of channels 0 … numChannels - 1 of source into the same channels
    of destination with every NaN or infinite sample replaced by 0, and returns the largest
    magnitude copied. A clear source leaves the destination's range zero, as copyFrom does. */
VARN_INLINE_INTO_CLONES float copyScrubbed(juce::AudioBuffer<float>& destination, const juce::AudioBuffer<float>& source,
                          int numChannels, int numSamples) noexcept
{
    if (numSamples > 0 && numSamples < NodeMeterShortBlocks::length && ! source.hasBeenCleared())
    {
        const auto largest = NodeMeterShortBlocks::largestBits(destination.getArrayOfWritePointers(),
                                                               source.getArrayOfReadPointers(), numChannels,
                                                               numSamples);
        if (largest < NodeMeterShortBlocks::infinityBits)
            return NodeMeterShortBlocks::asPeak(largest);
        // Something to scrub: the whole copy again, with the scrub.
    }
    return copyScrubbedAnyBlock(destination, source, numChannels, numSamples);
}

float finitePeakOrMinusOneAnyBlock(const juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

/** The largest magnitude over the first numSamples of every channel (0 for a clear buffer), or
    -1 when any of them is NaN or infinite. */
VARN_INLINE_INTO_CLONES float finitePeakOrMinusOne(const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (numSamples > 0 && numSamples < NodeMeterShortBlocks::length && ! buffer.hasBeenCleared())
    {
        const auto largest = NodeMeterShortBlocks::largestBits(nullptr, buffer.getArrayOfReadPointers(),
                                                               buffer.getNumChannels(), numSamples);
        return largest < NodeMeterShortBlocks::infinityBits ? NodeMeterShortBlocks::asPeak(largest) : -1.0f;
    }
    return finitePeakOrMinusOneAnyBlock(buffer, numSamples);
}

/** Replaces every NaN or infinite sample by 0: a module that blows up must not poison the rest
    of the graph. Returns true when anything was replaced. */
inline bool scrubNonFinite(juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (buffer.hasBeenCleared())
        return false;
    bool replaced = false;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        replaced = replaceNonFinite(buffer.getWritePointer(ch), numSamples) || replaced;
    return replaced;
}
} // namespace Kordo::Engine
