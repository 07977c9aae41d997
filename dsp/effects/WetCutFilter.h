#pragma once

#include "engine/MultiModeSvf.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace Kordo::DSP
{
/** One step of a cut filter's recurrence without the flush or the reset: the state-variable
    response with the products of its band term spread out, so that each state waits on two
    products and three sums per sample instead of four of each (the trapezoidal form's
    band = (s1 + g (x - s2)) a1, low = s2 + g band, s2 := 2 low - s2). The states advance by the
    same small steps, which keeps the low corners as well placed as that form does. */
struct CutStep
{
    float y, s1, s2;
};

template <bool highPass>
inline CutStep cutStep(float x, float s1, float s2, float g, float k, float a1) noexcept
{
    const float ga1 = g * a1;
    const float band = a1 * s1 + (ga1 * x - ga1 * s2);
    const float low = s2 + g * band;
    return { highPass ? x - k * band - low : low, (band + band) - s1, s2 + (g + g) * band };
}

/** One sample of the wet cut filters of the delay and the reverb: the state-variable low-pass (high
    cuts) or high-pass (low cuts), inlined because it runs four times per sample. Tiny states are
    flushed and a non-finite output clears the filter, so one bad sample cannot stick in the loop. */
template <bool highPass>
float cutSample(MultiModeSvf& f, float x) noexcept
{
    const CutStep step = cutStep<highPass>(x, f.s1, f.s2, f.g, f.k, f.a1);
    float y = step.y;
    f.s1 = step.s1;
    f.s2 = step.s2;
    if (std::abs(f.s1) < 1.0e-18f)
        f.s1 = 0.0f;
    if (std::abs(f.s2) < 1.0e-18f)
        f.s2 = 0.0f;
    if (! std::isfinite(y))
    {
        f.s1 = f.s2 = 0.0f;
        y = 0.0f;
    }
    return y;
}

/** The four cut filters of a wet pair over a chunk of n samples in place: left through its low cut
    and then its high cut, right likewise, giving exactly what cutSample gives one sample at a time.
    The states stay in registers, and the flush of tiny states and the reset on a non-finite
    output, which would lengthen the states' chain of dependent arithmetic that the four filters
    wait on, are checked over the chunk afterwards (the chunk goes again sample by sample in the
    rare case that either had work). */
void cutChunk(MultiModeSvf& lowCutLeft, MultiModeSvf& highCutLeft, MultiModeSvf& lowCutRight,
              MultiModeSvf& highCutRight, float* left, float* right, int n) noexcept;

/** The corners and rate the four cut filters were last set up for. A setup with the same ones
    gives the same coefficients and scales the states by exactly 1, yet costs a tangent and a power
    per filter, and the settings reach a module every block while any of them is modulated. */
struct CutCorners
{
    // Not a number until the first setup: no corner compares equal to it.
    float lowCut = std::numeric_limits<float>::quiet_NaN();
    float highCut = std::numeric_limits<float>::quiet_NaN();
    double sampleRate = 0.0;

    /** True (and remembered) when the filters need a new setup for these corners and rate. */
    bool change(float newLowCut, float newHighCut, double newSampleRate) noexcept
    {
        if (newLowCut == lowCut && newHighCut == highCut && newSampleRate == sampleRate)
            return false;
        lowCut = newLowCut;
        highCut = newHighCut;
        sampleRate = newSampleRate;
        return true;
    }
};

inline float finiteOrZero(float x) noexcept
{
    return std::isfinite(x) ? x : 0.0f;
}

/** finiteOrZero, the same value, worked out on the bits so that a loop keeps it in vector lanes: a
    floating-point test of a non-finite value may trap, which the compiler will not do
    speculatively, so it branches instead (the cheaper way for one sample at a time). */
inline float finiteOrZeroInLanes(float x) noexcept
{
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    constexpr std::uint32_t exponent = 0x7f800000u;
    bits &= (bits & exponent) == exponent ? 0u : ~0u;
    std::memcpy(&x, &bits, sizeof(x));
    return x;
}
} // namespace Kordo::DSP
