#pragma once

#include <juce_core/juce_core.h>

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
/** The level of the modulation sources' input in dB, with a floor of -100 dB for quiet input. */
float modulationLevelDb(float inputLevel) noexcept;
}
