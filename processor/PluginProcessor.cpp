#include "processor/PluginProcessor.h"

#include "engine/DefaultSignalChain.h"
#include "engine/ScopedDenormalFlush.h"
#include "processor/ParameterLayout.h"
#include "services/HardwareSettings.h"
#include "services/StandaloneMode.h"
// The one place below the editor that reaches up to it: createEditor.
#include "ui/shell/PluginEditor.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
const juce::Identifier kordoStateType { "KordoState" };
const juce::Identifier presetManagerType { "PresetManager" };
const juce::Identifier aiStateType { "AiState" };
const juce::Identifier cabFilePathId { "cabFilePath" };
const juce::Identifier dualMicIrAId { "dualMicIrA" };
const juce::Identifier dualMicIrBId { "dualMicIrB" };
const juce::Identifier signalGraphId { "signal_graph" };
const juce::Identifier utilityNodesId { "utility_nodes" };
const juce::Identifier moduleOrderId { "module_order" };

/** Holds the values set during a rig change for the transition fade's silent point, however the
    change ends. */
struct HeldRigChange
{
    explicit HeldRigChange(varn::ParameterWatch& watchToHold) : watch(watchToHold) { watch.beginHeldChange(); }
    ~HeldRigChange() { end(); }
    /** The values are ready for the silent point: the watch stops holding them. */
    void end()
    {
        if (std::exchange(holding, false))
            watch.endHeldChange();
    }
    HeldRigChange(const HeldRigChange&) = delete;
    HeldRigChange& operator=(const HeldRigChange&) = delete;
    varn::ParameterWatch& watch;
    bool holding = true;
};

/** Fades the playing blocks out before a rig change and keeps them silent until it ends, so that
    everything the change makes (nodes, routing, responses, structure) is made while nothing plays
    and nothing of the old rig comes back; the new rig fades in from that silence. Where no blocks
    play, nothing waits, and the blocks that come next start in that silence. */
struct SilentRigChange
{
    explicit SilentRigChange(BlockSilence& blockSilence)
        : silence(blockSilence), hold(silence.hold(BlockSilence::Change::rig))
    {
    }
    ~SilentRigChange() { silence.release(hold); }
    SilentRigChange(const SilentRigChange&) = delete;
    SilentRigChange& operator=(const SilentRigChange&) = delete;
    BlockSilence& silence;
    const BlockSilence::Hold hold;
};

/** Runs one action of the tree listener, logging whatever it throws under the listener's name. */
template <typename Action>
void runLoggingExceptions(const juce::String& context, Action&& action)
{
    try
    {
        action();
    }
    catch (const std::exception& e)
    {
        juce::Logger::writeToLog(context + " ERROR: std::exception: " + juce::String(e.what()));
    }
    catch (...)
    {
        juce::Logger::writeToLog(context + " ERROR: Unknown exception!");
    }
}
} // namespace

KordoAudioProcessor::KordoAudioProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, nullptr, "PARAMETERS", createParameterLayout()),
      parameterWatch(apvts, AmpEngine::getStructuralFields(), AmpEngine::getLineFields())
{
    Kordo::Engine::ZeroedStorage::endConstruction(); // the engine is made; nothing else relies on it
    standaloneBpmParameter = dynamic_cast<juce::AudioParameterFloat*>(apvts.getParameter("standaloneBpm"));
    // The host hears of a new latency from the message thread; the engine's worker posts the
    // update, so neither the audio thread nor a timer has to.
    engine.setHostReport([this] { triggerAsyncUpdate(); });
    engine.setParameterSource(&parameterWatch);

    aiController = std::make_unique<Kordo::AI::AiController>(apvts);
    presetManager = std::make_unique<Kordo::AI::PresetManager>(apvts, presetExcludedParameterIds());
    presetManager->addListener(&onPresetLoadedHandler);

    engine.createCoreNodes();
    applyControlRoomGainFromSettings();

    if (! apvts.state.hasProperty(signalGraphId))
        createDefaultSignalGraph();
    rebuildGraphFromJSON(apvts.state.getProperty(signalGraphId));
    // The default routing just written is where a new rig starts, not an unsaved change.
    presetManager->reattachToState();
    // A host may read the latency before it activates the processor: it is the graph's from now on.
    reportGraphLatency();

    apvts.state.addListener(this);
    updateChecker.checkForUpdatesAsync(false, nullptr);
}

KordoAudioProcessor::~KordoAudioProcessor()
{
    // First: no pass of the worker may reach the parameter watch or post an update from here on.
    engine.stopWorker();
    cancelPendingUpdate();
    apvts.state.removeListener(this);

    if (presetManager != nullptr)
        presetManager->removeListener(&onPresetLoadedHandler);
    presetManager.reset();
    aiController.reset();
}

void KordoAudioProcessor::applyControlRoomGainFromSettings()
{
    double levelDb = 0.0;
    if (Kordo::UI::runsAsStandaloneApp())
    {
        const auto file = VarnAmp::getHardwareSettingsFile();
        if (file.existsAsFile())
            if (auto xml = juce::XmlDocument::parse(file))
                levelDb = xml->getDoubleAttribute("controlRoomGainDb", 0.0);
    }
    // A damaged file must not start the monitors 60 dB too loud: nothing above the slider's top
    // is taken, and a value that is not a number counts as unity. Low values keep their meaning,
    // so a hand-written -120 still starts silent.
    if (! std::isfinite(levelDb))
        levelDb = 0.0;
    levelDb = std::min(levelDb, VarnAmp::controlRoomGainMaxDb);
    engine.setControlRoomGainDb(levelDb);
}

bool KordoAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    if (layouts.outputBuses.isEmpty())
        return false;
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

juce::AudioProcessorEditor* KordoAudioProcessor::createEditor()
{
    return new KordoAudioProcessorEditor(*this);
}

void KordoAudioProcessor::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    runLoggingExceptions("KordoAudioProcessor::prepareToPlay", [&] {
        // No pass of the worker straddles the preparation (the worker's lock comes first).
        const auto workerPaused = engine.pauseWorker();
        // One hold for the whole preparation: the engine is sized and started, and the latency
        // the host reads on return is the one of exactly that graph. Audio is stopped meanwhile.
        const ConfigGuard guard(engine.configLock, ConfigGuard::AudioStopped::yes);
        // Every preparation starts alike, the first as a later one: a render then depends on the
        // settings and the input alone. Whatever was waiting for the worker (parameters set or a
        // state restored before the host prepared) is applied in full here; a value another
        // thread sets meanwhile is either among them or leaves its work to the worker.
        engine.startWithNewestValues(sampleRate, juce::jmin(samplesPerBlock, 8192),
                                     currentBpm.load(std::memory_order_relaxed));
        ppqPosition.store(0.0);
        cancelPendingUpdate();
        reportGraphLatency();
    });
}

double KordoAudioProcessor::getTailLengthSeconds() const
{
    ParameterSnapshot values;
    parameterWatch.readAll(values);
    const double ring = engine.estimateTailSeconds(values, currentBpm.load(std::memory_order_relaxed));
    const double rate = getSampleRate();
    // The output comes later than the input by the latency: so does the end of its ring.
    if (ring > 0.0 && std::isfinite(ring) && rate > 0.0)
        return ring + lastReportedLatency.load() / rate;
    return ring;
}

void KordoAudioProcessor::reportGraphLatency()
{
    const int latency = computeGraphLatency();
    setLatencySamples(latency);
    lastReportedLatency.store(latency);
    engine.setReportedLatency(latency);
    latencyChangePending.store(false, std::memory_order_release);
}

void KordoAudioProcessor::reset()
{
    runLoggingExceptions("KordoAudioProcessor::reset", [&] {
        engine.resetToPrepared();
        ppqPosition.store(0.0); // the free-running transport starts over with the modules
    });
}

void KordoAudioProcessor::setNonRealtime(bool isNonRealtime) noexcept
{
    juce::AudioProcessor::setNonRealtime(isNonRealtime);
    engine.setNonRealtime(isNonRealtime);
}

bool KordoAudioProcessor::takeHostBlock(juce::AudioBuffer<float>& buffer) const
{
    const int numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() == 0 || numSamples == 0)
        return false;
    for (int ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        if (ch < buffer.getNumChannels())
            buffer.clear(ch, 0, numSamples);
    return true;
}

void KordoAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const Kordo::Engine::ScopedDenormalFlush noDenormals;
    if (! takeHostBlock(buffer))
        return;
    const int numSamples = buffer.getNumSamples();

    float bpm = standaloneBpmParameter != nullptr ? standaloneBpmParameter->get() : 120.0f;
    bool playing = false;
    bool tempoFromHost = false;
    double position = ppqPosition.load(std::memory_order_relaxed);
    bool freeRun = true;

    if (auto* hostPlayHead = getPlayHead())
    {
        if (const auto info = hostPlayHead->getPosition())
        {
            if (const auto hostBpm = info->getBpm())
            {
                bpm = static_cast<float>(*hostBpm);
                tempoFromHost = true;
            }
            playing = info->getIsPlaying();
            if (tempoFromHost && playing)
            {
                freeRun = false;
                if (const auto hostPpq = info->getPpqPosition())
                    position = *hostPpq;
            }
        }
    }

    if (freeRun)
    {
        const double rate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
        position += static_cast<double>(bpm) / 60.0 * (static_cast<double>(numSamples) / rate);
    }

    ppqPosition.store(position, std::memory_order_relaxed);
    hostTempoAvailable.store(tempoFromHost, std::memory_order_relaxed);
    currentBpm.store(bpm, std::memory_order_relaxed);

    engine.process(buffer, midi, playing, position, bpm);

    samplesSinceLatencyCheck += numSamples;
    if (samplesSinceLatencyCheck >= latencyCheckInterval)
    {
        // The order and its nodes are walked under the configuration lock, as the block walked
        // them: a rebuild that retires them then waits for the walk instead of trusting that it
        // ends within the deletion queue's grace period. A busy lock leaves the check to the
        // next block.
        const ConfigLock::BlockScope tryLock(engine.configLock);
        if (tryLock.isLocked())
        {
            samplesSinceLatencyCheck = 0;
            if (engine.graph.computeLatency(Kordo::Engine::SignalGraph::LatencyCaller::audioThread)
                    != lastReportedLatency.load()
                && ! latencyChangePending.exchange(true, std::memory_order_acq_rel))
                engine.requestHostReport();
        }
    }
}

void KordoAudioProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const Kordo::Engine::ScopedDenormalFlush noDenormals;
    if (takeHostBlock(buffer))
        engine.processBypassed(buffer);
}

int KordoAudioProcessor::computeGraphLatency() const
{
    return engine.graph.computeLatency(Kordo::Engine::SignalGraph::LatencyCaller::messageThread);
}

void KordoAudioProcessor::createDefaultSignalGraph()
{
    apvts.state.setProperty(signalGraphId, Kordo::Engine::makeDefaultSignalGraphJSON(), nullptr);
}

void KordoAudioProcessor::rebuildGraphFromJSON(const juce::var& value)
{
    const ConfigGuard guard(engine.configLock);
    engine.graph.rebuildGraphFromJSON(value);
}

bool KordoAudioProcessor::storeSignalGraphAsPlayed()
{
    // The rewrite below comes back through the listener; there the list is played as it stands.
    if (rewritingSignalGraph || ! apvts.state.hasProperty(signalGraphId))
        return false;

    const auto& stored = apvts.state.getProperty(signalGraphId);
    const auto asPlayed = engine.graph.routingAsPlayed(stored);
    if (! asPlayed.isArray())
        return false;
    const auto storedList = stored.isString() ? juce::JSON::parse(stored.toString()) : stored;
    if (juce::JSON::toString(storedList, true) == juce::JSON::toString(asPlayed, true))
        return false;

    const juce::ScopedValueSetter<bool> rewriting(rewritingSignalGraph, true);
    apvts.state.setProperty(signalGraphId, juce::JSON::toString(asPlayed, false, 15), nullptr);
    return true;
}

void KordoAudioProcessor::playStoredSignalGraph()
{
    if (! apvts.state.hasProperty(signalGraphId))
        createDefaultSignalGraph(); // the listener plays it
    else if (! storeSignalGraphAsPlayed() && ! engine.graph.playsConnectionsOf(apvts.state.getProperty(signalGraphId)))
        rebuildGraphFromJSON(apvts.state.getProperty(signalGraphId));
}

bool KordoAudioProcessor::routingChangeMoves() const
{
    // A routing written again as it plays (the same preset, the rig's own copy pasted back)
    // changes nothing: it is neither rebuilt nor faded for.
    if (utilityNodesWritten && ! engine.graph.holdsUtilityNodesOf(apvts.state.getProperty(utilityNodesId)))
        return true;
    // Without a list the default chain plays (playRoutingChange writes it).
    const auto cables = apvts.state.hasProperty(signalGraphId) ? apvts.state.getProperty(signalGraphId)
                                                               : Kordo::Engine::makeDefaultSignalGraphValue();
    return (utilityNodesWritten || signalGraphWritten) && ! engine.graph.playsConnectionsOf(cables);
}

KordoAudioProcessor::RoutingChange::RoutingChange(KordoAudioProcessor& processorToChange)
    : processor(processorToChange), oneThreadAtATime(processor.routingChangeLock)
{
    ++processor.routingChangeDepth;
}

KordoAudioProcessor::RoutingChange::~RoutingChange()
{
    // Played while still inside the change, so the stored form written below is only noted.
    if (processor.routingChangeDepth == 1)
        runLoggingExceptions("KordoAudioProcessor::RoutingChange", [this] { processor.playRoutingChange(); });
    --processor.routingChangeDepth;
}

void KordoAudioProcessor::playRoutingChange()
{
    if (! utilityNodesWritten && ! signalGraphWritten)
        return;

    if (! apvts.state.hasProperty(signalGraphId))
        createDefaultSignalGraph();
    const bool nodes = utilityNodesWritten && ! engine.graph.holdsUtilityNodesOf(apvts.state.getProperty(utilityNodesId));
    const bool moves = routingChangeMoves();
    utilityNodesWritten = signalGraphWritten = false;
    if (moves)
    {
        // One hold: a block plays the routing as it was or as it is now, never the new mixers and
        // mults with the old cables.
        const ConfigGuard guard(engine.configLock);
        if (nodes)
            engine.graph.rebuildUtilityNodes(apvts.state.getProperty(utilityNodesId), engine.getSampleRate(),
                                             engine.getMaximumBlockSize());
        engine.graph.rebuildGraphFromJSON(apvts.state.getProperty(signalGraphId));
    }
    // The list in the form it now plays: the graph already plays it.
    storeSignalGraphAsPlayed();
    utilityNodesWritten = signalGraphWritten = false;
}

KordoAudioProcessor::RigChange::RigChange(KordoAudioProcessor& processorToChange)
    : processor(processorToChange), outermost(processor.rigChangeDepth++ == 0)
{
    if (outermost)
    {
        processor.valuesBeforeRigChange = processor.parameterWatch.readValues();
        processor.parameterWatch.beginHeldChange();
    }
    routing.emplace(processor);
}

KordoAudioProcessor::RigChange::~RigChange()
{
    if (outermost)
        processor.endRigChange(routing);
    routing.reset();
    --processor.rigChangeDepth;
}

void KordoAudioProcessor::endRigChange(std::optional<RoutingChange>& routing)
{
    auto& watch = parameterWatch;
    bool held = true;
    runLoggingExceptions("KordoAudioProcessor::RigChange", [&] {
        const bool afresh = std::exchange(rigChangeStartsAfresh, false);
        const bool manyValues = watch.countChangedSince(valuesBeforeRigChange) >= RigChange::parametersNeedingFade;
        if (! afresh && ! manyValues && ! routingChangeMoves() && watch.releaseHeldChange())
        {
            held = false;
            // The routing written as it plays is left as it is; the values glide in, and a
            // structural one among them is the worker's, as when set alone (it left it while held).
            routing.reset();
            watch.markStructureWork();
            return;
        }
        // The blocks play the rig as it was down to their silent point; the routing and the
        // structure are made in that silence, and the values land there.
        const SilentRigChange silent(engine.configLock.silence);
        routing.reset();
        held = false;
        watch.endHeldChange();
        makeReadyForNewestValues();
        if (afresh || manyValues)
            engine.transitionRequested.store(true);
    });
    if (held)
        watch.endHeldChange();
}

void KordoAudioProcessor::rebuildUtilityNodes(const juce::var& value)
{
    const ConfigGuard guard(engine.configLock);
    // The engine's own preparation: the processor's rate and block size are 0 before the host
    // prepares it.
    engine.graph.rebuildUtilityNodes(value, engine.getSampleRate(), engine.getMaximumBlockSize());
}

juce::AudioProcessorValueTreeState::ParameterLayout KordoAudioProcessor::createParameterLayout()
{
    return varn::createParameterLayout();
}

juce::StringArray KordoAudioProcessor::presetExcludedParameterIds()
{
    return varn::presetExcludedParameterIds();
}

void KordoAudioProcessor::handleAsyncUpdate()
{
    runLoggingExceptions("KordoAudioProcessor::handleAsyncUpdate", [&] {
        juce::Logger::writeToLog("Handling Async Update (Pending Reset)...");
        // The work the values need is the engine's worker's; what is left here is telling the host
        // of a new latency (the framework's notice restarts the plug-in in a VST3 host).
        if (computeGraphLatency() != lastReportedLatency.load())
            reportGraphLatency();
        juce::Logger::writeToLog("Async Update Completed.");
    });
}

void KordoAudioProcessor::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    runLoggingExceptions("KordoAudioProcessor::valueTreePropertyChanged", [&] {
        if (property == cabFilePathId)
        {
            const auto text = tree.getProperty(property).toString();
            juce::Logger::writeToLog("valueTreePropertyChanged: cabFilePath changed to: " + text);
            engine.loadCustomCabAsync(text);
        }
        else if (property == dualMicIrAId || property == dualMicIrBId)
        {
            const int slot = property == dualMicIrAId ? 0 : 1;
            const auto text = tree.getProperty(property).toString();
            juce::Logger::writeToLog("valueTreePropertyChanged: " + property.toString() + " changed to: " + text);
            if (text.isNotEmpty())
            {
                engine.loadDualMicIR(slot, text);
            }
            else
            {
                engine.unloadDualMicIR(slot);
                // The emptied slot gets the cabinet's factory response from the engine's worker.
                parameterWatch.markStructureWork();
            }
        }
        else if (property == signalGraphId)
        {
            juce::Logger::writeToLog("valueTreePropertyChanged: signal_graph changed");
            const std::lock_guard<std::recursive_mutex> routing(routingChangeLock);
            if (routingChangeDepth > 0)
                signalGraphWritten = true;
            else
                playStoredSignalGraph();
        }
        else if (property == utilityNodesId)
        {
            juce::Logger::writeToLog("valueTreePropertyChanged: utility_nodes changed");
            const std::lock_guard<std::recursive_mutex> routing(routingChangeLock);
            if (routingChangeDepth > 0)
            {
                utilityNodesWritten = true;
            }
            else
            {
                if (! engine.graph.holdsUtilityNodesOf(tree.getProperty(utilityNodesId)))
                    rebuildUtilityNodes(tree.getProperty(utilityNodesId));
                // A mixer or mult that left takes its cables with it: left in the list they would
                // be drawn nowhere, yet picked up by the next drag from their other end.
                storeSignalGraphAsPlayed();
            }
        }
        else
        {
            triggerAsyncUpdate();
        }
    });

    // Parameter values reach the host through their own notifications; telling it again here
    // would mark the project as changed on every automation step.
    if (tree == apvts.state)
        updateHostDisplay(juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged(true));
}

void KordoAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    juce::ValueTree state(kordoStateType);
    state.appendChild(apvts.copyState(), nullptr);

    juce::ValueTree presetState(presetManagerType);
    if (presetManager != nullptr)
        presetManager->saveState(presetState);
    state.appendChild(presetState, nullptr);

    juce::ValueTree aiState(aiStateType);
    if (aiController != nullptr)
        aiController->saveChatHistory(aiState);
    state.appendChild(aiState, nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary(*xml, destData);
}

juce::ValueTree KordoAudioProcessor::withFiniteValues(const juce::ValueTree& stored)
{
    // A value that is not a finite number would reach the host as a NaN parameter: such a
    // parameter falls back to its default instead.
    auto cleaned = stored.createCopy();
    for (auto child : cleaned)
        if (child.hasProperty("value") && ! std::isfinite(static_cast<double>(child.getProperty("value"))))
            child.removeProperty("value", nullptr);
    return cleaned;
}

void KordoAudioProcessor::replaceParameterState(const juce::ValueTree& cleaned)
{
    apvts.state.removeListener(this);
    apvts.replaceState(cleaned);
    apvts.state.addListener(this);
}

void KordoAudioProcessor::mapMemoryForValuesOf(const juce::ValueTree& parameters)
{
    // The values as they stand, the stored ones over them: the memory of every delay, reverb
    // and pitch follower they switch on is mapped while the old rig still plays, so the held
    // silence need not wait for it. Memory mapped is not heard.
    ParameterSnapshot values;
    parameterWatch.readAll(values);
    varn::readStoredParameterValues(parameters, values);
    engine.mapLinesInUse(values);
}

void KordoAudioProcessor::restoreImpulseResponsePaths(const juce::ValueTree& tree, const juce::String& logPrefix)
{
    const auto cabPath = tree.getProperty(cabFilePathId).toString();
    if (cabPath.isNotEmpty())
    {
        juce::Logger::writeToLog(logPrefix + "restoring custom cabFilePath: " + cabPath);
        engine.loadCustomCabAsync(cabPath);
    }
    const auto pathA = tree.getProperty(dualMicIrAId).toString();
    if (pathA.isNotEmpty())
    {
        juce::Logger::writeToLog(logPrefix + "restoring dualMicIrA: " + pathA);
        engine.loadDualMicIR(0, pathA);
    }
    const auto pathB = tree.getProperty(dualMicIrBId).toString();
    if (pathB.isNotEmpty())
    {
        juce::Logger::writeToLog(logPrefix + "restoring dualMicIrB: " + pathB);
        engine.loadDualMicIR(1, pathB);
    }
}

void KordoAudioProcessor::replaceRestoredParameters(juce::ValueTree parameters, bool keepRouting)
{
    if (keepRouting)
    {
        // The routing stays as it was, in the tree as in the graph: the page must not draw the
        // restored cables over a graph that keeps playing the current ones.
        for (const auto& id : { signalGraphId, utilityNodesId, moduleOrderId })
        {
            if (apvts.state.hasProperty(id))
                parameters.setProperty(id, apvts.state.getProperty(id), nullptr);
            else
                parameters.removeProperty(id, nullptr);
        }
    }
    replaceParameterState(parameters);
}

void KordoAudioProcessor::playRestoredRig(const juce::String& logPrefix, bool keepRouting)
{
    if (! keepRouting)
    {
        // The restored mixers, mults and cables play together: one rebuild in one hold, as the
        // routing page's own changes (a state without mixers or mults clears them).
        const RoutingChange routing(*this);
        utilityNodesWritten = signalGraphWritten = true;
    }
    restoreImpulseResponsePaths(apvts.state, logPrefix);
}

void KordoAudioProcessor::restoreRig(const juce::ValueTree& parameters, const juce::String& logPrefix, bool keepRouting)
{
    // The memory the restored values switch on is mapped while the old rig still plays.
    if (parameters.isValid())
        mapMemoryForValuesOf(parameters);

    // A routing edit of another thread waits until the tree is replaced and its routing played.
    const std::lock_guard<std::recursive_mutex> routingEdits(routingChangeLock);
    // The restored values wait for the silent point, whichever thread this is: set before the
    // blocks fade, they are still not heard before it, and the silence is left for what is.
    HeldRigChange held(parameterWatch);
    if (parameters.isValid())
        replaceRestoredParameters(parameters, keepRouting);

    // Playing blocks fade out first; what changes the sound happens in their silence.
    const SilentRigChange silent(engine.configLock.silence);
    if (parameters.isValid())
        playRestoredRig(logPrefix, keepRouting);
    held.end();
    // The memory and the structure the restored values need are made now; the values themselves
    // are ready for the silent point now that the hold above has ended. Blocks held silent take
    // them as the silence ends; blocks that were not playing fade in from it at their next start.
    makeReadyForNewestValues();
    engine.transitionRequested.store(true);
}

void KordoAudioProcessor::restoreUnheardParts(const juce::ValueTree& tree, bool parametersReplaced)
{
    const std::lock_guard<std::recursive_mutex> routingEdits(routingChangeLock);
    if (parametersReplaced && presetManager != nullptr)
        presetManager->reattachToState();

    const auto presetState = tree.getChildWithName(presetManagerType);
    if (presetState.isValid() && presetManager != nullptr)
        presetManager->loadState(presetState);

    const auto aiState = tree.getChildWithName(aiStateType);
    if (aiState.isValid() && aiController != nullptr)
        aiController->loadChatHistory(aiState);
}

void KordoAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    juce::Logger::writeToLog("KordoAudioProcessor::setStateInformation - START");

    bool restored = false;
    runLoggingExceptions("KordoAudioProcessor::setStateInformation", [&] {
        auto xml = getXmlFromBinary(data, sizeInBytes);
        if (xml == nullptr)
            return;

        const auto tree = juce::ValueTree::fromXml(*xml);
        if (tree.hasType(kordoStateType))
        {
            juce::Logger::writeToLog("setStateInformation: Root state valid");
            const auto stored = tree.getChildWithName(apvts.state.getType());
            if (stored.isValid())
                juce::Logger::writeToLog("setStateInformation: APVTS state valid, replacing");
            restoreRig(stored.isValid() ? withFiniteValues(stored) : juce::ValueTree(), "setStateInformation: ", false);
            // The preset library's and the assistant's parts change nothing that is heard.
            restoreUnheardParts(tree, stored.isValid());
            restored = true;
        }
        else if (xml->hasTagName(apvts.state.getType().toString()))
        {
            juce::Logger::writeToLog("setStateInformation: Legacy/Direct APVTS state");
            // An older state changes the rig as much as a new one: it fades through silence too.
            restoreRig(withFiniteValues(juce::ValueTree::fromXml(*xml)), "setStateInformation (Legacy): ", true);
            restoreUnheardParts({}, true);
            restored = true;
        }
    });

    // The engine must play what was restored, also when the host restores during playback.
    if (restored)
    {
        triggerAsyncUpdate();
        // The restored graph's latency, for a host that reads it right after restoring; from
        // another thread the update above reports it on the message thread.
        if (juce::MessageManager::existsAndIsCurrentThread())
            reportGraphLatency();
    }

    juce::Logger::writeToLog("KordoAudioProcessor::setStateInformation - END");
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KordoAudioProcessor();
}
