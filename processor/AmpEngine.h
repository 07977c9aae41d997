#pragma once

#include "dsp/amp/BoostPedal.h"
#include "dsp/amp/CompressorCore.h"
#include "dsp/amp/FuzzPedal.h"
#include "dsp/amp/MuteTamer.h"
#include "dsp/amp/NoiseGate.h"
#include "dsp/amp/OutputLimiter.h"
#include "dsp/amp/OverdrivePedal.h"
#include "dsp/amp/ParametricPreamp.h"
#include "dsp/amp/PowerAmpSimulator.h"
#include "dsp/amp/ResonanceTamer.h"
#include "dsp/amp/SourceProfiler.h"
#include "dsp/amp/WahPedal.h"
#include "dsp/effects/ClampedChorusPhaser.h"
#include "dsp/effects/FlangerPedal.h"
#include "dsp/effects/GraphicEq.h"
#include "dsp/effects/MicroPitchDoubler.h"
#include "dsp/effects/PitchShifterPedal.h"
#include "dsp/effects/SideAirFilter.h"
#include "dsp/effects/StereoDelay.h"
#include "dsp/effects/StereoReverb.h"
#include "dsp/effects/StereoWidener.h"
#include "dsp/effects/SubOctavePedal.h"
#include "dsp/effects/TremoloPedal.h"
#include "dsp/effects/TurboSynth.h"
#include "dsp/effects/VocalFormantFilter.h"
#include "engine/BypassDelayLine.h"
#include "engine/MultiModeSvf.h"
#include "engine/SignalGraph.h"
#include "engine/ZeroedStorage.h"
#include "processor/ConfigGuard.h"
#include "processor/EngineMeters.h"
#include "processor/LoopRecorder.h"
#include "processor/ModulationMatrix.h"
#include "core/ParameterSnapshot.h"
#include "processor/EngineModule.h"
#include "processor/ParameterSource.h"
#include "processor/EngineWorker.h"
#include "processor/TunerAnalyzer.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace Kordo::Engine
{
class PassThroughNode;
class CabinetNode;
class DualCabinetNode;
class CompressorNode;
class DynamicEqNode;
} // namespace Kordo::Engine

/** The audio engine inside the processor. It owns every DSP module by value (about 57 MB, so it
    lives inside the heap-allocated processor, never on a stack), the signal graph that runs them,
    the tuner, the looper and the modulation matrix.

    Threads: parameter values reach the audio thread without a lock: each block takes the values
    set since the last one from its parameter source (the processor's watch over its parameters),
    and the per-block pass applies them. What a value may need beyond that (memory mapped, nodes
    made, a response loaded, the host told of a new latency) is done in real time by the engine's
    own worker thread, which the source wakes when such a value is set; no other thread is on that
    path. Offline, a block does that work itself (see setNonRealtime). configure, createCoreNodes,
    prepare and the impulse-response loads are structural and run under configLock. process runs
    on the audio thread and only tries that lock, so a busy lock costs a silent block and never a
    wait; a structural change made while blocks play first has them fade out to silence and hold
    there (configLock.silence), so that silence is faded into and out of, and the rig starts afresh
    from it. */
class AmpEngine
{
public:
    /** First member: the processor rebuilds routing through it and sums its latency. */
    Kordo::Engine::SignalGraph graph;

    AmpEngine();
    ~AmpEngine();

    /** Zero-filled storage (see ZeroedStorage): the lines inside start silent without a write. */
    static void* operator new(std::size_t size) { return Kordo::Engine::ZeroedStorage::allocate(size, alignof(std::max_align_t)); }
    static void* operator new(std::size_t size, std::align_val_t alignment)
    {
        return Kordo::Engine::ZeroedStorage::allocate(size, static_cast<std::size_t>(alignment));
    }
    static void operator delete(void* storage) noexcept { Kordo::Engine::ZeroedStorage::release(storage); }
    static void operator delete(void* storage, std::align_val_t) noexcept { Kordo::Engine::ZeroedStorage::release(storage); }

    /** Audio stopped: sizes and clears every buffer for the rate and the largest block. */
    void prepare(double sampleRate, int blockSize);

    /** Audio stopped: the one start of the engine, for the host's first preparation, every later
        one and its reset alike. Prepares for the rate and the largest block, applies the snapshot
        and leaves every module, node and ramp at rest on its settings, so a render depends only
        on the settings and the input from here on, never on what played before. */
    void start(double sampleRate, int blockSize, const ParameterSnapshot& snapshot, float bpm);

    /** Audio stopped (the host's preparation): start with the parameter source's newest values,
        every one of them, also those set from another thread while this runs (their work, when
        they ask for any, is left to the worker, which the caller holds paused). */
    void startWithNewestValues(double sampleRate, int blockSize, float bpm);

    /** Audio stopped (the host's reset): start again at the present rate and block size with the
        newest values (all of the parameter source's, when there is one). */
    void resetToPrepared();

    /** Audio stopped, before any value is set: the blocks take the values set since their last
        block from `source` (not owned; null for none), and the worker is woken by it. */
    void setParameterSource(ParameterSource* source) noexcept
    {
        parameterSource = source;
        if (source != nullptr)
            source->setWorker(worker.get());
    }

    /** One host block, in place. hostBpm > 0 is the tempo the host reported for this block; it
        moves every tempo-synced value at once. 0 keeps the tempo of the last configuration. */
    void process(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool isPlaying, double ppqPosition,
                 float hostBpm = 0.0f);

    /** Message thread: makes the snapshot current and applies all of it, under the lock. */
    void configure(const ParameterSnapshot& snapshot, float bpm);

    /** Any thread but the audio thread, holding the worker's lock (the worker, serveWorkNow):
        makes the structural changes the newest values need (oversampling factor, factory cabinet,
        dual-microphone responses) under the lock, the blocks faded out meanwhile; nothing when the
        structure already matches them, or while a rig change is still setting its values. The
        values themselves reach the blocks on their own. */
    void applyStructure();

    /** Any thread but the audio thread (and an offline block): every line that the delays and
        reverbs the snapshot switches on will write, and the buffers of the pitch followers it
        switches on, are mapped, writable, when this returns, on every system (see
        ZeroedStorage::mapNow); their first blocks then take no page fault. Each group of a
        module's memory is mapped once (memory that preparing renews, once per preparation), so
        a call that maps nothing new costs a few comparisons; a call waits while another one maps
        or prepare sizes that memory. A module whose memory is not mapped yet stays bypassed: no
        block maps memory in real time. */
    void mapLinesInUse(const ParameterSnapshot& s) noexcept;

    /** Any thread but the audio thread and the worker's: does the worker's work now, on this
        thread, for the newest values (a state restore or a preset load, whose values must be
        ready at the fade's silent point). Offline the blocks make the structural changes. */
    void serveWorkNow();

    /** Any thread but the audio thread and the worker's: waits until the worker has served every
        value set and every request made before this call; false when `timeoutMs` passed first. */
    bool waitForWorker(int timeoutMs = 60000) { return worker != nullptr && worker->waitUntilServed(timeoutMs); }

    /** Before the worker first runs: what the worker calls when the host must be told of a new
        latency (the processor posts that to its message thread). */
    void setHostReport(std::function<void()> report) { hostReport = std::move(report); }

    /** Audio thread: the latency the host was told is out of date; the worker passes it on.
        Never waits, allocates or locks. */
    void requestHostReport() noexcept
    {
        reportDue.store(true, std::memory_order_release);
        worker->wake();
    }

    /** Any thread: how long the rig these values set rings after its input stops, to -90 dB,
        at the given tempo (seconds): the delays and reverbs that play (switched on, their memory
        mapped), the cabinet's and the acoustic body's responses and the amplifier's residue; 0
        when nothing rings, infinite for a ring that surely outlasts 30 s (a loop that does not
        die away), finite for one that ends before. Allocates nothing and takes no lock. */
    double estimateTailSeconds(const ParameterSnapshot& s, float bpm) const noexcept;

    /** Any thread but the audio thread and the worker's, holding no configuration lock: waits
        for the worker's pass under way and keeps the next one from starting while the returned
        lock is held. A preparation holds it throughout: a pass that read the values before the
        preparation took them (and whose further work the preparation then took as done) would
        otherwise apply its older structure after it. */
    [[nodiscard]] std::unique_lock<std::mutex> pauseWorker() { return std::unique_lock<std::mutex>(workLock); }

    /** How often the worker was woken so far: while nothing changes, it sleeps. */
    std::uint64_t getWorkerWakeCount() const noexcept { return worker->getWakeCount(); }

    /** Stops the worker (the owner's destruction begins with it). */
    void stopWorker()
    {
        if (worker != nullptr)
            worker->stop();
    }

    /** Fields whose change needs a structural change (applyStructure), and those whose change
        may need memory mapped (mapLinesInUse). */
    static const std::vector<varn::SnapshotField>& getStructuralFields();
    static const std::vector<varn::SnapshotField>& getLineFields();
    const ParameterSnapshot& getCurrentSnapshot() const noexcept { return currentSnapshot; }
    float getTempo() const noexcept { return tempo; }

    /** Message thread: builds the 33 fixed nodes. */
    void createCoreNodes();

    /** Any thread: the host renders offline (faster or slower than real time). Blocks then wait
        for what a real-time block leaves to run at its own pace (a change holding the
        configuration lock), so a render comes out the same whenever that happens to finish. */
    void setNonRealtime(bool isNonRealtime) noexcept;
    bool isRenderingOffline() const noexcept { return renderingOffline.load(std::memory_order_relaxed); }

    /** Any thread: the latency the host was told; a bypassed block delays its input by it. */
    void setReportedLatency(int samples) noexcept { reportedLatency.store(samples, std::memory_order_relaxed); }

    /** Audio thread, the host's own bypass: the input delayed by the reported latency, as a block
        with masterBypass on plays it. */
    void processBypassed(juce::AudioBuffer<float>& buffer);

    /** Message thread; takes effect on the next block (standalone only, else unity). */
    void setControlRoomGainDb(double levelDb);

    void loadCustomCabAsync(const juce::String& path);
    void loadDualMicIR(int slot, const juce::String& path);
    void unloadDualMicIR(int slot);

    double getSampleRate() const noexcept { return sampleRate; }
    int getMaximumBlockSize() const noexcept { return maximumBlockSize; }
    float getControlRoomLevelDb() const noexcept { return controlRoomLevelDb; }
    /** The linear gain the control-room ramp is heading for. */
    float getControlRoomTarget() const noexcept { return controlRoomTarget.load(std::memory_order_relaxed); }
    int getOversamplingFactor() const noexcept { return oversamplingFactor; }

    /** The module table: one entry per module and per engine stage (AmpEngineModules.cpp). */
    static const std::vector<EngineModule>& getModules();
    /** Snapshot fields that the engine reads outside every module group, or that no module reads. */
    static const std::vector<varn::SnapshotField>& getEngineLevelFields();
    /** The entry whose group holds a modulation destination's field; null for none. */
    static const EngineModule* findModuleForDestination(int destinationIndex);

    /** The fixed nodes by ID (not owning). Message thread, or audio stopped. */
    const std::map<juce::String, Kordo::Engine::SignalNode*>& getFixedNodes() const noexcept { return fixedNodes; }

    // Read-only views for the interface and for checks.
    const TunerAnalyzer& getTuner() const noexcept { return tuner; }
    LoopRecorder& getLooper() noexcept { return looper; }
    const ModulationMatrix& getModulationMatrix() const noexcept { return modulationMatrix; }
    const Kordo::DSP::StereoDelay& getDelay(int index) const noexcept { return index == 0 ? delay : delay2; }
    const Kordo::DSP::StereoReverb& getReverb(int index) const noexcept { return index == 0 ? reverb : reverb2; }
    const Kordo::DSP::TremoloPedal& getTremolo() const noexcept { return tremolo; }
    const Kordo::DSP::FlangerPedal& getFlanger() const noexcept { return flanger; }
    const Kordo::DSP::ClampedChorus& getChorus() const noexcept { return chorus; }
    const Kordo::DSP::ClampedPhaser& getPhaser() const noexcept { return phaser; }
    const Kordo::DSP::ParametricPreamp& getPreamp() const noexcept { return preamp; }
    const Kordo::DSP::PowerAmpSimulator& getPowerAmp() const noexcept { return powerAmp; }
    const MuteTamer& getTamer(int channel) const noexcept { return channel == 0 ? tamerLeft : tamerRight; }
    Kordo::DSP::SourceProfiler& getProfiler() noexcept { return profiler; }
    const juce::String& getLastCabFilePath() const noexcept { return _lastCabFilePath; }
    const juce::String& getDualMicSlotPath(int slot) const noexcept { return slot == 0 ? dualMicSlotPathA : dualMicSlotPathB; }

    /** The engine's gain ramps; the pass-through nodes apply the first three. */
    struct Ramps
    {
        juce::SmoothedValue<float> masterInLevel { 0.0f };
        juce::SmoothedValue<float> rigTrimLevel { 0.0f };
        juce::SmoothedValue<float> inputGainRamp { 0.0f };
        juce::SmoothedValue<float> masterOutLevel { 0.0f };
        juce::SmoothedValue<float> panGainLeft { 0.0f };
        juce::SmoothedValue<float> panGainRight { 0.0f };
        juce::SmoothedValue<float> controlRoomRamp { 0.0f };
    };
    const Ramps& getRamps() const noexcept { return ramps; }

    /** How many field groups the per-block application has applied since prepare. A block in
        which nothing changed adds none: that is what keeps the per-block application cheap. */
    int getSnapshotGroupsApplied() const noexcept { return snapshotGroupsApplied; }

    /** Structural changes made under the lock off the blocks (applyStructure). */
    int getStructuralChangeCount() const noexcept { return structuralChanges.load(std::memory_order_relaxed); }
    /** Blocks that took values from the parameter source, and structural changes blocks made
        themselves (offline). */
    int getParameterTakeCount() const noexcept { return parameterTakes.load(std::memory_order_relaxed); }
    int getBlockStructuralChangeCount() const noexcept { return blockStructuralChanges.load(std::memory_order_relaxed); }

    ConfigLock configLock;
    std::atomic<bool> transitionRequested { false };
    EngineMeters meters;

    static constexpr int workBufferSize = 8192;
    /** +6 dBFS: no output sample ever goes beyond it (finishOutput). */
    static constexpr float outputCeiling = 1.99526231f;

private:
    /** mapLinesInUse's work; lineMappingLock held. */
    void mapMemoryInUse(const ParameterSnapshot& s) noexcept;
    // Held while memory is mapped for the blocks, and by prepare while it sizes that memory.
    // Lock order: a caller holding configLock may take it (prepare, an offline block), never the
    // other way round.
    std::mutex lineMappingLock;
    // Per entry of the module table: the groups of its memory mapped so far (EngineModule::
    // writesMappedMemory). Written under lineMappingLock once a group is mapped; the node settings
    // read it.
    static constexpr std::size_t maxModules = 64;
    std::array<std::atomic<unsigned>, maxModules> memoryReady {};
    void remapMemoryRenewedByPreparation() noexcept; // configLock and lineMappingLock held
    /** The table entries that write mapped memory. */
    static const std::vector<std::size_t>& getMemoryModules();
    /** Whether the snapshot switches on memory of table entry `module` not mapped yet. */
    bool memoryAwaited(std::size_t module, const ParameterSnapshot& s) const noexcept;
    /** One bit per table entry whose memory the snapshot needs and is not mapped yet. */
    std::uint64_t memoryAwaitedMask(const ParameterSnapshot& s) const noexcept;

    /** The worker's pass: the work the parameter source marked, the report the blocks asked for. */
    void serveWork();

    // The rings of the tail estimate (AmpEngineTail.cpp).
    double delayTail(int index, const ParameterSnapshot& s, float bpm) const noexcept;
    double reverbTail(int index, const ParameterSnapshot& s, float bpm) const noexcept;
    double cabinetTail(int node, const ParameterSnapshot& s) const noexcept;
    double profilerTail(const ParameterSnapshot& s) const noexcept;
    double responseTail(int length) const noexcept;
    std::atomic<double> tailRate { 44100.0 }; // the prepared rate, for any thread's estimate

    // The frame of the last block that wrote its stack reserve (touchStackReserve); audio thread.
    std::uintptr_t stackTouchedAt = 0;

    //==============================================================================================
    // Block processing (AmpEngine.cpp)
    void processChunk(juce::AudioBuffer<float>& buffer, int startSample, int numSamples, juce::MidiBuffer& midi,
                      bool isPlaying, double ppqPosition);
    void processPiece(juce::AudioBuffer<float>& buffer, int numSamples, juce::MidiBuffer& midi, bool isPlaying,
                      double ppqPosition);
    /** Fading out: the samples up to and including the one where the fade reaches silence. */
    int samplesToFadeSilence() const noexcept;
    // processPiece's steps; a Fixed length above 0 stands for count (a 1-sample host block).
    template <int Fixed>
    void processChunkOf(juce::AudioBuffer<float>& buffer, int count, juce::MidiBuffer& midi, bool isPlaying,
                        double ppqPosition);
    template <int Fixed>
    void runGraph(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, float bpm, double ppqPosition);
    void runTransitionFade(juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    /** The fade has reached silence: held there while a structural change asks for silence, else
        the rig change of a transition takes effect and the fade turns back in. */
    void reachSilentPoint() noexcept;
    /** A block start: the fade's state after the last block was cut to silence by a busy lock. */
    void continueAfterCut() noexcept;
    /** A block start in the held silence: false while a change still holds it; else the silence
        ends (its rig change taking effect) and the block fades in. */
    bool leaveHeldSilence() noexcept;
    /** Leaving a silence: every node but the delays and reverbs, whose echoes ring on, starts
        afresh. */
    void restartNodes() noexcept;
    /** A transition's silent point: the rig that takes over starts afresh, with nothing of the
        one before left to hear (resetAllDsp, restartNodes, every node buffer cleared). */
    void startAfresh() noexcept;
    /** A chunk start: a node switch waiting (or one the replaced snapshot makes) starts the dip
        it lands in, or lands at once when the blocks are at a silent point. */
    void startNodeSwitches() noexcept;
    /** At a silent point: the switched nodes' flags move. */
    void landNodeSwitches() noexcept;
    bool linesBeingCleared() const noexcept
    {
        return delay.isClearing() || delay2.isClearing() || reverb.isClearing() || reverb2.isClearing();
    }
    /** A block start: a change that asks for silence starts the fade-out. */
    void startFadeOutForSilence() noexcept;
    /** A block start, after the try of the lock: false when it was busy (the block is silenced,
        and marked as cut unless the blocks are held silent); else the fade goes on after a cut. */
    bool blockMayRun(bool locked, juce::AudioBuffer<float>& buffer) noexcept;
    /** A block start, the lock held: true while a change holds the silence (the block silent);
        else the fade-out starts when a change asks for silence. */
    bool staysHeldSilent(juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    /** The host's or Master Bypass's dry signal, faded as the rig is while a change asks for
        silence (lock held). */
    void playBypassed(juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    void resetAllDsp() noexcept;
    void takeParameterChanges() noexcept;
    void takeHeldParameterValues() noexcept;
    void noteValuesTaken(const ParameterSource::Taken& taken) noexcept;
    /** An offline block: the structural changes and the lines its values need, made now. */
    void makeStructureMatchInBlock() noexcept;
    /** Under the lock or inside a block: the oversampling factor, the factory cabinet and the
        dual-microphone responses made to match the snapshot. */
    void makeStructureMatch(const ParameterSnapshot& s);
    /** Audio stopped: every module's, node's and ramp's motion ended on its target. */
    void settleAtTargets();
    void noteDelaysAndReverbsThatRun() noexcept;
    void continueSpreadClears(int numSamples) noexcept;
    /** The end of a block: a block holding a NaN or infinity becomes silence, every sample is held
        within the output ceiling, and the output meters take the result. */
    template <int Fixed>
    void finishOutput(juce::AudioBuffer<float>& buffer, int count) noexcept;
    template <int Fixed>
    bool sameInputAndFilterState(const float* left, const float* right, int count) const noexcept;

    //==============================================================================================
    // Node creation (AmpEngineNodes.cpp)
    template <typename X>
    std::unique_ptr<Kordo::Engine::SignalNode> makeModuleNode(const char* id, X* module, int channels, int factor);
    void registerFixedNode(const juce::String& id, Kordo::Engine::SignalNode* node);
    void replaceOversampledNodes();

    //==============================================================================================
    // Configuration (AmpEngineConfigure.cpp)
    /** The nodes' flags and the dual cabinet's slots from the snapshot. `switchesLand`: the
        blocks are at a silent point (or held, or stopped), so a switched node's flag may move;
        otherwise such a flag waits (nodeSwitchWaiting) for the dip the next block starts. */
    void applyNodeSettings(const ParameterSnapshot& s, bool switchesLand) noexcept;
    /** Whether table entry `module` is held off by its switch, the engine (lines being cleared)
        or memory not mapped yet, leaving out its level: what moves only at a silent point. */
    bool isHeldOff(std::size_t module, const ParameterSnapshot& s) const noexcept;
    /** Whether the snapshot moves table entry `module`'s flag (it has a node) because its hold
        moves; `heldOff` is set to the hold. */
    bool movesWithHold(std::size_t module, const ParameterSnapshot& s, bool& heldOff) const noexcept;
    /** Table entry `module`'s node starts afresh, coming back from a hold. */
    void restartNode(std::size_t module) noexcept;
    /** Whether the snapshot moves some node's flag that way: a switch to land at a silent point. */
    bool nodeSwitchPending(const ParameterSnapshot& s) const noexcept;
    bool needsStructuralChange(const ParameterSnapshot& s) const;
    /** needsStructuralChange without the lock, from what the last structural change published:
        false means nothing is to be done (as far as the changes made so far go). */
    bool mayNeedStructuralChange(const ParameterSnapshot& s) const noexcept;
    /** Under the lock, after the structure changed: what mayNeedStructuralChange reads. */
    void publishStructureInForce() noexcept;
    static int supportedOversamplingFactor(int requested) noexcept;
    bool dualMicSlotsNeedFactoryResponse(const ParameterSnapshot& s) const;
    void lazyLoadDualMicSlots(const ParameterSnapshot& s);
    void applyCabinetChoice(const ParameterSnapshot& s);
    void loadFactoryCabinet(int cabType);

    //==============================================================================================
    // Snapshot application (AmpEngineSnapshot.cpp); the appliers themselves are the module
    // table's (AmpEngineModules.cpp).
    void applyParameterSnapshot();
    void applyDelay(int index, const ParameterSnapshot& s) noexcept;
    void applyReverb(int index, const ParameterSnapshot& s) noexcept;
    void applyDualMicSettings(const ParameterSnapshot& s) noexcept;
    void prepareDelay(int index, double sampleRate);
    void prepareReverb(int index, double sampleRate);
    void beginDelayClear(int index) noexcept;
    void beginReverbClear(int index) noexcept;

    //==============================================================================================
    // Node handles (filled by createCoreNodes)
    std::vector<std::unique_ptr<Kordo::Engine::SignalNode>> moduleNodes;
    Kordo::Engine::CompressorNode* compNode = nullptr;
    Kordo::Engine::CabinetNode* _cabNode = nullptr;
    Kordo::Engine::DualCabinetNode* _dualCabNode = nullptr;
    Kordo::Engine::DynamicEqNode* dynEqNode = nullptr;
    std::unique_ptr<Kordo::Engine::PassThroughNode> masterInNode, rigTrimNode, masterOutNode;
    std::map<juce::String, Kordo::Engine::SignalNode*> fixedNodes;

    // The node of each module table entry (null for the engine's own stages), and the few the
    // engine reads itself; held from creation so the audio thread never looks a node up by name.
    std::vector<Kordo::Engine::SignalNode*> tableNodes;
    Kordo::Engine::SignalNode* limiterNode = nullptr;
    // The limiter node's own buffers (members of the node: they live as long as it does), taken
    // with it so each block's gain-reduction meter reads them without two virtual calls.
    const juce::AudioBuffer<float>* limiterInput = nullptr;
    const juce::AudioBuffer<float>* limiterOutput = nullptr;
    std::array<Kordo::Engine::SignalNode*, 2> delayNodes {}, reverbNodes {};

    double sampleRate = 44100.0;
    int maximumBlockSize = 512;
    int oversamplingFactor = 4;
    float tempo = 120.0f;

    TunerAnalyzer tuner;

    // DSP modules, by value
    Kordo::DSP::NoiseGate gate;
    Kordo::DSP::PitchShifterPedal pitchShifter;
    CompressorCore compressor;
    Kordo::DSP::BoostPedal boost;
    Kordo::DSP::FuzzPedal fuzz;
    Kordo::DSP::SourceProfiler profiler;
    Kordo::DSP::OverdrivePedal overdrive;
    LoopRecorder looper;
    MuteTamer tamerLeft, tamerRight;
    Kordo::DSP::WahPedal wah;
    Kordo::DSP::TremoloPedal tremolo;
    Kordo::DSP::ParametricPreamp preamp;
    Kordo::DSP::PowerAmpSimulator powerAmp;
    Kordo::DSP::ClampedChorus chorus;
    Kordo::DSP::ClampedPhaser phaser;
    Kordo::DSP::FlangerPedal flanger;
    Kordo::DSP::OutputLimiter::Processor limiter;
    Kordo::DSP::StereoDelay delay;
    Kordo::DSP::StereoReverb reverb;
    Kordo::DSP::StereoDelay delay2;
    Kordo::DSP::StereoReverb reverb2;
    GraphicEq postEqLeft, postEqRight;
    SideAirFilter sideAir;
    Kordo::DSP::StereoWidener widener;
    Kordo::DSP::TurboSynth synth;
    Kordo::DSP::ResonanceTamer resonanceTamer;
    Kordo::DSP::SubOctavePedal subOctave;
    Kordo::DSP::VocalFormantFilter vocalFormant;
    Kordo::DSP::MicroPitchDoubler microPitch;

    ParameterSnapshot currentSnapshot;
    std::array<float, workBufferSize> workBuffer {};

    Ramps ramps;
    std::atomic<float> controlRoomTarget { 1.0f }; // handed from the message thread to the next block
    float controlRoomLevelDb = 0.0f;

    int lastCabType = -1;
    // What publishStructureInForce wrote, for the worker's look without the lock.
    std::atomic<int> factorInForce { 4 }, cabTypeInForce { -1 };
    std::array<std::atomic<bool>, 2> slotPathEmpty { true, true };
    bool factoryCabinetAwaitingRate = false; // chosen before the cabinet nodes knew a rate
    juce::String _lastCabFilePath, dualMicSlotPathA, dualMicSlotPathB;

    ModulationMatrix modulationMatrix;
    ParameterSnapshot lastAppliedSnapshot;
    ParameterSnapshot modulationBackup;   // the unmodulated snapshot during a block
    float lastAppliedTempo = 120.0f;
    int snapshotGroupsApplied = 0;
    bool applyEveryGroup = true; // after prepare: modules were reset, every group is applied once
    // False only while the current snapshot has not been written since a pass over the groups
    // found none to apply: the next pass would find none either, so it is left out (the every-
    // block steps still run). A NaN field keeps its group applying, and so this true.
    bool groupsMayDiffer = true;
    std::uint64_t silencedAtNodeSettings = 0; // which delays and reverbs were being cleared, and which modules awaited their memory, at the last node settings
    // Whether a slot of the current snapshot joins a source to a destination: the slots are no
    // destination themselves, so this moves only when the snapshot is replaced.
    bool modulationSlotsJoin = false;
    void noteSnapshotReplaced() noexcept;
    void stepModulationSources(int numSamples, bool isPlaying, float rms, double ppqPosition) noexcept;
    // Samples of small host blocks whose source step is still to come, and their sum of squares
    // (each block's mean square times its length): see stepModulationSources.
    int sourceSamplesPending = 0;
    double sourceSquaresPending = 0.0;

    // Settings reach the modules at least every controlInterval samples: every block of that
    // size or more, and for smaller host blocks (single samples at automation points) once the
    // blocks since the last application add up to it, or at once when new values arrive. Applying
    // every group on every single-sample block cost more than the whole rig's audio.
    static constexpr int controlInterval = 32;
    int samplesSinceSettingsApplied = 0;
    bool settingsDue = true;

    ParameterSource* parameterSource = nullptr;
    std::atomic<int> parameterTakes { 0 }, blockStructuralChanges { 0 };
    Kordo::Engine::BypassDelayLine bypassLine;
    std::atomic<int> reportedLatency { 0 };
    std::atomic<int> structuralChanges { 0 };

    // Set up alike and only together (prepare): the mono input's path copies one's states to the other.
    std::array<MultiModeSvf, 2> inputFilters {};

    // A reset clears only the delays and reverb spaces that ran since their last clear, spread
    // over the following blocks; a module being cleared stays bypassed, its wet path silent.
    std::array<bool, 2> delayRanSinceClear {};
    std::array<unsigned, 2> reverbSpacesRanSinceClear {};
    // Line samples zeroed per audio sample while a spread clear runs: every line of the heavy
    // rig (about three million samples) is clean some 15 ms after the silent point.
    static constexpr int clearSamplesPerSample = 4096;
    int clearBudget = 0;

    /** Where the transition fade stands. A request in any state starts the fade-out from the
        present level; the silent point leads to the fade-in, or holds there while a structural
        change asks for silence. */
    enum class FadeMode
    {
        idle,       // the rig plays at full level
        fadingOut,  // towards the silent point
        fadingIn,   // from the silent point back to full level
        heldSilent  // at the silent point until the structural change that asked for it ends
    };
    FadeMode fadeMode = FadeMode::idle;
    float fadeLevel = 1.0f;
    float fadeStep = 0.003f;
    bool transitionAtSilence = false; // the fade-out under way is a transition's (a rig change at its silent point)
    // Per table entry, whether its node's flag stands held off (by its switch, the engine or
    // memory awaited): what applyNodeSettings last moved it to. A flag whose hold moves waits for
    // a silent point (nodeSwitchWaiting); the snapshot being replaced makes the next chunk look
    // whether one does (switchesMayMove). Audio thread, or the lock held.
    std::uint64_t heldOffInForce = 0;
    bool switchesMayMove = true;
    bool nodeSwitchWaiting = false;
    bool switchAwaitsMemory = false; // a node held off only until the worker maps its memory
    // A block found the lock busy and was cut to silence without a fade (the audio thread's own
    // flag, atomic only because prepare clears it while a stray block may try the lock).
    std::atomic<bool> blockCut { false };

    bool prepared = false;

    std::atomic<bool> renderingOffline { false };
    bool waitingForLoads = false; // this block's reading of renderingOffline

    // The worker's side (AmpEngineWorker.cpp).
    std::mutex workLock;               // one pass at a time: the worker's or serveWorkNow's
    ParameterSnapshot newestValues;    // under workLock
    std::atomic<bool> reportDue { false }, structureCheckDue { false };
    std::function<void()> hostReport;
    // Last: it is stopped and joined before anything its passes use goes.
    std::unique_ptr<varn::EngineWorker> worker;

    JUCE_DECLARE_NON_COPYABLE(AmpEngine)
};
