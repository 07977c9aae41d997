#include "dsp/effects/StereoWidener.h"

#include <algorithm>
#include <cmath>

namespace Kordo::DSP
{
namespace
{
constexpr double butterworthQ = 0.707;
constexpr float leftBase[StereoWidener::allPassesPerChannel] = { 180.0f, 720.0f, 2200.0f, 5800.0f };
constexpr float rightBase[StereoWidener::allPassesPerChannel] = { 240.0f, 960.0f, 2800.0f, 7200.0f };
} // namespace

void StereoWidener::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    lfoIncrement = sampleRate > 0.0 ? juce::MathConstants<float>::twoPi * 0.35f / static_cast<float>(sampleRate) : 0.0f;
    lfoPhase = 0.0f;

    for (auto& section : allPasses)
    {
        section.sampleRate = sampleRate;
        section.reset();
    }
    // Everything that runs starts afresh, so two instances prepared alike play alike.
    filterRefreshCounter = 0;
    modulationValue = 0.0f;
    for (auto* section : { &delayLowPasses[0], &delayLowPasses[1], &wetShelves[0], &wetShelves[1] })
        section->reset();

    delayBuffer.setSize(2, juce::jmax(1, static_cast<int>(std::floor(0.1 * sampleRate))), false, false, true);
    delayBuffer.setNotClear();
    delayBuffer.clear();
    writePosition = 0;

    for (auto& lowPass : delayLowPasses)
        lowPass.setup(MultiModeSvf::lowPass, std::min(10000.0, 0.49 * sampleRate), butterworthQ, 0.0, sampleRate);
    for (auto& shelf : wetShelves)
        shelf.setup(MultiModeSvf::highShelf, std::min(6000.0, 0.49 * sampleRate), butterworthQ, -3.0, sampleRate);

    updateFilters();
}

void StereoWidener::updateFilters() noexcept
{
    if (! (sampleRate > 0.0))
        return;
    const float x = modulationValue * modulationDepth;
    for (int i = 0; i < allPassesPerChannel; ++i)
    {
        const float leftHz = juce::jlimit(20.0f, 19000.0f, leftBase[i] * (1.0f + x));
        const float rightHz = juce::jlimit(20.0f, 19000.0f, rightBase[i] * (1.0f - x));
        allPasses[static_cast<size_t>(i)].setup(MultiModeSvf::allPass, leftHz, butterworthQ, 0.0, sampleRate);
        allPasses[static_cast<size_t>(i + allPassesPerChannel)].setup(MultiModeSvf::allPass, rightHz, butterworthQ, 0.0,
                                                                        sampleRate);
    }
}

bool StereoWidener::sectionsAtTheirBase() const noexcept
{
    for (int i = 0; i < allPassesPerChannel; ++i)
    {
        const auto& l = allPasses[static_cast<size_t>(i)];
        const auto& r = allPasses[static_cast<size_t>(i + allPassesPerChannel)];
        const auto atBase = [this](const MultiModeSvf& section, float baseHz)
        {
            const auto& last = section.lastSetup;
            return last.frequencyHz == static_cast<double>(juce::jlimit(20.0f, 19000.0f, baseHz)) && last.response == section.response
                   && last.g == section.g && last.k == section.k && last.A == section.A && last.a1 == section.a1
                   && section.sampleRate == sampleRate;
        };
        if (! atBase(l, leftBase[i]) || ! atBase(r, rightBase[i]))
            return false;
    }
    return true;
}

void StereoWidener::process(float* left, float* right, int numSamples) noexcept
{
    if (left == nullptr || right == nullptr || numSamples <= 0)
        return;

    // First pass: the modulated all-pass decorrelator. Its sections change only every 32 samples,
    // so each run between two refreshes goes through the filters as one piece. Without modulation
    // depth a refresh gives every section the corner it has (and leaves it as it is), so the runs
    // are gathered into longer pieces: a call per section and piece instead of per run.
    constexpr int refreshInterval = 32;
    constexpr int gatheredLength = 8 * refreshInterval;
    const bool still = modulationDepth == 0.0f && sectionsAtTheirBase();
    const float w = 0.75f * spread;
    float wetLeft[gatheredLength];
    float wetRight[gatheredLength];
    int gathered = 0, gatheredStart = 0;

    const auto blend = [&](int start, int count)
    {
        for (int a = 0; a < allPassesPerChannel; ++a)
        {
            allPasses[static_cast<size_t>(a)].process(wetLeft, count);
            allPasses[static_cast<size_t>(a + allPassesPerChannel)].process(wetRight, count);
        }
        wetShelves[0].process(wetLeft, count);
        wetShelves[1].process(wetRight, count);

        for (int j = 0; j < count; ++j)
        {
            left[start + j] = left[start + j] * (1.0f - w) + wetLeft[j] * w;
            right[start + j] = right[start + j] * (1.0f - w) + wetRight[j] * w;
        }
    };

    for (int i = 0; i < numSamples;)
    {
        // Sample i's step of the refresh counter; the refresh uses the previous sample's LFO value.
        if (filterRefreshCounter >= refreshInterval - 1)
        {
            filterRefreshCounter = 0;
            // Still sections would only be given the corners they have.
            if (! still)
                updateFilters();
        }
        else
        {
            ++filterRefreshCounter;
        }
        int count = 1;
        while (i + count < numSamples && filterRefreshCounter < refreshInterval - 1)
        {
            ++filterRefreshCounter;
            ++count;
        }

        // Each sample's LFO value is the sine half a turn on from its phase before the step;
        // only the run's last one is read, by the next refresh.
        float phaseBefore = lfoPhase;
        for (int j = 0; j < count; ++j)
        {
            phaseBefore = lfoPhase;
            float next = lfoPhase + lfoIncrement;
            while (next >= juce::MathConstants<float>::twoPi)
                next -= juce::MathConstants<float>::twoPi;
            lfoPhase = next;
        }
        modulationValue = std::sin(phaseBefore - juce::MathConstants<float>::pi);

        if (still && gathered + count > gatheredLength)
        {
            blend(gatheredStart, gathered);
            gathered = 0;
        }
        if (gathered == 0)
            gatheredStart = i;
        std::copy(left + i, left + i + count, wetLeft + gathered);
        std::copy(right + i, right + i + count, wetRight + gathered);
        gathered += count;
        if (! still)
        {
            blend(gatheredStart, gathered);
            gathered = 0;
        }
        i += count;
    }
    if (gathered > 0)
        blend(gatheredStart, gathered);

    // Second pass: each channel receives the other's signal, delayed 15..25 ms and low-passed.
    const int size = delayBuffer.getNumSamples();
    if (haas <= 0.01f || size <= 1)
        return;

    const int delay = juce::jlimit(1, size - 1, static_cast<int>(sampleRate * (15.0 + 10.0 * haas) / 1000.0));
    const float m = 0.5f * haas;
    float* bufferLeft = delayBuffer.getWritePointer(0);
    float* bufferRight = delayBuffer.getWritePointer(1);
    for (int i = 0; i < numSamples; ++i)
    {
        bufferLeft[writePosition] = left[i];
        bufferRight[writePosition] = right[i];
        const int readPosition = (writePosition - delay + size) % size;
        float delayedLeft = bufferLeft[readPosition];
        float delayedRight = bufferRight[readPosition];
        delayLowPasses[0].process(&delayedLeft, 1);
        delayLowPasses[1].process(&delayedRight, 1);
        left[i] = left[i] * (1.0f - m) + delayedRight * m;
        right[i] = right[i] * (1.0f - m) + delayedLeft * m;
        writePosition = (writePosition + 1) % size;
    }
}
} // namespace Kordo::DSP
