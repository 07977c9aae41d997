#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

/** One modulation LFO, evaluated once per block. Free-running, or locked to the host position
    while the transport plays. Plain state owned by the ModulationMatrix; audio thread only. */
struct ModulationLfo
{
    enum Shape : int
    {
        sine = 0,
        triangle = 1,
        sawUp = 2,
        sawDown = 3,
        square = 4,
        randomSampleAndHold = 5
    };

    explicit ModulationLfo(juce::int64 randomSeed) noexcept : random(randomSeed) {}

    /** Moves the phase over one block of numSamples and returns the value of the shape, -1 .. 1.
        A synced LFO with the transport playing takes its phase from ppq / divisionBeats; stopped,
        it runs on freely at the division's rate from where it stood. */
    float advance(int shape, bool sync, int numSamples, bool isPlaying, double sampleRate,
                  float rateHz, double ppq, float divisionBeats, float bpm) noexcept;

    /** advance without the shape: the phase, the held value and the cycle move exactly as there,
        and output keeps its last value. value() gives what advance would have returned. */
    void advancePhase(bool sync, int numSamples, bool isPlaying, double sampleRate, float rateHz, double ppq,
                      float divisionBeats, float bpm) noexcept;

    /** The value of a shape at the present phase. */
    float value(int shape) const noexcept { return shapeValue(shape, phase, heldRandom); }

    /** Back to the start (phase, output and held value 0, no tempo cycle seen). */
    void reset() noexcept;

    /** The value of a shape at a phase in 0 .. 1 (the held value for sample-and-hold). */
    static float shapeValue(int shape, float phase, float heldValue) noexcept;

    float phase = 0.0f;
    float output = 0.0f;
    float heldRandom = 0.0f;
    double lastCycle = -1.0;

private:
    void drawRandom() noexcept;

    // The LFO's own generator: the C library's rand() may take a lock, which the audio thread
    // must never wait on.
    juce::Random random;
};

/** The gated ADSR envelope, driven by the block's input level. Audio thread only. */
struct ModulationAdsr
{
    enum Stage : int
    {
        idle = 0,
        attack = 1,
        decay = 2,
        sustainStage = 3,
        release = 4
    };

    /** One block: the gate is open while the input is above thresholdDb. Returns the value, 0 .. 1. */
    float advance(int numSamples, double sampleRate, float inputLevel, float thresholdDb,
                  float attackMs, float decayMs, float sustainLevel, float releaseMs) noexcept;

    /** The same with the input level already in dB (varn::modulationLevelDb), which the matrix
        shares with its envelope follower. */
    float advanceAtLevel(int numSamples, double sampleRate, float levelDb, float thresholdDb,
                         float attackMs, float decayMs, float sustainLevel, float releaseMs) noexcept;

    int stage = idle;
    float value = 0.0f;
    float sustain = 0.5f; // the sustain level last used
};

namespace varn
{
/** The level of the modulation sources' input in dB, with a floor of -100 dB for quiet input.
    Inline: the matrix asks once per block. */
inline float modulationLevelDb(float inputLevel) noexcept
{
    return inputLevel > 0.00001f ? 20.0f * std::log10(inputLevel) : -100.0f;
}
}

// The matrix steps these every block: defined here, so that its per-block work, which a 1-sample
// host block pays in every call, runs without calls.

inline void ModulationLfo::advancePhase(bool sync, int numSamples, bool isPlaying, double sampleRate, float rateHz,
                                        double ppq, float divisionBeats, float bpm) noexcept
{
    if (sync && divisionBeats > 0.001f && isPlaying)
    {
        // Locked to the host: the phase is where the song position says, also after a jump back.
        const double x = ppq / static_cast<double>(divisionBeats);
        double fraction = x - std::trunc(x);
        if (fraction < 0.0)
            fraction += 1.0;
        phase = static_cast<float>(fraction);
        // The float rounding of a fraction just below 1 must not leave the 0 .. 1 range.
        if (phase >= 1.0f)
            phase = 0.0f;

        const double cycle = std::floor(x);
        if (cycle != lastCycle)
        {
            lastCycle = cycle;
            drawRandom();
        }
    }
    else
    {
        float rate = rateHz;
        if (sync)
            rate = (divisionBeats > 0.001f && bpm > 0.0f) ? bpm / (60.0f * divisionBeats) : 1.0f;

        phase += static_cast<float>(numSamples) * rate / static_cast<float>(sampleRate);
        if (phase >= 1.0f || phase < 0.0f)
        {
            phase -= std::floor(phase);
            if (phase >= 1.0f)
                phase = 0.0f;
            drawRandom();
        }
    }
}

inline float ModulationAdsr::advanceAtLevel(int numSamples, double sampleRate, float levelDb, float thresholdDb,
                                            float attackMs, float decayMs, float sustainLevel, float releaseMs) noexcept
{
    const bool gateOpen = levelDb > thresholdDb;
    sustain = sustainLevel;

    const auto stageStep = [numSamples, sampleRate](float timeMs) {
        const double time = static_cast<double>(juce::jmax(timeMs, 0.1f));
        return static_cast<float>(numSamples / (time * 0.001 * sampleRate));
    };

    switch (stage)
    {
        case idle:
            if (gateOpen)
                stage = attack;
            break;

        case attack:
            if (! gateOpen)
            {
                stage = release;
                break;
            }
            value += stageStep(attackMs);
            if (value >= 1.0f)
            {
                value = 1.0f;
                stage = decay;
            }
            break;

        case decay:
            if (! gateOpen)
            {
                stage = release;
                break;
            }
            value -= (1.0f - sustain) * stageStep(decayMs);
            if (value <= sustain)
            {
                value = sustain;
                stage = sustainStage;
            }
            break;

        case sustainStage:
            if (! gateOpen)
                stage = release;
            else
                value = sustain;
            break;

        case release:
            if (gateOpen)
            {
                // Attack picks up from wherever the release had got to.
                stage = attack;
                break;
            }
            // The slope follows the sustain level, so a release from sustain takes releaseMs.
            value -= sustain * stageStep(releaseMs);
            if (value <= 0.0f)
            {
                value = 0.0f;
                stage = idle;
            }
            break;

        default:
            stage = idle;
            break;
    }

    value = std::isfinite(value) ? juce::jlimit(0.0f, 1.0f, value) : 0.0f;
    return value;
}
