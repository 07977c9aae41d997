/*
 * Holds the LFO's shapes, random draw and reset, and the two advance wrappers that step a source
 * and return its value in one call; the stepping itself is inline in the header.
 */
#include "processor/ModulationSources.h"

#include <cmath>

void ModulationLfo::reset() noexcept
{
    phase = 0.0f;
    output = 0.0f;
    heldRandom = 0.0f;
    // Song cycles are floor(ppq / division), so 0 would match a song at its start; -1 makes the
    // first locked block there draw a fresh value.
    lastCycle = -1.0;
}

void ModulationLfo::drawRandom() noexcept
{
    // Uniform in -1 .. 1 with 1 excluded, from 31 random bits.
    const auto r = static_cast<double>(random.nextInt() & 0x7fffffff);
    heldRandom = static_cast<float>(r * (1.0 / 2147483648.0) * 2.0 - 1.0);
}

float ModulationLfo::advance(int shape, bool sync, int numSamples, bool isPlaying, double sampleRate,
                             float rateHz, double ppq, float divisionBeats, float bpm) noexcept
{
    advancePhase(sync, numSamples, isPlaying, sampleRate, rateHz, ppq, divisionBeats, bpm);
    output = value(shape);
    return output;
}

float ModulationLfo::shapeValue(int shape, float p, float heldValue) noexcept
{
    switch (shape)
    {
        case sine: return std::sin(juce::MathConstants<float>::twoPi * p);
        case triangle:
            // Three straight pieces that start at 0 and rise, like the sine: 0.25 gives 1, 0.5
            // gives 0, 0.75 gives -1.
            if (p < 0.25f)
                return 4.0f * p;
            if (p < 0.75f)
                return 2.0f - 4.0f * p;
            return 4.0f * p - 4.0f;
        case sawUp: return 2.0f * p - 1.0f;
        case sawDown: return 1.0f - 2.0f * p;
        case square: return p < 0.5f ? 1.0f : -1.0f;
        case randomSampleAndHold: return heldValue;
        // An unknown shape reads 0 and so modulates nothing.
        default: return 0.0f;
    }
}

float ModulationAdsr::advance(int numSamples, double sampleRate, float inputLevel, float thresholdDb,
                              float attackMs, float decayMs, float sustainLevel, float releaseMs) noexcept
{
    return advanceAtLevel(numSamples, sampleRate, varn::modulationLevelDb(inputLevel), thresholdDb, attackMs,
                          decayMs, sustainLevel, releaseMs);
}
