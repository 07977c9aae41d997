#pragma once

namespace Kordo::DSP
{
/** Tremolo of the node `tremolo` (stereo). The engine writes rate and depth directly; switching
    it off is the node's bypass. */
class TremoloPedal
{
public:
    /** Stores the rate and restarts the LFO. */
    void prepare(double newSampleRate) noexcept;

    /** Restarts the LFO. */
    void reset() noexcept;

    /** In place on left and, when given, right, both by the same sine gain between 1 - depth
        and 1. Starts at 1 - depth / 2 after prepare or reset, falling. */
    void process(float* left, float* right, int numSamples) noexcept;

    double sampleRate = 44100.0;
    float lfoPhase = 0.0f; // radians, 0 .. 2 pi
    float rate = 5.0f;     // Hz
    float depth = 0.5f;    // 0 .. 1
};
} // namespace Kordo::DSP
