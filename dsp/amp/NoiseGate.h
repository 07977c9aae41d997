#pragma once

#include "engine/FastMath.h"

#include <array>

namespace Kordo::DSP
{
/** Silences the guitar between notes. The detector is the RMS of the last 1024 samples,
    smoothed; the gate opens at the threshold and closes 4.5 dB lower once a 15 ms hold has run
    out, and its gain glides towards open or closed with the user's attack and release.

    Mono, in place. */
class NoiseGate
{
public:
    static constexpr int windowSize = 1024;
    /** The node publishes getCurrentGain() as its gain reduction. */
    static constexpr bool reportsGainToNode = true;

    /** Thresholds and time constants; never touches the detector state. */
    void updateParameters(float thresholdDb, float attackMs, float releaseMs, bool shouldBeEnabled,
                          double newSampleRate) noexcept;

    /** Closes the gate and clears the detector; settings stay. */
    void reset() noexcept;

    /** Gates numSamples of one channel in place; does nothing while disabled. */
    void process(float* samples, int numSamples) noexcept;

    /** Current gain, 0 (closed) to 1 (open). Frozen while disabled. */
    float getCurrentGain() const noexcept { return gain; }

    bool isOpen() const noexcept { return open; }
    bool isEnabled() const noexcept { return enabled; }
    float getOpenThreshold() const noexcept { return openThreshold; }
    float getCloseThreshold() const noexcept { return closeThreshold; }
    float getEnvelope() const noexcept { return envelope; }
    double getSampleRate() const noexcept { return sampleRate; }

    /** Samples the gate stays open after the envelope last reached the open threshold. */
    int getHoldSamples() const noexcept { return static_cast<int>(sampleRate * 0.015); }

private:
    struct Run;
    Run startRun() const noexcept;
    void endRun(const Run& run) noexcept;
    float step(Run& run, float x, int holdLength, const Kordo::Engine::AttackReleaseStep& detectorFollow,
               const Kordo::Engine::AttackReleaseStep& gainFollow) noexcept;
#if defined(__GNUC__)
    __attribute__((noinline))
#endif
    void processLonger(float* samples, int numSamples) noexcept;
    void clearDetector() noexcept;

    double sampleRate = 44100.0;
    float openThreshold = 0.0f;
    float closeThreshold = 0.0f;
    float attackCoeff = 0.01f;
    float releaseCoeff = 0.01f;
    float detectorAttackCoeff = 0.01f;
    float detectorReleaseCoeff = 0.01f;
    // The followers' steps and the hold, made with the settings rather than on every block.
    Kordo::Engine::AttackReleaseStep detectorStep = Kordo::Engine::AttackReleaseStep::fromCoefficients(0.01f, 0.01f);
    Kordo::Engine::AttackReleaseStep gainStep = Kordo::Engine::AttackReleaseStep::fromCoefficients(0.01f, 0.01f);
    int holdSamples = static_cast<int>(44100.0 * 0.015);
    bool enabled = true;
    float envelope = 0.0f;
    float gain = 0.0f;
    bool open = false;
    int holdCounter = 0;
    std::array<float, windowSize> squares {};
    int ringIndex = 0;
    // Double, and rebuilt from the ring once per lap: a float running sum drifts after long loud
    // playing and leaves a residual that keeps a low-threshold gate from ever closing.
    double runningSum = 0.0;
};
} // namespace Kordo::DSP
