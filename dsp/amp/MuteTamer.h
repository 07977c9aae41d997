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

    /** left.process(leftSamples, n) and right.process(rightSamples, n), the same samples, with
        the two channels' recursions run side by side: each step waits on the one before, so one
        channel alone leaves the processor idle most of the time. Both channels the same bits,
        in and in every state (one signal into the pair since it started, as the chain gives it),
        are tamed once and the result copied. */
    static void processPair(MuteTamer& left, MuteTamer& right, float* leftSamples, float* rightSamples,
                            int numSamples) noexcept;

    bool isEnabled() const noexcept { return enabled; }
    float getDepthDb() const noexcept { return depth; }
    float getCutGain() const noexcept { return cutGain; }
    float getSmoothedEnvelope() const noexcept { return smoothedEnvelope; }

private:
    void clearFilters() noexcept;
    /** Whether the other tamer's settings, filters and followers are this one's bits. */
    bool sameStateAs(const MuteTamer& other) const noexcept;
    struct Steps;

    double sampleRate = 44100.0;
    bool enabled = false;
    float depth = 0.0f;
    // Both filters sit at 200 Hz once prepared. They are the framework's band-pass biquad (its
    // design, normalised, with its arithmetic) and its state-variable band-pass, run inline:
    // called through the framework objects they cost more than the rest of the tamer.
    struct BandDetector
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f; // pass-through until prepared
        float s0 = 0.0f, s1 = 0.0f;
    } bandDetector;
    /** The state-variable band-pass written as what one step does to its two states and the
        input: each new state and the band output are sums of three products, so a step waits on
        the step before through one multiply and two adds, where the filter's own form chains
        seven operations. The same filter; only the rounding differs. */
    struct CutFilter
    {
        float s1FromS1 = 0.0f, s1FromS2 = 0.0f, s1FromIn = 0.0f; // the states' change
        float s2FromS1 = 0.0f, s2FromS2 = 0.0f, s2FromIn = 0.0f;
        float bandFromS1 = 0.0f, bandFromS2 = 0.0f, bandFromIn = 0.0f; // zero until prepared
        float s1 = 0.0f, s2 = 0.0f;
    } cutFilter;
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
