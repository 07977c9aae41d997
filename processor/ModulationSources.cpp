#include "processor/ModulationSources.h"

#include <cmath>

float varn::modulationLevelDb(float inputLevel) noexcept
{
    return inputLevel > 0.00001f ? 20.0f * std::log10(inputLevel) : -100.0f;
}

void ModulationLfo::reset() noexcept
{
    phase = 0.0f;
    output = 0.0f;
    heldRandom = 0.0f;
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

void ModulationLfo::advancePhase(bool sync, int numSamples, bool isPlaying, double sampleRate, float rateHz,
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

float ModulationLfo::shapeValue(int shape, float p, float heldValue) noexcept
{
    switch (shape)
    {
        case sine: return std::sin(juce::MathConstants<float>::twoPi * p);
        case triangle:
            if (p < 0.25f)
                return 4.0f * p;
            if (p < 0.75f)
                return 2.0f - 4.0f * p;
            return 4.0f * p - 4.0f;
        case sawUp: return 2.0f * p - 1.0f;
        case sawDown: return 1.0f - 2.0f * p;
        case square: return p < 0.5f ? 1.0f : -1.0f;
        case randomSampleAndHold: return heldValue;
        default: return 0.0f;
    }
}

float ModulationAdsr::advance(int numSamples, double sampleRate, float inputLevel, float thresholdDb,
                              float attackMs, float decayMs, float sustainLevel, float releaseMs) noexcept
{
    return advanceAtLevel(numSamples, sampleRate, varn::modulationLevelDb(inputLevel), thresholdDb, attackMs,
                          decayMs, sustainLevel, releaseMs);
}

float ModulationAdsr::advanceAtLevel(int numSamples, double sampleRate, float levelDb, float thresholdDb,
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
