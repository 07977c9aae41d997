#pragma once

#include "dsp/amp/TwoStageLimiter.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace Kordo::DSP
{
/** The rig's output limiter is a TwoStageLimiter (the framework's limiter curve, computed
    cheaply), owned by the engine and run by a two-channel generic node wrapper ("limiter") in
    the stereo form. What belongs
    to it beyond the wrapper is gathered here: its fixed settings, its spec and the way its gain
    reduction is measured for the meter. */
struct OutputLimiter
{
    using Processor = TwoStageLimiter;

    static constexpr float thresholdDb = 0.0f;
    static constexpr float releaseMs = 50.0f;
    static constexpr int numChannels = 2;

    /** The spec for both preparations (the engine's and the node's). */
    static juce::dsp::ProcessSpec makeSpec(double sampleRate, int blockSize) noexcept
    {
        return { sampleRate, static_cast<juce::uint32>(std::max(blockSize, 0)), static_cast<juce::uint32>(numChannels) };
    }

    /** The fixed settings every configuration writes: threshold, then release. */
    static void configure(Processor& limiter) noexcept
    {
        limiter.setThreshold(thresholdDb);
        limiter.setRelease(releaseMs);
    }

    /** Gain reduction of one block for the meter: output peak over input peak, 1.0 = none.
        The limiter exposes no gain of its own, so the peaks around it are compared. */
    static float measureGainReduction(float inputPeak, float outputPeak) noexcept
    {
        if (! (inputPeak > 0.000001f) || ! std::isfinite(inputPeak) || ! std::isfinite(outputPeak))
            return 1.0f;
        return std::clamp(outputPeak / inputPeak, 0.0f, 1.0f);
    }
};
} // namespace Kordo::DSP
