#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace Kordo::DSP
{
/** Clean level boost: one gain in dB applied through a 20 ms linear ramp, nothing else.

    The ramp starts at 0 with no length, so the usual start (prepare, then the first parameter
    update) fades the boost in from silence over 20 ms. */
class BoostPedal
{
public:
    /** Ramp length := floor(0.02 * sampleRate) samples; a running ramp ends at its target. */
    void prepare(double sampleRate) noexcept;

    /** Nothing: a running ramp carries on. */
    void reset() noexcept {}

    /** In place, one ramp step per sample. */
    void process(float* samples, int numSamples) noexcept;

    /** boostGain in dB (0 .. 20); -100 dB or lower is silence. An unchanged value leaves a
        running ramp undisturbed. */
    void updateParameters(float boostGainDb) noexcept;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gain;
};
} // namespace Kordo::DSP
