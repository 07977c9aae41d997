#pragma once

#include "engine/MultiModeSvf.h"

#include <juce_audio_basics/juce_audio_basics.h>

struct ParameterSnapshot;

namespace Kordo::DSP
{
/** The power stage: output level, supply sag that pulls the gain down as the rectified level
    rises, and depth/presence shelves. The waveform itself is not shaped here, only its gain
    moves. Mono, run at the oversampled rate; it learns that rate through updateParameters. */
class PowerAmpSimulator
{
public:
    /** Recomputes every field but the two followers; sampleRate is the node's (oversampled) rate. */
    void updateParameters(const ParameterSnapshot& snapshot, double sampleRate) noexcept;

    /** One mono buffer, in place. */
    void process(float* samples, int numSamples) noexcept;

    /** Clears both followers and both filter states and puts the gain ramp on its target. */
    void reset() noexcept;

    float attackCoeff = 0.01f;
    float releaseCoeff = 0.01f;
    float smoothCoeff = 0.01f;
    float sagAmount = 0.2f;
    float sagEnvelope = 0.0f;
    float sagSmoothed = 0.0f;
    float drive = 1.0f;
    double sampleRate = 44100.0;
    MultiModeSvf presenceFilter;
    MultiModeSvf depthFilter;

    /** The output gain moves to a new setting over a short ramp: a gain that jumped at a block
        edge would click. The first setting after construction or a new rate, and every reset,
        land on the target at once. */
    static constexpr double driveRampSeconds = 0.02;
    juce::SmoothedValue<float> driveRamp { 1.0f };
    double driveRampRate = 0.0;

private:
    bool bypassed = false;
};
} // namespace Kordo::DSP
