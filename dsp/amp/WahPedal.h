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
    /** Sizes the filter's per-channel states for spec.numChannels and derives the envelope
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

    juce::dsp::StateVariableTPTFilter<float> filter;
    double sampleRate = 44100.0;
    float envelope = 0.0f;
    float attackCoeff = 0.999f;
    float releaseCoeff = 0.999f;
    float baseFrequency = 1000.0f;
    float sensitivity = 0.5f;

private:
    float processChannel(int channel, float x) noexcept;

    // The framework filter cannot tell how many channels it was prepared for; a two-channel call
    // on a one-channel filter would index past its state vectors.
    int preparedChannels = 0;
};
} // namespace Kordo::DSP
