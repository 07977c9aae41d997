#pragma once

#include "dsp/amp/DcBlocker.h"
#include "engine/MultiModeSvf.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

struct ParameterSnapshot;

namespace Kordo::DSP
{
/** One tube-style clip stage of the preamp: a drive, a tanh curve with a bias offset and an
    optional low-pass that tames the fizz the curve adds before the next stage. */
class ClipStage
{
public:
    /** The drive is 100^preampGain shared equally (in dB) among the running stages, so the
        whole chain spans 0 .. +40 dB however many stages run. A lowPassHz of 0 or less turns the
        inter-stage low-pass off. */
    void configure(int newClipType, int numStages, float preampGain, float lowPassHz, double newSampleRate) noexcept;

    /** In place, at the rate given to configure. */
    void process(float* samples, int numSamples) noexcept;

    /** The same with a drive of its own for every sample (a drive on its way to a new setting). */
    void process(float* samples, int numSamples, const float* drives) noexcept;

    /** The curve alone, without the low-pass. */
    void clip(float* samples, int numSamples) const noexcept;

    /** The curve alone, with a drive of its own for every sample. */
    void clip(float* samples, int numSamples, const float* drives) const noexcept;

    float drive = 1.0f;
    float bias = 0.0f;           // written by the preamp before every block
    double sampleRate = 44100.0;
    std::int32_t clipType = 1;   // 1 symmetric tanh, 2 offset-compensated tanh
    MultiModeSvf lowPass;
    bool lowPassEnabled = false;
    std::int32_t engine = 0;     // copy of the preamp's engine: 2 (Nuclear) clips four times harder
};

/** The tube preamp: pre-EQ, an engine-dependent input stage, an envelope that drives bias
    tracking, one to eight clip stages and a four-band tone stack with an optional deep shelf.
    Mono, run at the oversampled rate; it learns that rate through updateParameters and has no
    prepare. Plain data: no operation allocates or locks. */
class ParametricPreamp
{
public:
    static constexpr int maxStages = 8;

    enum Engine : std::int32_t
    {
        boutique = 0,
        hotRod = 1,
        nuclear = 2
    };

    /** Recomputes every setting from the snapshot; sampleRate is the node's (oversampled) rate. */
    void updateParameters(const ParameterSnapshot& snapshot, double sampleRate) noexcept;

    /** One mono buffer, in place. */
    void process(float* samples, int numSamples) noexcept;

    /** Clears the running state (filter states, biases, envelopes) and puts the drive ramp on
        its target; keeps every setting. */
    void reset() noexcept;

    MultiModeSvf preEqHighPass;
    MultiModeSvf preEqPeak1;
    MultiModeSvf preEqPeak2;
    MultiModeSvf preEqLowShelf;
    bool preEqHighPassEnabled = false;
    std::array<ClipStage, maxStages> stages {};
    std::int32_t numStages = 1;
    MultiModeSvf toneBass;
    MultiModeSvf toneMid;
    MultiModeSvf toneTreble;
    MultiModeSvf tonePresence;
    MultiModeSvf deepFilter;
    bool deepEnabled = false;
    /** Last in the chain: the biased clip stages are the rig's asymmetric ones. */
    DcBlocker dcBlocker;
    float gain = 0.0f;           // preampGain, or 0 while a bypass is on
    float biasAmount = 0.5f;
    float envelopeFast = 0.0f;
    float envelopeSlow = 0.0f;
    /** The bias follows the slow level in steps on the stream's own grid: every biasInterval
        samples the level, limited, is taken for the stretch that follows. Steps tied to the
        host's blocks would make the sound depend on how the host cuts them. */
    static constexpr int biasInterval = 256;
    float biasLevel = 0.0f; // the level taken at the last step
    int biasPhase = 0;      // samples since the last step
    float attackCoeff = 0.01f;
    float releaseCoeff = 0.001f;
    float smoothCoeff = 0.01f;
    std::int32_t engine = boutique;
    float stringGauge = 0.5f;

    /** The stages' drive moves to a new gain over a short ramp, geometrically (evenly in dB, as
        the knob spans it): a drive that jumped at a block edge would click. The first setting
        after construction or a new rate, and every reset, land on the target at once. */
    static constexpr double driveRampSeconds = 0.02;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> stageDrive { 1.0f };
    double driveRampRate = 0.0;
};
} // namespace Kordo::DSP
