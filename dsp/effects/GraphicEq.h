#pragma once

#include "engine/MultiModeSvf.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace Kordo::DSP
{
/** One channel of the ten-band post EQ (the engine holds a left and a right one, both with the
    same settings). The engine's prepare stores the rate, clears the band states and sizes the
    scratch buffer to its largest block (at least 1024 samples). */
class GraphicEq
{
public:
    static constexpr int numBands = 10;

    /** Band k sits at 31.25 x 2^k Hz. */
    static double bandFrequency(int band) noexcept;

    /** Stores the flag; when enabled, designs every band as a bell (damping 0.625) at its
        frequency, limited to 0.49 x the rate, with its gain in dB (a level at or below -100 dB is
        silence). While disabled the bands keep their previous design. */
    void updateParameters(bool isEnabled, const std::array<float, numBands>& bandGainsDb) noexcept;

    /** One channel in place: every band that is not flat (within 0.05 dB) in series, lowest
        first, each mixed half and half with its input. Disabled, the block passes unchanged and
        the band states stand still. */
    void process(float* samples, int numSamples) noexcept;

    std::array<MultiModeSvf, numBands> bands {};
    std::array<float, numBands> bandGains {}; // linear, only used to skip flat bands
    double sampleRate = 0.0;
    bool enabled = false;
    juce::AudioBuffer<float> scratch;
};
} // namespace Kordo::DSP

using Kordo::DSP::GraphicEq;
