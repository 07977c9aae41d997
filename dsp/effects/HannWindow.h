#pragma once

#include "dsp/effects/ReverbTank.h"

namespace Kordo::DSP
{
/** The Hann window (1 - cos(2 pi phase)) / 2 at a phase in [0, 1], within 2e-6 of the library's
    cosine: sin²(pi phase) with the reverb's polynomial sine, which a loop runs in vector lanes and
    which costs a fraction of a library call per grain and sample. */
inline float hannWindow(float phase) noexcept
{
    const float s = ReverbTank::lfoSine(3.14159265f * phase);
    return s * s;
}

/** hannWindow, the same value, for loops that run in vector lanes. */
inline float hannWindowInLanes(float phase) noexcept
{
    const float s = ReverbTank::lfoSineInLanes(3.14159265f * phase);
    return s * s;
}
} // namespace Kordo::DSP
