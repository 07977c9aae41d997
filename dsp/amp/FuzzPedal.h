#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace Kordo::DSP
{
/** Fuzz: ramped pre-gain into a rational soft clipper, a one-pole low-pass whose corner the tone
    moves between 400 Hz and 12 kHz, and a fixed output factor of 0.8. Since the clipper's output
    stays below 1, the pedal's output stays below 0.8 for any finite input. */
class FuzzPedal
{
public:
    /** Stores the rate, clears the low-pass and sets the gain ramp to 20 ms, ending a running
        ramp at its target. */
    void prepare(double newSampleRate) noexcept;

    /** Clears the low-pass; the gain ramp carries on. */
    void reset() noexcept { lowPassState = 0.0f; }

    /** In place. */
    void process(float* samples, int numSamples) noexcept;

    /** fuzzGain 0..1 (pre-gain 1..16), fuzzTone 0..1. */
    void updateParameters(float fuzzGain, float fuzzTone) noexcept;

    /** Retention factor of the output low-pass for the current tone and rate. */
    float lowPassCoefficient() const noexcept;

    static constexpr float outputGain = 0.8f;

    float lowPassState = 0.0f;
    double sampleRate = 44100.0;
    float tone = 0.5f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gain;
};
} // namespace Kordo::DSP
