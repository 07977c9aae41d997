#pragma once

#include "engine/MultiModeSvf.h"

#include <cmath>

namespace Kordo::DSP
{
/** One sample of the wet cut filters of the delay and the reverb: the state-variable low-pass (high
    cuts) or high-pass (low cuts), inlined because it runs four times per sample. Tiny states are
    flushed and a non-finite output clears the filter, so one bad sample cannot stick in the loop. */
template <bool highPass>
float cutSample(MultiModeSvf& f, float x) noexcept
{
    const float band = (f.s1 + f.g * (x - f.s2)) * f.a1;
    const float low = f.s2 + f.g * band;
    float y = highPass ? x - f.k * band - low : low;
    f.s1 = 2.0f * band - f.s1;
    f.s2 = 2.0f * low - f.s2;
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

inline float finiteOrZero(float x) noexcept
{
    return std::isfinite(x) ? x : 0.0f;
}
} // namespace Kordo::DSP
