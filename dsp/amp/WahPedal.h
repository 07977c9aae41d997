#pragma once

#include <juce_dsp/juce_dsp.h>

namespace Kordo::DSP
{
/** Envelope-controlled wah: a resonant band-pass whose centre rises with the playing level and
    falls back as it decays. There is no pedal-position mode; the input's envelope is the only
    thing that moves the filter.

    Plain data owned by the engine; the fields are public because the engine's snapshot
    application writes them directly. Everything after prepare is allocation-free. */
class WahPedal
{
public:
    /** The swept filter: a topology-preserving state-variable filter's band-pass output, in the
        framework filter's arithmetic (same states, same resonance term), for up to two channels.
        Its cutoff moves on every sample, so the warped gain comes from a polynomial tangent
        rather than the library's double one, and the filter runs inline. */
    struct SweptBandPass
    {
        float cutoff = 1000.0f;
        float resonance = 0.70710678f;
        float damping = 1.41421356f; // 1 / resonance
        float s1[2] {};
        float s2[2] {};

        float getCutoffFrequency() const noexcept { return cutoff; }
        float getResonance() const noexcept { return resonance; }
        void setResonance(float r) noexcept
        {
            resonance = r;
            damping = static_cast<float>(1.0 / r);
        }
        void reset() noexcept { s1[0] = s1[1] = s2[0] = s2[1] = 0.0f; }
    };

    /** Keeps the channel count (one or two) and derives the envelope
        coefficients (15 ms attack, 150 ms release) from the rate. */
    void prepare(const juce::dsp::ProcessSpec& spec);

    /** Clears both integrator states of every channel and the envelope. */
    void reset() noexcept;

    /** In place. right may be null; when it is not, it is filtered with the centre set by the
        left channel's level (the envelope follows the left channel only). */
    void process(float* left, float* right, int numSamples) noexcept;

    /** wahSens 0..1, wahRes 0..1 (resonance 1.5..15), wahFreq in Hz. */
    void updateParameters(float wahSens, float wahRes, float wahFreq) noexcept;

    /** Highest centre frequency: the sweep is musically useless above this and the filter's
        tangent blows up near Nyquist. */
    static constexpr float maximumCentreHz = 3200.0f;
    static constexpr float minimumCentreHz = 100.0f;
    static constexpr float outputGain = 1.6f;

    SweptBandPass filter;
    double sampleRate = 44100.0;
    float radiansPerHz = 0.0f; // pi / rate: the warped gain is the tangent of cutoff x this
    float envelope = 0.0f;
    float attackCoeff = 0.999f;
    float releaseCoeff = 0.999f;
    float baseFrequency = 1000.0f;
    float sensitivity = 0.5f;

private:
    // A two-channel call on a pedal prepared for one channel leaves the right channel alone.
    int preparedChannels = 0;
};
} // namespace Kordo::DSP
