#pragma once

#include <algorithm>
#include <cmath>

namespace Kordo::DSP
{
/** One band-limited oscillator of a synthesizer voice (three per voice: osc1, osc2 and the sub).
    A plain record: the synthesizer sets the waveform and the frequency and reads one sample per
    advance. Steps are smoothed by polyBLEP residuals, so bright waveforms stay clean at high notes
    without tables or oversampling. */
struct SynthOscillator
{
    /** The waveform choices, in choice order; any other value is silent. */
    enum Waveform
    {
        saw,
        square,
        pulse,
        triangle,
        sine,
        ramp,
        doubleSaw,
        supersaw,
        trapezoid
    };

    int waveform = saw;
    double sampleRate = 44100.0;
    float inverseRate = 1.0f / 44100.0f;
    float phase = 0.0f;
    float phase2 = 0.0f; // the two detuned Supersaw partners: they move only for the Supersaw
    float phase3 = 0.0f;
    float frequency = 0.0f;
    float increment = 0.0f;
    float inverseIncrement = 0.0f;
    float increment2 = 0.0f;
    float inverseIncrement2 = 0.0f;
    float increment3 = 0.0f;
    float inverseIncrement3 = 0.0f;

    /** Takes the sample rate and zeroes the phases. */
    void prepare(double newSampleRate) noexcept;

    void resetPhases() noexcept { phase = phase2 = phase3 = 0.0f; }

    /** Sets the frequency and the three increments with their inverses. */
    void setFrequency(float hz) noexcept;

    /** The value at the present phase with pulse width `width`, band-limited for the present
        increment. Does not move the phase. */
    float sample(float width) const noexcept;

    /** Moves the phases on by one sample. Returns whether the main phase wrapped. */
    bool advance() noexcept;

    /** Hard sync: restarts at the sub-sample position of the master's wrap (`wrapFraction`
        samples ago, 0 to 1), using the present increments. */
    void restartAt(float wrapFraction) noexcept;

    /** The fractional part of a non-negative phase. The increment has no upper bound (stacked
        octaves, intervals and chords reach far above the sample rate), so one subtraction per
        sample would let the phase grow for ever. */
    static float wrap(float p) noexcept;

    /** polyBLEP residual at phase t for an increment dt with its inverse. */
    static float blepResidual(float t, float dt, float inverseDt) noexcept;

    /** Band-limited rising saw at phase t. */
    static float bandLimitedSaw(float t, float dt, float inverseDt) noexcept;

    static constexpr float twoPi = 6.283185307179586f;
};

// Every oscillator of every voice is sampled and advanced in every sample: inline, so that the
// voice loop sees through the calls.

inline float SynthOscillator::wrap(float p) noexcept
{
    // p - floor(p) is exact for p >= 1 and so lands in [0, 1); a non-finite phase starts over.
    if (p < 1.0f)
        return p >= 0.0f ? p : 0.0f;
    return std::isfinite(p) ? p - std::floor(p) : 0.0f;
}

inline float SynthOscillator::blepResidual(float t, float dt, float inverseDt) noexcept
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

inline float SynthOscillator::bandLimitedSaw(float t, float dt, float inverseDt) noexcept
{
    return 2.0f * t - 1.0f - blepResidual(t, dt, inverseDt);
}

inline float SynthOscillator::sample(float width) const noexcept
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

inline bool SynthOscillator::advance() noexcept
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
} // namespace Kordo::DSP
