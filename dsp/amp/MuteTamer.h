#pragma once

#include <juce_dsp/juce_dsp.h>

namespace Kordo::DSP
{
/** Keeps palm-muted low notes from booming: follows the energy near 200 Hz and, the louder it
    gets, cuts that band by up to |depth| dB (12 dB at `tamerDepth` 1). One per channel; the
    TamerNode runs the left and right instances. */
class MuteTamer
{
public:
    /** Designs the 200 Hz detector and cut filters for the rate and clears the followers. */
    void prepare(int blockSize, double newSampleRate);

    /** depth := tamerDepth x -12 dB; enabled above 0.01. Clears no state. */
    void setDepth(float tamerDepth) noexcept;

    /** Clears the detector, the cut filter and the envelopes; the settings stay. */
    void reset() noexcept;

    /** Tames numSamples of one channel in place; nothing happens while disabled. */
    void process(float* samples, int numSamples) noexcept;

    bool isEnabled() const noexcept { return enabled; }
    float getDepthDb() const noexcept { return depth; }
    float getCutGain() const noexcept { return cutGain; }
    float getSmoothedEnvelope() const noexcept { return smoothedEnvelope; }

private:
    double sampleRate = 44100.0;
    bool enabled = false;
    float depth = 0.0f;
    juce::dsp::IIR::Filter<float> bandDetector;
    juce::dsp::StateVariableTPTFilter<float> cutFilter;
    float envelope = 0.0f;
    float smoothedEnvelope = 0.0f;
    float cutGain = 1.0f;
    float attackCoeff = 0.0f;
    float releaseCoeff = 0.0f;
    float smoothingCoeff = 0.0f;
    float gainCoeff = 0.0f;
};
} // namespace Kordo::DSP

using Kordo::DSP::MuteTamer;
