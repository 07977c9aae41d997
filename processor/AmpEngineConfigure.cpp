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
    const auto firstTime = [this](std::size_t module, int type) {
        const unsigned bit = 1u << std::clamp(type, 0, 31);
        return (linesMapped[module].fetch_or(bit) & bit) == 0;
    };
    if (s.delayEnabled && firstTime(0, s.delayType))
        delay.mapCharacter(s.delayType);
    if (s.reverbEnabled && firstTime(1, s.reverbType))
        reverb.mapSpace(s.reverbType);
    if (s.delay2Enabled && firstTime(2, s.delay2Type))
        delay2.mapCharacter(s.delay2Type);
    if (s.reverb2Enabled && firstTime(3, s.reverb2Type))
        reverb2.mapSpace(s.reverb2Type);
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
