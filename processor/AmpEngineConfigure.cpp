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
    // Each group once: a group already mapped may be in use by the audio thread right now.
    const auto unmapped = [](unsigned& mapped, unsigned wanted) {
        const unsigned fresh = wanted & ~mapped;
        mapped |= fresh;
        return fresh;
    };
    if (s.delayEnabled)
        if (const auto fresh = unmapped(linesMapped[0], Kordo::DSP::StereoDelay::linesOf(s.delayType)))
            delay.mapLines(fresh);
    if (s.reverbEnabled)
        if (const auto fresh = unmapped(linesMapped[1], Kordo::DSP::StereoReverb::linesOf(s.reverbType)))
            reverb.mapLines(fresh);
    if (s.delay2Enabled)
        if (const auto fresh = unmapped(linesMapped[2], Kordo::DSP::StereoDelay::linesOf(s.delay2Type)))
            delay2.mapLines(fresh);
    if (s.reverb2Enabled)
        if (const auto fresh = unmapped(linesMapped[3], Kordo::DSP::StereoReverb::linesOf(s.reverb2Type)))
            reverb2.mapLines(fresh);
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
