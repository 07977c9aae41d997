#pragma once

#include "engine/MultiModeSvf.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace Kordo::DSP
{
/** Stereo widener of the stereo suite: modulated all-pass decorrelation per channel and a
    cross-fed delay (Haas). The engine writes spread, haas and modulationDepth during
    configuration and then calls updateFilters. */
class StereoWidener
{
public:
    static constexpr int allPassesPerChannel = 4;

    /** Stores the rate, restarts the LFO (0.35 Hz, its ramps reset), clears the all-passes, sizes
        and clears the 100 ms delay buffer (allocates), designs the delay low-passes and the wet
        shelves and then the all-passes. */
    void prepare(const juce::dsp::ProcessSpec& spec);

    /** Recomputes the eight all-pass sections from their base frequencies, the modulation value
        and the modulation depth. */
    void updateFilters() noexcept;

    /** True when a refresh without modulation would leave every all-pass section as it is: each
        was last set up for its base frequency, and nothing has changed its coefficients since. */
    bool sectionsAtTheirBase() const noexcept;

    /** Both channels in place: the all-pass blend (0.75 x spread wet), then, above a haas of
        0.01, the cross-fed delay. The sections are refreshed every 32 samples. */
    void process(float* left, float* right, int numSamples) noexcept;

    double sampleRate = 44100.0;
    float spread = 0.5f;          // 0 .. 1
    float haas = 0.0f;            // 0 .. 1
    float modulationValue = 0.0f; // last LFO output, -1 .. 1
    float modulationDepth = 0.0f; // 0.15 x spread: how far the all-pass frequencies move
    int filterRefreshCounter = 0;
    // The 0.35 Hz sine LFO: its phase moves every sample, its sine is needed once per refresh.
    float lfoPhase = 0.0f;     // 0 .. 2 pi
    float lfoIncrement = 0.0f; // radians per sample
    std::array<MultiModeSvf, 2 * allPassesPerChannel> allPasses {}; // left four, then right four
    std::array<MultiModeSvf, 2> delayLowPasses {};
    std::array<MultiModeSvf, 2> wetShelves {};
    juce::AudioBuffer<float> delayBuffer;
    int writePosition = 0;
};
} // namespace Kordo::DSP
