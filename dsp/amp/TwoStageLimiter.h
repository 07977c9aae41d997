#pragma once

#include "engine/FastMath.h"

#include <juce_dsp/juce_dsp.h>

#include <cstdint>

namespace Kordo::DSP
{
/** The rig's output limiter: the curve of the framework's two-stage limiter (a 4:1 compressor at
    -10 dB with 2 ms attack and 200 ms release, then a 1000:1 stage at the threshold with an
    instant attack and the set release, make-up gain, and a hard clip at full scale), with each
    stage's gain taken as e^(p ln x) from the fast logarithm and exponential instead of a call to
    std::pow per sample and stage: within a few millionths of the framework's output (tested),
    at a fraction of its cost. Each channel has its own envelopes. As in the framework, a new
    threshold moves the make-up gain over a millisecond. */
class TwoStageLimiter
{
public:
    void prepare(const juce::dsp::ProcessSpec& spec) noexcept;
    void reset() noexcept;
    void setThreshold(float newThresholdDb) noexcept;
    void setRelease(float newReleaseMs) noexcept;

    /** Limits n samples of one or two channels in place (right may be null). */
    void process(float* left, float* right, int n) noexcept;

private:
    struct Stage
    {
        float threshold = 1.0f;
        float thresholdInverse = 1.0f;
        float exponent = 0.0f; // 1 / ratio - 1
        float attack = 0.0f;   // envelope coefficients, as the framework's ballistics filter
        float release = 0.0f;
        Engine::AttackReleaseStep step;
    };

    void update() noexcept;
    bool limitPairBelowThresholds(float* left, float* right, float gain) noexcept;
    static float envelopeCoefficient(double sampleRate, float timeMs) noexcept;
    static float applyStage(const Stage& stage, float& envelope, float x) noexcept;
    float limitSample(float (&envelope)[2], float x, float gain) noexcept;
    void snapEnvelopes() noexcept;
#if defined(__GNUC__)
    __attribute__((noinline))
#endif
    void processLonger(float* left, float* right, int n) noexcept;

    double sampleRate = 44100.0;
    float thresholdDb = -10.0f;
    float releaseMs = 100.0f;
    Stage first, second;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGain;
    alignas(16) float envelopes[2][2] {}; // [channel][stage]
    // Both stages' followers laid out as the envelopes are (left first, left second, right first,
    // right second), so that a one-sample stereo block steps all four in one vector.
    struct Lanes
    {
        alignas(16) float riseKeep[4] {}, rise[4] {}, fallKeep[4] {}, fall[4] {}, threshold[4] {};
        alignas(16) std::uint32_t riseIsFaster[4] {}; // all ones: the larger step wins
    } lanes;
};
} // namespace Kordo::DSP
