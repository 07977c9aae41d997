#include "processor/AmpEngine.h"

#include <algorithm>

namespace
{
// The resampler runs at 1, 2, 4 or 8 times the rate: any other request takes the next lower one,
// so an odd value can never make the node factory throw in the middle of a configuration.
int supportedOversamplingFactor(int requested) noexcept
{
    const int limited = std::min(requested, 8);
    if (limited >= 8)
        return 8;
    if (limited >= 4)
        return 4;
    if (limited >= 2)
        return 2;
    return 1;
}
} // namespace

void AmpEngine::mapLinesInUse(const ParameterSnapshot& s) noexcept
{
    // Held until every line this snapshot needs is mapped: a second caller whose snapshot needs
    // the same lines must not hand it over while the first one is still mapping them.
    const std::lock_guard<std::mutex> guard(lineMappingLock);
    mapMemoryInUse(s);
}

void AmpEngine::mapMemoryInUse(const ParameterSnapshot& s) noexcept
{
    // Each group once: a group already mapped may be in use by the audio thread right now.
    const auto mapNewGroups = [](unsigned& mapped, bool enabled, unsigned wanted, const auto& module) {
        if (const unsigned fresh = enabled ? wanted & ~mapped : 0u)
        {
            mapped |= fresh;
            module.mapLines(fresh);
        }
    };
    using Kordo::DSP::StereoDelay;
    using Kordo::DSP::StereoReverb;
    mapNewGroups(linesMapped[0], s.delayEnabled, StereoDelay::linesOf(s.delayType), delay);
    mapNewGroups(linesMapped[1], s.reverbEnabled, StereoReverb::linesOf(s.reverbType), reverb);
    mapNewGroups(linesMapped[2], s.delay2Enabled, StereoDelay::linesOf(s.delay2Type), delay2);
    mapNewGroups(linesMapped[3], s.reverb2Enabled, StereoReverb::linesOf(s.reverb2Type), reverb2);

    // The pitch followers' buffers, once per preparation (prepare may give them new memory).
    const auto once = [](bool& mapped, bool wanted) {
        const bool fresh = wanted && ! mapped;
        mapped = mapped || wanted;
        return fresh;
    };
    if (once(followersMapped[0], s.pitchEnabled))
        pitchShifter.mapMemory();
    if (once(followersMapped[1], s.subOctaveEnabled))
        subOctave.mapMemory();
    if (once(followersMapped[2], s.synthEnabled))
        synth.mapMemory();
}

void AmpEngine::remapFollowersAfterPreparation() noexcept
{
    // Preparing may have given the pitch followers new memory: whatever was mapped before (for
    // the snapshot running, or for one handed over and not yet taken) is mapped again before a
    // block can run it.
    const std::array<bool, 3> wanted { followersMapped[0] || currentSnapshot.pitchEnabled,
                                       followersMapped[1] || currentSnapshot.subOctaveEnabled,
                                       followersMapped[2] || currentSnapshot.synthEnabled };
    if (wanted[0])
        pitchShifter.mapMemory();
    if (wanted[1])
        subOctave.mapMemory();
    if (wanted[2])
        synth.mapMemory();
    followersMapped = wanted;
}

void AmpEngine::pushParameters(const ParameterSnapshot& s, float bpm, bool waitForFade)
{
    mapLinesInUse(s);
    if (needsStructuralChange(s))
    {
        structuralPushes.fetch_add(1, std::memory_order_relaxed);
        configure(s, bpm);
        return;
    }
    lockFreePushes.fetch_add(1, std::memory_order_relaxed);
    handover.publish(s, bpm, waitForFade);
}

// Read on the pushing side: what is compared here changes only there, under the lock.
bool AmpEngine::needsStructuralChange(const ParameterSnapshot& s) const
{
    return supportedOversamplingFactor(s.oversampleFactor) != oversamplingFactor || s.cabType != lastCabType
        || dualMicSlotsNeedFactoryResponse(s);
}

void AmpEngine::configure(const ParameterSnapshot& s, float bpm)
{
    juce::Logger::writeToLog("AmpEngine::configure - START");
    mapLinesInUse(s);
    // Published as well, so that an older hand-over still waiting can never undo this one.
    handover.publish(s, bpm, false);
    const ConfigGuard guard(configLock);

    currentSnapshot = s;
    noteSnapshotReplaced();
    tempo = bpm;
    settingsDue = true;

    applyNodeSettings(s);
    lazyLoadDualMicSlots(s);

    const int factor = supportedOversamplingFactor(s.oversampleFactor);
    if (factor != oversamplingFactor)
    {
        oversamplingFactor = factor;
        replaceOversampledNodes();
    }

    // Every group, whatever the last block applied; synced values follow bpm inside the appliers.
    // Light every-block settings are left to the next block.
    using Apply = EngineModule::Apply;
    for (const auto& module : getModules())
        if (module.apply != nullptr
            && (module.applyWhen == Apply::whenChanged || module.applyWhen == Apply::whenChangedOrTempo
                || module.applyWhen == Apply::inConfigureOnly))
            module.apply(*this, s);

    applyCabinetChoice(s);
}

void AmpEngine::applyNodeSettings(const ParameterSnapshot& s) noexcept
{
    const auto& modules = getModules();
    const size_t count = std::min(modules.size(), tableNodes.size());
    // Written only when it changes: this runs with every block's settings, and a store to the
    // shared flag costs a full fence where reading it costs a load.
    for (size_t i = 0; i < count; ++i)
        if (modules[i].bypassRule != nullptr && tableNodes[i] != nullptr)
        {
            const bool bypass = modules[i].bypassRule(*this, s);
            if (tableNodes[i]->isBypassed() != bypass)
                tableNodes[i]->setBypassed(bypass);
        }

    for (const auto& module : modules)
        if (module.applyWhen == EngineModule::Apply::withNodeSettings && module.apply != nullptr)
            module.apply(*this, s);
}
