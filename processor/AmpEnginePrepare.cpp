#include "processor/AmpEngine.h"

#include "engine/CodePages.h"
#include "engine/PassThroughNode.h"
#include "core/LevelAndTempoMath.h"

#include <cmath>
#include <exception>

namespace
{
constexpr double rampSeconds = 0.02;
} // namespace

void AmpEngine::prepare(double newSampleRate, int blockSize)
{
    // A rate the filters cannot be designed for keeps the previous preparation.
    if (! (newSampleRate > 0.0) || ! std::isfinite(newSampleRate))
    {
        juce::Logger::writeToLog("AmpEngine::prepare - refused sample rate " + juce::String(newSampleRate));
        return;
    }

    // Before audio first runs: code a block runs for the first time must not be loaded then.
    Kordo::Engine::mapThisProgramsCode();

    // Audio should be stopped, but a host may still run a block on another thread: buffers are
    // resized under the lock, so such a block is silent instead of reading freed memory.
    const ConfigGuard guard(configLock, ConfigGuard::AudioStopped::yes);
    // And no other thread maps buffers that are being given back.
    const std::lock_guard<std::mutex> mappingGuard(lineMappingLock);

    // The host must never see an exception from here; a failed allocation leaves nodes with
    // smaller buffers, which skip blocks rather than overrun.
    try
    {
        const int n = juce::jlimit(1, workBufferSize, blockSize);
        const double sr = newSampleRate;
        sampleRate = sr;
        tailRate.store(sr, std::memory_order_relaxed);
        maximumBlockSize = n;
        graph.setSampleRateAndBlockSize(sr, n);

        workBuffer.fill(0.0f);
        bypassLine.clear();

        for (auto* ramp : { &ramps.rigTrimLevel, &ramps.masterInLevel, &ramps.inputGainRamp, &ramps.masterOutLevel,
                            &ramps.panGainLeft, &ramps.panGainRight })
        {
            ramp->reset(sr, rampSeconds);
            ramp->setCurrentAndTargetValue(1.0f);
        }
        ramps.controlRoomRamp.reset(sr, rampSeconds);
        const float roomGain = varn::decibelsToGain(controlRoomLevelDb);
        ramps.controlRoomRamp.setCurrentAndTargetValue(roomGain);
        controlRoomTarget.store(roomGain, std::memory_order_relaxed);

        // Every node, at the new size: one left at an older size would skip larger blocks.
        for (auto* node : { masterInNode.get(), rigTrimNode.get(), masterOutNode.get() })
            if (node != nullptr)
                node->prepare(sr, n);
        for (auto& node : moduleNodes)
            node->prepare(sr, n);
        for (auto* node : graph.getDynamicNodes())
            if (node != nullptr)
                node->prepare(sr, n);

        const juce::dsp::ProcessSpec stereo { sr, static_cast<juce::uint32>(n), 2 };

        for (const auto& module : getModules())
            if (module.prepare != nullptr)
                module.prepare(*this, stereo);
        remapMemoryRenewedByPreparation();
        looper.prepare(sr);
        tuner.prepare(sr);
        modulationMatrix.prepare(sr, n);
        sourceSamplesPending = 0;
        sourceSquaresPending = 0.0;

        // The first block then applies every group that differs from the defaults, and the
        // tempo-synced groups whatever they hold.
        lastAppliedSnapshot = ParameterSnapshot {};
        lastAppliedTempo = -1.0f;
        snapshotGroupsApplied = 0;
        applyEveryGroup = true;
        settingsDue = true;
        samplesSinceSettingsApplied = 0;
        clearBudget = 0;

        for (auto& filter : inputFilters)
        {
            filter.setup(MultiModeSvf::highPass, std::min(0.49 * sr, 10.0), 0.707, 0.0, sr);
            filter.reset();
        }

        fadeMode = FadeMode::idle;
        fadeLevel = 1.0f;
        transitionAtSilence = false;
        fadeStep = 1.0f / std::max(1.0f, static_cast<float>(0.0075 * sr));
        blockCut.store(false, std::memory_order_relaxed);
        configLock.silence.prepared(sr);

        prepared = true;

        // A factory cabinet chosen before the cabinet nodes knew a rate was dropped by them.
        if (factoryCabinetAwaitingRate && lastCabType >= 1 && lastCabType <= 30)
            loadFactoryCabinet(lastCabType);
    }
    catch (const std::exception& e)
    {
        juce::Logger::writeToLog("AmpEngine::prepare ERROR: std::exception: " + juce::String(e.what()));
    }
    catch (...)
    {
        juce::Logger::writeToLog("AmpEngine::prepare ERROR: Unknown exception!");
    }
}

void AmpEngine::start(double newSampleRate, int blockSize, const ParameterSnapshot& snapshot, float bpm)
{
    const ConfigGuard guard(configLock, ConfigGuard::AudioStopped::yes);
    // Nothing played before the start is left to fade out of.
    transitionRequested.store(false);
    // The settings first, so that preparing puts every module's ramps at rest on the targets
    // they set: a module ramp left at its construction value, or moving towards what a modulation
    // source gave it in the last block before, would start each render from its own history.
    // Preparing then brings the engine's ramps back to unity, so the settings are applied once
    // more, and every motion left is ended on its target.
    const auto settings = snapshot; // the argument may be the current snapshot itself
    configure(settings, bpm);
    prepare(newSampleRate, blockSize);
    configure(settings, bpm);
    settleAtTargets();
}

void AmpEngine::startWithNewestValues(double newSampleRate, int blockSize, float bpm)
{
    const ConfigGuard guard(configLock, ConfigGuard::AudioStopped::yes);
    ParameterSnapshot settings = currentSnapshot;
    if (parameterSource != nullptr)
    {
        // The work asked for so far first, then every value. A value set between the two is read
        // with the others and the work it asked for stays marked for the worker; the other way
        // round, the work of a value set in between would be taken as done by a start that never
        // saw the value (a delay switched on then would stay bypassed, its lines never mapped).
        parameterSource->takeWork();
        parameterSource->takeEverything(settings);
    }
    start(newSampleRate, blockSize, settings, bpm);
}

void AmpEngine::resetToPrepared()
{
    // The host stops calling for blocks around a reset (the VST3 wrapper's for setProcessing).
    configLock.silence.noteStopped();
    const ConfigGuard guard(configLock, ConfigGuard::AudioStopped::yes);
    if (! prepared)
        return;
    // Values set since the last block are newer than the ones playing: take them now, or the
    // start below would play the older ones. The audio thread cannot be taking at the same time,
    // as it needs the lock held here.
    if (parameterSource != nullptr)
        parameterSource->takeEverything(currentSnapshot);
    start(sampleRate, maximumBlockSize, currentSnapshot, tempo);
}

void AmpEngine::settleAtTargets()
{
    for (auto* d : { &delay, &delay2 })
        d->settleMixRamp();
    for (auto* r : { &reverb, &reverb2 })
        r->settleMixRamp();
    for (auto* node : { masterInNode.get(), rigTrimNode.get(), masterOutNode.get() })
        if (node != nullptr)
            node->reset();
    for (auto& node : moduleNodes)
        node->reset();
    for (auto* node : graph.getDynamicNodes())
        if (node != nullptr)
            node->reset();

    for (auto* ramp : { &ramps.masterInLevel, &ramps.rigTrimLevel, &ramps.inputGainRamp, &ramps.masterOutLevel,
                        &ramps.panGainLeft, &ramps.panGainRight })
        ramp->setCurrentAndTargetValue(ramp->getTargetValue());
}
