#pragma once

// The synthesizer's per-block constants, shared by the frame and the voice stages.

#include "dsp/effects/TurboSynth.h"
#include "core/ParameterSnapshot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace Kordo::DSP
{
struct TurboSynth::BlockSetup
{
    const ParameterSnapshot& settings;
    float thresholdLin = 0.0f;
    int hop = 90;
    float glideCoef = 0.0f;
    float ampRise = 0.0f;
    float ampFall = 0.0f;
    float pitchEnvDecay = 0.0f;
    float gateRise = 0.0f;
    float gateFall = 0.0f;
    float gateThreshold = 0.0f;
    float gateCloseThreshold = 0.0f;
    float swellRate = 0.0f;
    float crushLevels = 65536.0f;
    double quartersPerSecond = 2.0;
    bool glides = false;
    bool staticMode = false;

    // The voices' block constants.
    float osc1Ratio = 1.0f; // octave times interval
    float osc2Ratio = 1.0f;
    float subRatio = 0.5f;
    float maxOsc2Hz = 19845.0f;
    double arpStepLength = 7350.0; // samples of a free-running step

    // The voices' ramps (widths, detunes and levels) take new targets only at a block's start,
    // so ramps at rest then stay there for the whole block: their values are taken once.
    bool voiceRampsAtRest = false;
    float osc1Pwm = 0.0f, osc2Pwm = 0.0f, osc1DetuneFactor = 1.0f, osc2DetuneFactor = 1.0f;
    float osc1Level = 0.0f, osc2Level = 0.0f, subLevel = 0.0f;
};

/** The poly-modulation choices of `synthPolyModSource` and `synthPolyModDest`. */
enum PolyModSource
{
    polyModOff,
    polyModOsc2,
    polyModFilterEnvelope,
    polyModDual
};

enum PolyModDestination
{
    polyModOsc1Frequency,
    polyModOsc1Width,
    polyModCutoff, // the filter is shared by every voice, so a per-voice value cannot move it
    polyModFrequencyAndCutoff
};
/** Whether two floats are the same bits: the test for work that would only repeat itself (NaN
    included, and +0 and -0 kept apart). */
inline bool sameFloatBits(float a, float b) noexcept
{
    std::uint32_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

/** Moves a phase on by increment, keeping it in [0, 1) whatever rate the modulation matrix asks. */
inline float advancePhase(float phase, float increment) noexcept
{
    phase += std::max(0.0f, increment); // a NaN rate stands still
    if (phase >= 1.0f)
        phase -= std::floor(phase);
    return phase;
}

inline void TurboSynth::advanceFreeLfo(LfoSteps steps) noexcept
{
    const float old = lfoPhase;
    lfoPhase = advancePhase(lfoPhase, steps.lfo);
    if (old > lfoPhase)
        sampleHoldValue = nextRandom(); // the sample-and-hold draws at each new cycle
    vibratoPhase = advancePhase(vibratoPhase, steps.vibrato);
}

/** Semitones to a frequency ratio; the Pade exponential covers every interval the synthesizer
    stacks. */
inline float semitoneRatio(float semitones) noexcept
{
    return juce::dsp::FastMathApproximations::exp(semitones * 0.057762265f); // ln 2 / 12
}
} // namespace Kordo::DSP
