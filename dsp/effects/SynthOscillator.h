#pragma once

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
};
} // namespace Kordo::DSP
