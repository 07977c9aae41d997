#pragma once

#include "engine/MultiModeSvf.h"

struct ParameterSnapshot;

namespace Kordo::DSP
{
/** Overdrive: a tightness high-pass and a mid bell before a tanh clipper, and a tone low-pass
    after it. Three voicings by driveType: 0 "Standard" (front filters from the user's
    parameters), 1 "Green (Screamer)" and 2 "Hard (OCD)" (fixed front filters; the OCD clipper is
    hard-limited first).

    There is no prepare: a new sample rate arrives through updateParameters. Until the first
    updateParameters enables it, the pedal passes audio unchanged. */
class OverdrivePedal
{
public:
    enum Type
    {
        standard = 0,
        greenScreamer = 1,
        hardOcd = 2
    };

    /** Takes driveEnabled, driveType, driveGain, driveTone, driveHpf, driveMidFreq, driveMidGain
        and driveMidQ. Filters are recomputed only when their values move beyond small
        thresholds (0.1 Hz, 0.01 dB or Q), so jittering automation costs nothing. */
    void updateParameters(const ParameterSnapshot& snapshot, double sampleRate) noexcept;

    /** Clears the integrator states of all three filters; coefficients stay. */
    void reset() noexcept;

    /** In place. A disabled pedal returns at once: samples and filter states stay untouched. */
    void process(float* samples, int numSamples) noexcept;

    /** Highest clipper output of "Hard (OCD)": tanh(1.5 * 0.8). */
    static float hardClipCeiling() noexcept;

    MultiModeSvf tightFilter;
    MultiModeSvf midFilter;
    MultiModeSvf toneFilter;
    float lastHpf = 0.0f;
    float lastMidFreq = 0.0f;
    float lastMidGain = 0.0f;
    float lastMidQ = 0.0f;
    float lastToneFrequency = 0.0f;
    double lastSampleRate = 0.0;
    float gain = 1.0f;
    float tone = 0.5f;
    int driveType = standard;
    bool enabled = false;
};
} // namespace Kordo::DSP
