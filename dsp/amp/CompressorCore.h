#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace Kordo::DSP
{
/** Stereo-linked feed-forward compressor with four topologies (`compMode`):
    0 opto (RMS, 12 dB soft knee, two-stage release, light even-harmonic colour),
    1 FET (peak of the signal above 100 Hz, hard knee, very fast attack, tanh drive),
    2 VCA (peak above 60 Hz, 6 dB soft knee, clean),
    3 tape (RMS, tanh-shaped reduction of at most 12 dB x slope, tanh drive).
    Owned by the engine; the CompressorNode runs it in place on its output buffer. */
class CompressorCore
{
public:
    struct EffectiveTimes
    {
        float attackMs;
        float releaseMs;
        float slowReleaseMs;
    };

    /** The attack and release a topology really uses for the times the user set. */
    static EffectiveTimes effectiveTimes(int mode, float attackMs, float releaseMs) noexcept;

    /** The static curve: reduction in dB a topology asks for at overDb above the threshold,
        with slope = 1 - 1 / ratio. */
    static float wantedReductionDb(int mode, float overDb, float slope) noexcept;

    CompressorCore() = default;

    /** Ramps to 20 ms at their targets, detector and envelope state cleared, coefficients
        recomputed. The block size is not used. */
    void prepare(int blockSize, double newSampleRate) noexcept;

    /** Clamps and stores the settings, glides threshold, ratio and makeup over 20 ms and
        recomputes the coefficients. Never touches the detector or envelope state. */
    void updateParameters(int newMode, float thresholdDb, float newRatio, float attackMs, float releaseMs,
                          float makeupDb) noexcept;

    /** Compresses samples 0 .. numSamples - 1 of every channel in place (channel 0 and 1 linked;
        a mono buffer is detected as the same signal on both sides). */
    void process(juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    int getMode() const noexcept { return mode; }
    float getThreshold() const noexcept { return threshold; }
    float getRatio() const noexcept { return ratio; }
    float getAttack() const noexcept { return attack; }
    float getRelease() const noexcept { return release; }
    float getMakeup() const noexcept { return makeup; }
    double getSampleRate() const noexcept { return sampleRate; }

    /** Present reduction in dB, 0 = none. */
    float getGainReductionDb() const noexcept { return detector.gainReduction; }

    float getAttackCoefficient() const noexcept { return attackCoeff; }
    float getReleaseCoefficient() const noexcept { return releaseCoeff; }
    float getSlowReleaseCoefficient() const noexcept { return slowReleaseCoeff; }

private:
    void updateCoefficients() noexcept;
    void clearDetectorState() noexcept;

    double sampleRate = 44100.0;
    int mode = 0;
    float threshold = -20.0f;
    float ratio = 3.0f;
    float attack = 10.0f;
    float release = 100.0f;
    float makeup = 0.0f;
    float attackCoeff = 0.0f;
    float releaseCoeff = 0.0f;
    float slowReleaseCoeff = 0.0f;
    float rmsCoeff = 0.0f;
    float fetPole = 0.0f;
    float vcaPole = 0.0f;
    /** Everything the detector and the envelope carry from sample to sample. process works on a
        local copy: through the members, the compiler would store and reload each on every sample,
        inside the recursions, because the samples might alias them. */
    struct DetectorState
    {
        float gainReduction = 0.0f;
        float optoMemory = 0.0f;
        float meanSquares[2] {};
        float detectorLowPass[2] {};
        float optoLowPass[2] {};
    } detector;
    /** Whether the detector's and the colour's right-channel states are the left's bits. */
    static bool channelStatesAlike(const DetectorState& st) noexcept;

    /** The envelope's coefficients as plain values, so the per-sample step reads no member
        through a pointer the samples might alias. */
    struct CoreSteps
    {
        int mode;
        float attackCoeff;
        float releaseCoeff;
        float slowReleaseCoeff;

        void envelope(DetectorState& st, float wantedDb) const noexcept;
        /** envelope for a topology known where it is built (Opto: mode 0). */
        template <bool Opto>
        void envelopeStep(DetectorState& st, float wantedDb) const noexcept;
    };

    /** Settled settings, finite input: one chunk pass by pass into scratch. False (and the
        output untouched) when a level, reduction or sample overflowed. Same is the case where
        both channels, in and in their states, are the same bits: the left's work then stands for
        both. */
    template <int Mode, bool Same>
    bool runChunk(const CoreSteps& steps, DetectorState& st, const float* left, const float* right, float* outLeft,
                  float* outRight, int n, float thresholdDb, float slope) const noexcept;
    /** runChunk of the topology in force, the chunk in place in l. */
    template <bool Same>
    bool runChunkOfMode(const CoreSteps& steps, DetectorState& st, float* l, const float* r, float* outRight, int n,
                        float thresholdDb, float slope) const noexcept;

    /** One sample at a time with every guard, gliding ramps and makeup included when gliding
        (otherwise the caller applies the makeup). */
    void runCarefully(const CoreSteps& steps, DetectorState& st, float* left, float* right, bool writeRight, int n,
                      bool gliding) noexcept;
    juce::SmoothedValue<float> makeupGain { 0.0f };
    juce::SmoothedValue<float> thresholdRamp { 0.0f };
    juce::SmoothedValue<float> ratioRamp { 0.0f };
    // Threshold and ratio jump to their first targets: gliding up from 0 would mean a ratio
    // below 1, which boosts the signal for the first milliseconds.
    bool rampsPrimed = false;
};
} // namespace Kordo::DSP

using Kordo::DSP::CompressorCore;
