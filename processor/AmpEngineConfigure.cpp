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
    // Each group once: a group already mapped may be in use by the audio thread right now. A
    // group counts as ready only once it is mapped, so a block never runs it half mapped.
    const auto mapNewGroups = [](std::atomic<unsigned>& ready, bool enabled, unsigned wanted, const auto& module) {
        const unsigned mapped = ready.load(std::memory_order_relaxed);
        if (const unsigned fresh = enabled ? wanted & ~mapped : 0u)
        {
            module.mapLines(fresh);
            ready.store(mapped | fresh, std::memory_order_release);
        }
    };
    using Kordo::DSP::StereoDelay;
    using Kordo::DSP::StereoReverb;
    mapNewGroups(linesReady[0], s.delayEnabled, StereoDelay::linesOf(s.delayType), delay);
    mapNewGroups(linesReady[1], s.reverbEnabled, StereoReverb::linesOf(s.reverbType), reverb);
    mapNewGroups(linesReady[2], s.delay2Enabled, StereoDelay::linesOf(s.delay2Type), delay2);
    mapNewGroups(linesReady[3], s.reverb2Enabled, StereoReverb::linesOf(s.reverb2Type), reverb2);

    // The pitch followers' buffers, once per preparation (prepare may give them new memory).
    const auto mapOnce = [](std::atomic<bool>& ready, bool wanted, const auto& module) {
        if (wanted && ! ready.load(std::memory_order_relaxed))
        {
            module.mapMemory();
            ready.store(true, std::memory_order_release);
        }
    };
    mapOnce(followersReady[0], s.pitchEnabled, pitchShifter);
    mapOnce(followersReady[1], s.subOctaveEnabled, subOctave);
    mapOnce(followersReady[2], s.synthEnabled, synth);
}

void AmpEngine::remapFollowersAfterPreparation() noexcept
{
    // Preparing may have given the pitch followers new memory: whatever was mapped before, or is
    // switched on in the snapshot the blocks play, is mapped again before a block can run it.
    // No block runs meanwhile (configLock).
    const bool wanted[] = { followersReady[0].load() || currentSnapshot.pitchEnabled,
                            followersReady[1].load() || currentSnapshot.subOctaveEnabled,
                            followersReady[2].load() || currentSnapshot.synthEnabled };
    if (wanted[0])
        pitchShifter.mapMemory();
    if (wanted[1])
        subOctave.mapMemory();
    if (wanted[2])
        synth.mapMemory();
    for (std::size_t i = 0; i < followersReady.size(); ++i)
        followersReady[i].store(wanted[i], std::memory_order_release);
}

bool AmpEngine::linesReadyFor(int module, int type) const noexcept
{
    const bool isDelay = module == 0 || module == 2;
    const unsigned wanted = isDelay ? Kordo::DSP::StereoDelay::linesOf(type) : Kordo::DSP::StereoReverb::linesOf(type);
    return (wanted & ~linesReady[static_cast<std::size_t>(module)].load(std::memory_order_acquire)) == 0;
}

unsigned AmpEngine::linesAwaited(const ParameterSnapshot& s) const noexcept
{
    return (s.delayEnabled && ! linesReadyFor(0, s.delayType) ? 1u : 0u)
         | (s.reverbEnabled && ! linesReadyFor(1, s.reverbType) ? 2u : 0u)
         | (s.delay2Enabled && ! linesReadyFor(2, s.delay2Type) ? 4u : 0u)
         | (s.reverb2Enabled && ! linesReadyFor(3, s.reverb2Type) ? 8u : 0u)
         | (s.pitchEnabled && ! followerReady(0) ? 16u : 0u)
         | (s.subOctaveEnabled && ! followerReady(1) ? 32u : 0u)
         | (s.synthEnabled && ! followerReady(2) ? 64u : 0u);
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

void AmpEngine::applyStructure(const ParameterSnapshot& newest)
{
    // Read here without the lock: in real time only this thread changes the structure. Nothing
    // to change takes no lock, so no block is silenced for it.
    if (! needsStructuralChange(newest))
        return;
    structuralPushes.fetch_add(1, std::memory_order_relaxed);
    const ConfigGuard guard(configLock);
    makeStructureMatch(newest);
}

void AmpEngine::makeStructureMatch(const ParameterSnapshot& s)
{
    const int factor = supportedOversamplingFactor(s.oversampleFactor);
    if (factor != oversamplingFactor)
    {
        oversamplingFactor = factor;
        replaceOversampledNodes();
        // The stages at the new rate design their filters for it, with the values the blocks play.
        for (const auto& module : getModules())
            if (module.oversampled && module.apply != nullptr)
                module.apply(*this, currentSnapshot);
    }
    lazyLoadDualMicSlots(s);
    applyCabinetChoice(s);
}

void AmpEngine::makeStructureMatchInBlock() noexcept
{
    // Offline only: the page faults and allocations below cost time, not sound, and the change
    // lands in this block on every render instead of whenever another thread gets to it.
    mapLinesInUse(currentSnapshot);
    if (! needsStructuralChange(currentSnapshot))
        return;
    blockStructuralChanges.fetch_add(1, std::memory_order_relaxed);
    try
    {
        makeStructureMatch(currentSnapshot);
    }
    catch (...)
    {
        // An allocation that failed leaves the structure as it was; the next change tries again.
    }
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
