#pragma once

#include "engine/SignalGraph.h"
#include "processor/ConfigGuard.h"
#include "processor/EngineMeters.h"
#include "processor/ParameterSnapshot.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>

/** The audio engine inside the processor. This is its outer shape: the configuration lock,
    meters, transition request, control-room level and impulse-response entry points. Blocks
    pass through unchanged until the signal graph and the modules are wired in. */
class AmpEngine
{
public:
    AmpEngine();
    ~AmpEngine();

    /** Node registry, connections and the processing order the audio thread walks. */
    Kordo::Engine::SignalGraph graph;

    void prepare(double sampleRate, int blockSize);
    void process(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool isPlaying, double ppqPosition);

    /** Makes the snapshot the engine's current one, under the configuration lock. */
    void configure(const ParameterSnapshot& snapshot, float bpm);
    const ParameterSnapshot& getCurrentSnapshot() const noexcept { return currentSnapshot; }
    float getTempo() const noexcept { return tempo; }

    void createCoreNodes();
    void setControlRoomGainDb(double levelDb);

    void loadCustomCabAsync(const juce::String& path);
    void loadDualMicIR(int slot, const juce::String& path);
    void unloadDualMicIR(int slot);

    double getSampleRate() const noexcept { return sampleRate; }
    int getMaximumBlockSize() const noexcept { return maximumBlockSize; }
    float getControlRoomLevelDb() const noexcept { return controlRoomLevelDb; }

    juce::CriticalSection configLock;
    std::atomic<bool> transitionRequested { false };
    EngineMeters meters;

private:
    ParameterSnapshot currentSnapshot;
    float tempo = 120.0f;
    double sampleRate = 44100.0;
    int maximumBlockSize = 512;
    float controlRoomLevelDb = 0.0f;
    juce::String _lastCabFilePath, dualMicSlotPathA, dualMicSlotPathB;
};
