#include "dsp/effects/SynthOscillator.h"

#include <algorithm>
#include <cmath>

namespace Kordo::DSP
{
namespace
{
constexpr float twoPi = 6.283185307179586f;

float inverseOf(float increment) noexcept
{
    return increment > 1.0e-7f ? 1.0f / increment : 0.0f;
}
} // namespace

void SynthOscillator::prepare(double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    inverseRate = 1.0f / static_cast<float>(std::max(newSampleRate, 1000.0));
    resetPhases();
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

float SynthOscillator::wrap(float p) noexcept
{
    // p - floor(p) is exact for p >= 1 and so lands in [0, 1); a non-finite phase starts over.
    if (p < 1.0f)
        return p >= 0.0f ? p : 0.0f;
    return std::isfinite(p) ? p - std::floor(p) : 0.0f;
}

float SynthOscillator::blepResidual(float t, float dt, float inverseDt) noexcept
{
    // Checking the rising edge first keeps the residual within [-1, 1] for increments of 1 and
    // more, where both windows would overlap.
    if (t < dt)
    {
        const float x = t * inverseDt;
        return 2.0f * x - x * x - 1.0f;
    }
    if (t > 1.0f - dt)
    {
        const float x = (t - 1.0f) * inverseDt;
        return x * x + 2.0f * x + 1.0f;
    }
    return 0.0f;
}

float SynthOscillator::bandLimitedSaw(float t, float dt, float inverseDt) noexcept
{
    return 2.0f * t - 1.0f - blepResidual(t, dt, inverseDt);
}

float SynthOscillator::sample(float width) const noexcept
{
    const float p = phase;
    switch (waveform)
    {
        case saw:
            return bandLimitedSaw(p, increment, inverseIncrement);
        case square:
        case pulse:
        {
            const float fallingEdge = wrap(p + 1.0f - width);
            return (p < width ? 1.0f : -1.0f) + blepResidual(p, increment, inverseIncrement)
                 - blepResidual(fallingEdge, increment, inverseIncrement);
        }
        case triangle:
            return p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p;
        case sine:
            return std::sin(twoPi * p);
        case ramp:
            return 1.0f - 2.0f * p + blepResidual(p, increment, inverseIncrement);
        case doubleSaw:
        {
            // A saw plus its octave: the second saw's step lands on both edges of the first.
            const float e = 2.0f * p >= 1.0f ? 2.0f * p - 1.0f : 2.0f * p;
            return 0.66f * (bandLimitedSaw(p, increment, inverseIncrement)
                            + 0.5f * bandLimitedSaw(e, 2.0f * increment, 0.5f * inverseIncrement));
        }
        case supersaw:
            return 0.5f * bandLimitedSaw(p, increment, inverseIncrement)
                 + 0.25f * bandLimitedSaw(phase2, increment2, inverseIncrement2)
                 + 0.25f * bandLimitedSaw(phase3, increment3, inverseIncrement3);
        case trapezoid:
        {
            const float v = std::clamp(width, 0.01f, 0.49f);
            if (p < v)
                return 2.0f * p / v - 1.0f;
            if (p < 0.5f)
                return 1.0f;
            if (p < 0.5f + v)
                return 1.0f - 2.0f * (p - 0.5f) / v;
            return -1.0f;
        }
        default:
            return 0.0f;
    }
}

bool SynthOscillator::advance() noexcept
{
    const float next = phase + increment;
    phase = wrap(next);
    if (waveform == supersaw)
    {
        phase2 = wrap(phase2 + increment2);
        phase3 = wrap(phase3 + increment3);
    }
    return next >= 1.0f;
}

void SynthOscillator::restartAt(float wrapFraction) noexcept
{
    phase = wrap(wrapFraction * increment);
    phase2 = wrap(wrapFraction * increment2);
    phase3 = wrap(wrapFraction * increment3);
}
} // namespace Kordo::DSP
