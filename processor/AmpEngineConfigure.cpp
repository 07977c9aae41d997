#include "processor/AmpEngine.h"

#include <algorithm>
#include <thread>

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
    const auto ensureMapped = [this](std::size_t module, int type, auto&& map) {
        const unsigned bit = 1u << std::clamp(type, 0, 31);
        if ((linesMapped[module].fetch_or(bit) & bit) == 0)
        {
            map();
            linesReady[module].fetch_or(bit, std::memory_order_release);
            return;
        }
        // Another thread is mapping them: they are usable once it is done.
        while ((linesReady[module].load(std::memory_order_acquire) & bit) == 0)
            std::this_thread::yield();
    };
    if (s.delayEnabled)
        ensureMapped(0, s.delayType, [&] { delay.mapCharacter(s.delayType); });
    if (s.reverbEnabled)
        ensureMapped(1, s.reverbType, [&] { reverb.mapSpace(s.reverbType); });
    if (s.delay2Enabled)
        ensureMapped(2, s.delay2Type, [&] { delay2.mapCharacter(s.delay2Type); });
    if (s.reverb2Enabled)
        ensureMapped(3, s.reverb2Type, [&] { reverb2.mapSpace(s.reverb2Type); });
}

bool AmpEngine::linesReadyFor(int module, int type) const noexcept
{
    const unsigned bit = 1u << std::clamp(type, 0, 31);
    return (linesReady[static_cast<std::size_t>(module)].load(std::memory_order_acquire) & bit) != 0;
}

unsigned AmpEngine::linesAwaited(const ParameterSnapshot& s) const noexcept
{
    return (s.delayEnabled && ! linesReadyFor(0, s.delayType) ? 1u : 0u)
         | (s.reverbEnabled && ! linesReadyFor(1, s.reverbType) ? 2u : 0u)
         | (s.delay2Enabled && ! linesReadyFor(2, s.delay2Type) ? 4u : 0u)
         | (s.reverb2Enabled && ! linesReadyFor(3, s.reverb2Type) ? 8u : 0u);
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
