#include "processor/ModulationMatrix.h"

#include "processor/ModulationDestinations.h"
#include "core/SyncDivisions.h"

#include <cmath>

void ModulationMatrix::prepare(double newSampleRate, int maximumBlockSize) noexcept
{
    sampleRate = newSampleRate;
    blockSize = maximumBlockSize;
    lfo1.reset();
    lfo2.reset();
    envelopeValue = 0.0f;
    adsr.stage = ModulationAdsr::idle;
    adsr.value = 0.0f;
    sourceValues.fill(0.0f);
    lfosAdvanced = false;
}

float ModulationMatrix::getSourceValue(int source) const noexcept
{
    if (source == lfo1Source)
        return lfosAdvanced ? lfo1.value(lfo1Shape) : 0.0f;
    if (source == lfo2Source)
        return lfosAdvanced ? lfo2.value(lfo2Shape) : 0.0f;
    return (source >= 0 && source < numSources) ? sourceValues[static_cast<size_t>(source)] : 0.0f;
}

inline void ModulationMatrix::updateEnvelopeFollower(const ParameterSnapshot& s, int numSamples, float levelDb) noexcept
{
    const float threshold = s.modEnvThresh;

    // The distance above the threshold, as a fraction of the threshold's own distance from 0 dB;
    // with a 0 dB threshold anything above it is full scale.
    float target = 0.0f;
    if (levelDb > threshold)
        target = threshold != 0.0f ? juce::jlimit(0.0f, 1.0f, (levelDb - threshold) / std::abs(threshold)) : 1.0f;

    const float timeMs = target > envelopeValue ? juce::jmax(s.modEnvAttack, 0.1f) : juce::jmax(s.modEnvRelease, 1.0f);
    // Host blocks of one length with settings that stay put ask for the same two factors (the
    // attack's and the release's) over and over: each is kept with what it was made from.
    auto& memo = smoothingMemo[target > envelopeValue ? 0 : 1];
    if (! (memo.numSamples == numSamples && memo.timeMs == timeMs && memo.sampleRate == sampleRate))
        memo = { numSamples, timeMs, sampleRate,
                 static_cast<float>(std::exp(-numSamples / (timeMs * 0.001 * sampleRate))) };
    const float k = memo.k;
    envelopeValue = envelopeValue * k + target * (1.0f - k);
    if (! std::isfinite(envelopeValue))
        envelopeValue = 0.0f;
}

void ModulationMatrix::updateSources(const ParameterSnapshot& s, int numSamples, bool isPlaying,
                                     float inputLevel, float bpm, double ppq) noexcept
{
    if (! (sampleRate > 0.0))
        return;

    // A free-running LFO never reads its division: it is looked up only for a synced one.
    lfo1.advancePhase(s.modLfo1Sync, numSamples, isPlaying, sampleRate, s.modLfo1Rate, ppq,
                      s.modLfo1Sync ? varn::getSyncDivisionBeats(s.modLfo1SyncDiv) : 0.0f, bpm);
    lfo2.advancePhase(s.modLfo2Sync, numSamples, isPlaying, sampleRate, s.modLfo2Rate, ppq,
                      s.modLfo2Sync ? varn::getSyncDivisionBeats(s.modLfo2SyncDiv) : 0.0f, bpm);
    lfo1Shape = s.modLfo1Wave;
    lfo2Shape = s.modLfo2Wave;
    lfosAdvanced = true;

    // Both level-driven sources read the same level in dB: one logarithm per block.
    const float levelDb = varn::modulationLevelDb(inputLevel);
    updateEnvelopeFollower(s, numSamples, levelDb);
    sourceValues[envelopeFollowerSource] = envelopeValue;

    sourceValues[adsrSource] = adsr.advanceAtLevel(numSamples, sampleRate, levelDb, s.modAdsrThreshold,
                                                   s.modAdsrAttack, s.modAdsrDecay, s.modAdsrSustain,
                                                   s.modAdsrRelease);
    sourceValues[none] = 0.0f;
}

namespace
{
bool modulationSlotJoins(const ModulationSlot& slot) noexcept
{
    return slot.source >= ModulationMatrix::lfo1Source && slot.source <= ModulationMatrix::adsrSource
           && slot.destination >= 1 && slot.destination < varn::numModulationDestinations;
}
} // namespace

bool ModulationMatrix::modulatesAnything(const ParameterSnapshot& snapshot) noexcept
{
    for (const auto& slot : snapshot.modSlots)
        if (modulationSlotJoins(slot))
            return true;
    return false;
}

void ModulationMatrix::applyToSnapshot(ParameterSnapshot& snapshot) const noexcept
{
    std::array<float, varn::numModulationDestinations> sums {};

    bool anySlotUsed = false;
    for (const auto& slot : snapshot.modSlots)
    {
        if (modulationSlotJoins(slot))
        {
            sums[static_cast<size_t>(slot.destination)] += getSourceValue(slot.source) * slot.depth;
            anySlotUsed = true;
        }
    }
    // Most rigs modulate nothing; the walk over every destination is then skipped, which single-
    // sample host blocks feel.
    if (! anySlotUsed)
        return;

    const auto& destinations = varn::getModulationDestinations();
    for (int index = 1; index < varn::numModulationDestinations; ++index)
    {
        const float sum = sums[static_cast<size_t>(index)];
        // Exactly 0, not nearly: an unmodulated field keeps its value even outside the matrix's range.
        if (sum == 0.0f)
            continue;

        const auto& d = destinations[static_cast<size_t>(index)];
        using Rule = varn::ModulationDestination::Rule;
        if (d.rule == Rule::continuous && d.floatField != nullptr)
        {
            float& field = snapshot.*(d.floatField);
            field = juce::jlimit(d.low, d.high, field + sum * d.scale);
        }
        else if (d.rule == Rule::wholeNumbers && d.intField != nullptr)
        {
            int& field = snapshot.*(d.intField);
            const auto step = static_cast<int>(std::round(sum * d.scale)); // halves away from zero
            field = juce::jlimit(static_cast<int>(d.low), static_cast<int>(d.high), field + step);
        }
    }
}
