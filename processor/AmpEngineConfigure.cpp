#include "processor/AmpEngine.h"

#include <algorithm>

// The resampler runs at 1, 2, 4 or 8 times the rate: any other request takes the next lower one,
// so an odd value can never make the node factory throw in the middle of a configuration.
int AmpEngine::supportedOversamplingFactor(int requested) noexcept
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
    const auto& modules = getModules();
    const auto mapFresh = [this, &modules](std::size_t i, unsigned groups) {
        const unsigned mapped = memoryReady[i].load(std::memory_order_relaxed);
        if (const unsigned fresh = groups & ~mapped)
        {
            modules[i].mapMemory(*this, fresh);
            memoryReady[i].store(mapped | fresh, std::memory_order_release);
        }
    };
    for (const auto i : getMemoryModules())
        mapFresh(i, modules[i].memoryWanted(s));
    // Then, once every module switched on can play, the memory of those set up to be switched on:
    // mapping a reverb's space takes milliseconds (more beside a busy process), which a switch-on
    // by automation would otherwise wait for with the module silent.
    for (const auto i : getMemoryModules())
        if (modules[i].memoryAhead != nullptr)
            mapFresh(i, modules[i].memoryAhead(s));
}

void AmpEngine::remapMemoryRenewedByPreparation() noexcept
{
    // Preparing may have given this memory anew: whatever was mapped before, or is switched on in
    // the snapshot the blocks play, is mapped again before a block can run it. No block runs
    // meanwhile (configLock).
    const auto& modules = getModules();
    for (const auto i : getMemoryModules())
    {
        const auto& module = modules[i];
        if (! module.memoryRenewedByPrepare)
            continue;
        const unsigned groups = memoryReady[i].load(std::memory_order_relaxed) | module.memoryWanted(currentSnapshot);
        if (groups != 0)
            module.mapMemory(*this, groups);
        memoryReady[i].store(groups, std::memory_order_release);
    }
}

const std::vector<std::size_t>& AmpEngine::getMemoryModules()
{
    static const std::vector<std::size_t> entries = [] {
        std::vector<std::size_t> found;
        const auto& modules = getModules();
        for (std::size_t i = 0; i < modules.size() && i < maxModules; ++i)
            if (modules[i].memoryWanted != nullptr && modules[i].mapMemory != nullptr)
                found.push_back(i);
        return found;
    }();
    return entries;
}

bool AmpEngine::memoryAwaited(std::size_t module, const ParameterSnapshot& s) const noexcept
{
    const auto& entry = getModules()[module];
    return entry.memoryWanted != nullptr
        && (entry.memoryWanted(s) & ~memoryReady[module].load(std::memory_order_acquire)) != 0;
}

std::uint64_t AmpEngine::memoryAwaitedMask(const ParameterSnapshot& s) const noexcept
{
    std::uint64_t awaited = 0;
    for (const auto i : getMemoryModules())
        if (memoryAwaited(i, s))
            awaited |= std::uint64_t { 1 } << i;
    return awaited;
}

// Under the lock, or in a block: what is compared here changes only there.
bool AmpEngine::needsStructuralChange(const ParameterSnapshot& s) const
{
    return supportedOversamplingFactor(s.oversampleFactor) != oversamplingFactor || s.cabType != lastCabType
        || dualMicSlotsNeedFactoryResponse(s);
}

void AmpEngine::configure(const ParameterSnapshot& s, float bpm)
{
    juce::Logger::writeToLog("AmpEngine::configure - START");
    mapLinesInUse(s);
    const ConfigGuard guard(configLock);

    currentSnapshot = s;
    noteSnapshotReplaced();
    tempo = bpm;
    settingsDue = true;

    // The blocks are held silent or stopped: every switch lands now.
    applyNodeSettings(s, true);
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
    publishStructureInForce();
}

void AmpEngine::applyStructure()
{
    // The lock costs the blocks a fade through silence: held only when the structure in force may
    // not match the values as they stand, looked at again once the holders before this one are
    // done (a preparation or a restore may just have made it match), and the values are read once
    // more under it, so a pass that read them before a restore fits the restored structure in
    // that one hold instead of the older one first. A rig change still setting its values (a
    // restore, a preset) is left alone: it fits the structure itself, whole, in its own silence.
    const auto newestNeedsChange = [this] {
        if (parameterSource->isChangeHeld())
            return false;
        parameterSource->readNewest(newestValues);
        return mayNeedStructuralChange(newestValues);
    };
    if (parameterSource == nullptr || ! newestNeedsChange())
        return;
    const ConfigGuard guard(configLock, newestNeedsChange);
    if (! guard.isHeld() || parameterSource->isChangeHeld())
        return;
    parameterSource->readNewest(newestValues);
    if (! needsStructuralChange(newestValues))
        return;
    structuralChanges.fetch_add(1, std::memory_order_relaxed);
    try
    {
        makeStructureMatch(newestValues);
    }
    catch (...)
    {
        // An allocation that failed leaves the structure as it was; the next change tries again.
    }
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
    publishStructureInForce();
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

bool AmpEngine::isHeldOff(std::size_t module, const ParameterSnapshot& s) const noexcept
{
    const auto& entry = getModules()[module];
    return (entry.switchRule != nullptr && entry.switchRule(s))
        || (entry.bypassRule != nullptr && entry.bypassRule(*this, s)) || memoryAwaited(module, s);
}

void AmpEngine::restartNode(std::size_t module) noexcept
{
    // The delays and reverbs clear their lines over the blocks to come (their reset); every other
    // node clears at once.
    auto* node = tableNodes[module];
    const bool lines = node == delayNodes[0] || node == delayNodes[1] || node == reverbNodes[0] || node == reverbNodes[1];
    if (lines && getModules()[module].reset != nullptr)
        getModules()[module].reset(*this);
    else
        node->reset();
}

bool AmpEngine::movesWithHold(std::size_t module, const ParameterSnapshot& s, bool& heldOff) const noexcept
{
    const auto& entry = getModules()[module];
    heldOff = isHeldOff(module, s);
    const bool bypass = heldOff || (entry.levelRule != nullptr && entry.levelRule(s));
    return bypass != tableNodes[module]->isBypassed() && heldOff != ((heldOffInForce >> module) & 1u);
}

bool AmpEngine::nodeSwitchPending(const ParameterSnapshot& s) const noexcept
{
    const auto& modules = getModules();
    const size_t count = std::min(modules.size(), tableNodes.size());
    bool heldOff = false;
    for (size_t i = 0; i < count; ++i)
        if (tableNodes[i] != nullptr && movesWithHold(i, s, heldOff))
            return true;
    return false;
}

void AmpEngine::applyNodeSettings(const ParameterSnapshot& s, bool switchesLand) noexcept
{
    const auto& modules = getModules();
    const size_t count = std::min(modules.size(), tableNodes.size());
    // Written only when it changes: this runs with every block's settings, and a store to the
    // shared flag costs a full fence where reading it costs a load. A module whose memory is not
    // mapped yet stays bypassed: the blocks never write memory nothing mapped.
    bool waiting = false, awaitingMemory = false;
    for (size_t i = 0; i < count; ++i)
    {
        const auto& module = modules[i];
        auto* node = tableNodes[i];
        if (node == nullptr || (module.switchRule == nullptr && module.bypassRule == nullptr && module.levelRule == nullptr))
            continue;
        const auto bit = std::uint64_t { 1 } << i;
        const bool levelOff = module.levelRule != nullptr && module.levelRule(s);
        bool heldOff = isHeldOff(i, s);
        const bool holdForMemory = heldOff && memoryAwaited(i, s);
        awaitingMemory = awaitingMemory || holdForMemory;
        bool bypass = heldOff || levelOff;
        const bool wasHeldOff = (heldOffInForce & bit) != 0;
        const bool wasBypassed = node->isBypassed();
        if (bypass != wasBypassed)
        {
            // A switch, or the engine's own hold, changes what the node plays at once: it moves at
            // a silent point only. A level reaching nothing meets the input, and moves now; so
            // does a hold for memory not mapped yet (a character picked while the node plays):
            // the new character's settings apply in this block, and its memory must not be written.
            if (heldOff != wasHeldOff && ! switchesLand && ! holdForMemory)
            {
                waiting = true;
                continue;
            }
            // A node that comes back from a hold starts afresh: nothing it held from when it last
            // played is heard again. A delay or reverb clearing its lines stays held off until
            // they are clean.
            if (! bypass && wasHeldOff)
            {
                restartNode(i);
                heldOff = isHeldOff(i, s);
                bypass = heldOff || levelOff;
            }
            if (bypass != wasBypassed)
                node->setBypassed(bypass);
        }
        heldOffInForce = heldOff ? heldOffInForce | bit : heldOffInForce & ~bit;
    }
    nodeSwitchWaiting = waiting;
    switchAwaitsMemory = awaitingMemory;

    for (const auto& module : modules)
        if (module.applyWhen == EngineModule::Apply::withNodeSettings && module.apply != nullptr)
            module.apply(*this, s);
}
