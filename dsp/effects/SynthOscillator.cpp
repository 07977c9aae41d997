/*
 * Converts a frequency into the phase steps and inverses that sample() and advance() use, and sets
 * the phases on hard sync.
 */
#include "dsp/effects/SynthOscillator.h"

#include <algorithm>
#include <cmath>

namespace Kordo::DSP
{
namespace
{
float inverseOf(float increment) noexcept
{
    // Zero, negative or tiny steps give 0, so the residual never scales by infinity.
    return increment > 1.0e-7f ? 1.0f / increment : 0.0f;
}
} // namespace

void SynthOscillator::prepare(double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    inverseRate = 1.0f / static_cast<float>(std::max(newSampleRate, 1000.0));
    resetPhases();
    // The steps depend on the rate, so the kept frequency is converted again.
    setFrequency(frequency);
}

void SynthOscillator::setFrequency(float hz) noexcept
{
    frequency = hz;
    increment = hz * inverseRate;
    inverseIncrement = inverseOf(increment);
    increment2 = hz * 1.004f * inverseRate;
    inverseIncrement2 = inverseOf(increment2);
    increment3 = hz * 0.996f * inverseRate;
    inverseIncrement3 = inverseOf(increment3);
}

void SynthOscillator::restartAt(float wrapFraction) noexcept
{
    // A wrap 0.25 samples ago at increment 0.01 gives phase 0.0025.
    phase = wrap(wrapFraction * increment);
    phase2 = wrap(wrapFraction * increment2);
    phase3 = wrap(wrapFraction * increment3);
}
} // namespace Kordo::DSP
