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
#include <new>
#include <utility>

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
    void releaseResources() override {}
    void reset() override;
    void setNonRealtime(bool isNonRealtime) noexcept override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    using juce::AudioProcessor::processBlock;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    /** The host's own bypass: the input delayed by the reported latency, as Master Bypass plays it. */
    using juce::AudioProcessor::processBlockBypassed;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    double getTailLengthSeconds() const override { return 0.0; }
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

    /** The message thread's part of a parameter change (values reach the blocks on their own):
        in real time, maps the lines of a delay or reverb switched on and makes the structural
        changes the newest values need. Offline the blocks do both themselves. */
    void pushParameters();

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
    /** A preset load's values wait for the fade's silent point: the rig fades out as it was and
        comes back as the preset has it. */
    struct PresetLoadedHandler final : Kordo::AI::PresetManager::Listener
    {
        PresetLoadedHandler(AmpEngine& e, varn::ParameterWatch& w) : engine(e), watch(w) {}
        void onPresetLoading() override
        {
            watch.beginHeldChange();
            loading = true;
        }
        void onPresetLoaded(juce::String, juce::String) override
        {
            if (std::exchange(loading, false))
                watch.endHeldChange();
            engine.transitionRequested.store(true);
        }
        AmpEngine& engine;
        varn::ParameterWatch& watch;
        bool loading = false;
    };

    /** The host block's start: false for one without channels or samples (nothing happens),
        else the output channels beyond the inputs are cleared. */
    bool takeHostBlock(juce::AudioBuffer<float>& buffer) const;
    /** Gives the host the graph's latency (message thread). */
    void reportGraphLatency();
    void applyControlRoomGainFromSettings();
    void restoreImpulseResponsePaths(const juce::ValueTree& tree, const juce::String& logPrefix);
    void replaceParameterState(const juce::ValueTree& newState);
    /** The parameter tree, the preset manager's and the assistant's parts of a KordoState chunk. */
    void restoreKordoState(const juce::ValueTree& tree);
    void clearUtilityNodes();

    /** Writes `signal_graph` in the form the graph plays (SignalGraph::routingAsPlayed) when it is
        not stored so, and returns true: the listener then plays the rewritten list. False when
        there was nothing to rewrite (or it is being rewritten already). */
    bool storeSignalGraphAsPlayed();
    /** Plays the stored `signal_graph`: the default chain when there is none, a list not in the
        played form after rewriting it. */
    void playStoredSignalGraph();
    bool rewritingSignalGraph = false;

    /** The audio thread only raises a flag when the latency sum changed; this timer turns it
        into the asynchronous update on the message thread, because posting that update from the
        audio thread takes the message queue's lock and may allocate. It also serves the
        structural work host automation asked for (pushParameters). */
    struct LatencyWatch final : juce::Timer
    {
        explicit LatencyWatch(KordoAudioProcessor& p) : owner(p) {}
        void timerCallback() override;
        KordoAudioProcessor& owner;
    };

    PresetLoadedHandler onPresetLoadedHandler { engine, parameterWatch };
    std::atomic<bool> latencyChangePending { false };
    // Host samples since the graph's latency was last summed on the audio thread: the walk over
    // every node runs at most once per latencyCheckInterval samples, so a host that splits its
    // blocks into single samples does not pay it per sample. The change reaches the host through
    // the message thread anyway, whose poll (every 25 ms) outlasts this interval at any common
    // rate, so noticing it a few milliseconds later changes nothing.
    static constexpr int latencyCheckInterval = 256;
    int samplesSinceLatencyCheck = latencyCheckInterval;
    LatencyWatch latencyWatch { *this };
    juce::AudioParameterFloat* standaloneBpmParameter = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KordoAudioProcessor)
};
