#pragma once

#include "assistant/AiController.h"
#include "presets/PresetManager.h"
#include "processor/AmpEngine.h"
#include "processor/ParameterWatch.h"
#include "processor/SessionLog.h"
#include "services/UpdateChecker.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <utility>
#include <vector>

/** The object the host talks to. It owns the parameter state, the engine (by value, with every
    DSP buffer, so one aligned allocation holds all audio memory), the assistant, the preset
    library and the update checker, and forwards every change of the parameter tree to the
    engine. */
class alignas(32) KordoAudioProcessor : public juce::AudioProcessor,
                                        public juce::ValueTree::Listener,
                                        public juce::AsyncUpdater
{
public:
    KordoAudioProcessor();
    ~KordoAudioProcessor() override;

    /** One aligned allocation holds everything, zero-filled (see ZeroedStorage): the engine's
        delay lines and reverb tanks start silent without being written, so opening an instance
        maps none of their pages. */
    static void* operator new(std::size_t size) { return Kordo::Engine::ZeroedStorage::allocate(size, alignof(KordoAudioProcessor)); }
    static void* operator new(std::size_t size, std::align_val_t alignment)
    {
        return Kordo::Engine::ZeroedStorage::allocate(size, static_cast<std::size_t>(alignment));
    }
    static void operator delete(void* storage) noexcept { Kordo::Engine::ZeroedStorage::release(storage); }
    static void operator delete(void* storage, std::align_val_t) noexcept { Kordo::Engine::ZeroedStorage::release(storage); }

    const juce::String getName() const override { return "Varn Amp"; }
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    /** The host stops calling for blocks: a structural change no longer waits for them to fade. */
    void releaseResources() override { engine.configLock.silence.noteStopped(); }
    void reset() override;
    void setNonRealtime(bool isNonRealtime) noexcept override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    using juce::AudioProcessor::processBlock;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    /** The host's own bypass: the input delayed by the reported latency, as Master Bypass plays it. */
    using juce::AudioProcessor::processBlockBypassed;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /** How long the rig rings after the input stops, to -90 dB, worked out from the values as
        they stand whenever the host asks (see AmpEngine::estimateTailSeconds), the latency the
        host was told included; infinite for a ring surely past 30 s. The host is never asked to restart
        for a new tail: VST3 has no notice for it but a restart, which would cut every echo. */
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    // Hosts and validators expect every program to have a name.
    const juce::String getProgramName(int) override { return "Default"; }
    void changeProgramName(int, const juce::String&) override {}
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;
    void handleAsyncUpdate() override;

    /** The 368 parameters in host order, and the ten a preset does not carry. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    static juce::StringArray presetExcludedParameterIds();

    /** Any thread but the audio thread: maps now the memory the newest values switch on and, in
        real time, makes the structural changes they need, rather than leaving both to the
        engine's worker (a state restore or a preset load, whose values take over at the fade's
        silent point). Offline the blocks make the structural changes. */
    void makeReadyForNewestValues() { engine.serveWorkNow(); }

    /** While one lives, the routing properties written (`utility_nodes`, `signal_graph`) wait, and
        the outermost plays them together as it ends: one rebuild of the mixers, mults and cables
        under one hold of the configuration lock. Written one by one, a new `utility_nodes` would
        first play with the old cables, cut where a mixer or mult left. The message thread's edits
        and a host's restore on a thread of its own make theirs one after the other: a routing
        change, and a routing property written outside one, waits for another thread's to end. */
    class RoutingChange
    {
    public:
        explicit RoutingChange(KordoAudioProcessor& processorToChange);
        ~RoutingChange();
        RoutingChange(const RoutingChange&) = delete;
        RoutingChange& operator=(const RoutingChange&) = delete;

    private:
        KordoAudioProcessor& processor;
        const std::lock_guard<std::recursive_mutex> oneThreadAtATime;
    };

    /** A change of many values at once, or of the routing, made from the message thread while
        blocks may play (an assistant's answer, a rig pasted or imported, the A/B switch). While
        one lives the parameter values set wait, and so do the routing properties written (as in a
        RoutingChange). As the outermost ends the change is judged: one the blocks cannot glide
        through without a click (parametersNeedingFade values or more, a routing that plays
        differently, or one that starts the rig afresh) fades them out first and lands at their
        silent point, the values and the routing together; fewer values glide in as any value
        set does; a change that changes nothing does nothing. */
    class RigChange
    {
    public:
        /** Values set at once that still glide in without a click; more fade through silence. */
        static constexpr int parametersNeedingFade = 6;

        explicit RigChange(KordoAudioProcessor& processorToChange);
        ~RigChange();
        /** The change starts the rig afresh (a reset): it fades through silence, whatever it
            changes, and the rig comes back from there as a restored one does. */
        void startsAfresh() noexcept { processor.rigChangeStartsAfresh = true; }
        RigChange(const RigChange&) = delete;
        RigChange& operator=(const RigChange&) = delete;

    private:
        KordoAudioProcessor& processor;
        const bool outermost;
        std::optional<RoutingChange> routing;
    };

    /** Writes the default chain into the state's signal_graph property. */
    void createDefaultSignalGraph();
    /** Rebuilds the graph's connections from a signal_graph value, under the configuration lock. */
    void rebuildGraphFromJSON(const juce::var& value);
    /** Re-creates the mixer and splitter nodes from a utility_nodes value, under the lock. */
    void rebuildUtilityNodes(const juce::var& value);

    /** The graph's latency as the host must compensate it: the largest total over the paths from
        master_in to master_out that the current order runs. Message thread. */
    int computeGraphLatency() const;

    // First: the log outlives everything below, whose destruction may still log.
    SessionLog::Handle sessionLog;

    juce::AudioProcessorValueTreeState apvts;
    AmpEngine engine;
    // Hands the blocks every value the host sets (see ParameterWatch).
    varn::ParameterWatch parameterWatch;
    VarnAmp::UpdateChecker updateChecker;
    std::unique_ptr<Kordo::AI::AiController> aiController;
    std::unique_ptr<Kordo::AI::PresetManager> presetManager;

    std::atomic<float> currentBpm { 120.0f };
    std::atomic<double> ppqPosition { 0.0 };
    std::atomic<bool> hostTempoAvailable { false };
    std::atomic<int> lastReportedLatency { 0 };

    /** The session log file: "Kordo_Session.log" in the per-user "Kordo_Logs" folder. */
    static juce::File getSessionLogFile() { return SessionLog::getFile(); }

private:
    /** A preset load happens in the blocks' silence: the rig fades out as it was, the preset's
        routing, responses and structure are made while nothing plays, and the rig comes back as
        the preset has it (its values wait for that silent point). The silence and the held
        values last exactly as long as the load, however it ends: a load cut short by an
        exception plays what it set, as a complete one does. */
    struct PresetLoadedHandler final : Kordo::AI::PresetManager::Listener
    {
        PresetLoadedHandler(AmpEngine& e, varn::ParameterWatch& w) : engine(e), watch(w) {}
        ~PresetLoadedHandler() override
        {
            if (std::exchange(loading, false))
            {
                watch.endHeldChange();
                engine.configLock.silence.release(silenceHold);
            }
        }
        void onPresetLoading() override
        {
            finishLoad(false); // a load that never told its end
            silenceHold = engine.configLock.silence.hold(BlockSilence::Change::rig);
            watch.beginHeldChange();
            loading = true;
        }
        // The load's own work is done: the other listeners' work is no reason to stay silent.
        void onPresetLoaded(juce::String, juce::String) override { finishLoad(true); }
        void onPresetLoadEnded() override { finishLoad(false); }
        void finishLoad(bool complete)
        {
            if (! std::exchange(loading, false))
                return;
            // Cut short, the load may have stopped a value's listeners before the watch heard it:
            // every value is read afresh at the silent point.
            if (! complete)
                watch.holdEverything();
            watch.endHeldChange();
            // Memory and structure made in the silence; its end is the values' silent point.
            engine.serveWorkNow();
            engine.transitionRequested.store(true);
            engine.configLock.silence.release(silenceHold);
        }
        AmpEngine& engine;
        varn::ParameterWatch& watch;
        bool loading = false;
        BlockSilence::Hold silenceHold;
    };

    /** The host block's start: false for one without channels or samples (nothing happens),
        else the output channels beyond the inputs are cleared. */
    bool takeHostBlock(juce::AudioBuffer<float>& buffer) const;
    /** Gives the host the graph's latency (message thread). */
    void reportGraphLatency();
    void applyControlRoomGainFromSettings();
    void restoreImpulseResponsePaths(const juce::ValueTree& tree, const juce::String& logPrefix);
    /** A copy of a stored parameter tree whose values are all finite numbers (the others are
        dropped: their parameters fall back to their defaults). */
    static juce::ValueTree withFiniteValues(const juce::ValueTree& stored);
    void replaceParameterState(const juce::ValueTree& cleaned);
    /** Any thread but the audio thread: maps the memory the values of a parameter tree switch on. */
    void mapMemoryForValuesOf(const juce::ValueTree& parameters);
    /** What a restore changes that is heard, the old rig faded out before and the new one in
        after: the parameters (none for an invalid tree), the routing (unless `keepRouting`: an
        older state's routing is not taken) and the impulse responses. Only what needs the
        silence is made in it. */
    void restoreRig(const juce::ValueTree& parameters, const juce::String& logPrefix, bool keepRouting);
    /** restoreRig's steps: the tree replaced (its values held for the silent point), then in the
        silence the routing and the responses. */
    void replaceRestoredParameters(juce::ValueTree parameters, bool keepRouting);
    void playRestoredRig(const juce::String& logPrefix, bool keepRouting);
    /** What a restore changes that is not heard: the preset library's record of the rig (told
        that the tree was replaced, when it was) and the preset manager's and assistant's parts of
        a KordoState chunk. */
    void restoreUnheardParts(const juce::ValueTree& tree, bool parametersReplaced);

    /** Writes `signal_graph` in the form the graph plays (SignalGraph::routingAsPlayed) when it is
        not stored so, and returns true: the listener then plays the rewritten list. False when
        there was nothing to rewrite (or it is being rewritten already). */
    bool storeSignalGraphAsPlayed();
    /** Plays the stored `signal_graph`: the default chain when there is none, a list not in the
        played form after rewriting it. */
    void playStoredSignalGraph();
    /** Plays what was written during a RoutingChange. */
    void playRoutingChange();
    /** Whether what was written during a RoutingChange plays differently from what plays now. */
    bool routingChangeMoves() const;

    // Held by a RoutingChange, a restore and the listener's routing branches; the fields below are
    // read and written only by its holder.
    std::recursive_mutex routingChangeLock;
    bool rewritingSignalGraph = false;
    int routingChangeDepth = 0;
    bool utilityNodesWritten = false;
    bool signalGraphWritten = false;
    /** The outermost RigChange ends: judged, then faded for or glided in. */
    void endRigChange(std::optional<RoutingChange>& routing);
    int rigChangeDepth = 0;
    bool rigChangeStartsAfresh = false;
    std::vector<float> valuesBeforeRigChange;

    PresetLoadedHandler onPresetLoadedHandler { engine, parameterWatch };
    // Raised by the audio thread when the latency sum changed, until the message thread has told
    // the host: the block asks the engine's worker, which posts the update to the message thread
    // (posting from the audio thread takes the message queue's lock and may allocate).
    std::atomic<bool> latencyChangePending { false };
    // Host samples since the graph's latency was last summed on the audio thread: the walk over
    // every node runs at most once per latencyCheckInterval samples, so a host that splits its
    // blocks into single samples does not pay it per sample.
    static constexpr int latencyCheckInterval = 256;
    int samplesSinceLatencyCheck = latencyCheckInterval;
    juce::AudioParameterFloat* standaloneBpmParameter = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KordoAudioProcessor)
};
