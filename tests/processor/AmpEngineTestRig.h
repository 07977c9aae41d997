#pragma once

// An engine as the processor builds one, on the heap (it is tens of megabytes): fixed nodes, the
// default chain, prepared and configured. Plus a logger that keeps every line, for the tests of
// the engine's log sequences.

#include "engine/SignalNode.h"
#include "processor/AmpEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <utility>
#include <vector>

namespace ampengine_test
{
inline std::unique_ptr<AmpEngine> makeEngine(double sampleRate = 48000.0, int blockSize = 512,
                                             const ParameterSnapshot& snapshot = {}, float bpm = 120.0f)
{
    auto engine = std::make_unique<AmpEngine>();
    engine->createCoreNodes();
    engine->graph.connectDefaultChain();
    engine->graph.rebuildProcessingOrder();
    engine->prepare(sampleRate, blockSize);
    engine->configure(snapshot, bpm);
    return engine;
}

/** Only master_in -> master_out: the engine's own stages around a transparent graph. */
inline void routeStraightThrough(AmpEngine& engine)
{
    const ConfigGuard guard(engine.configLock);
    engine.graph.clearConnections();
    engine.graph.connect("master_in", 0, "master_out", 0);
    engine.graph.rebuildProcessingOrder();
}

/** Only master_in -> `node` -> master_out. */
inline void routeThroughNode(AmpEngine& engine, const char* node)
{
    const ConfigGuard guard(engine.configLock);
    engine.graph.clearConnections();
    engine.graph.connect("master_in", 0, node, 0);
    engine.graph.connect(node, 0, "master_out", 0);
    engine.graph.rebuildProcessingOrder();
}

/** Both outputs over at least `length` samples, in blocks of 512, after an impulse of 0.5 at the
    first left input sample. */
inline std::pair<std::vector<float>, std::vector<float>> impulseResponse(AmpEngine& engine, long length, float bpm)
{
    juce::MidiBuffer midi;
    std::vector<float> left, right;
    juce::AudioBuffer<float> block(2, 512);
    for (long start = 0; start < length; start += 512)
    {
        block.clear();
        if (start == 0)
            block.setSample(0, 0, 0.5f);
        engine.process(block, midi, true, 0.0, bpm);
        left.insert(left.end(), block.getReadPointer(0), block.getReadPointer(0) + 512);
        right.insert(right.end(), block.getReadPointer(1), block.getReadPointer(1) + 512);
    }
    return { std::move(left), std::move(right) };
}

/** A snapshot whose rig is transparent: unity gains, no pan, no limiter, no cabinet. */
inline ParameterSnapshot transparentSnapshot()
{
    ParameterSnapshot s;
    s.masterVol = 1.0f;
    s.masterLimiter = false;
    s.cabType = 0;
    s.gateEnabled = false;
    return s;
}

inline void fillSine(juce::AudioBuffer<float>& buffer, float frequency, double sampleRate, float amplitude,
                     int offset = 0)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(ch, i, amplitude * std::sin(juce::MathConstants<float>::twoPi * frequency
                                                         * static_cast<float>((offset + i) / sampleRate)));
}

inline bool allFinite(const juce::AudioBuffer<float>& buffer, int numSamples)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite(buffer.getSample(ch, i)))
                return false;
    return true;
}

/** Installs itself as the current logger for its lifetime and keeps every line. */
class CapturingLogger final : public juce::Logger
{
public:
    CapturingLogger() : previous(juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger(this); }
    ~CapturingLogger() override { juce::Logger::setCurrentLogger(previous); }

    void logMessage(const juce::String& message) override
    {
        const juce::ScopedLock lock(linesLock);
        lines.add(message);
    }

    juce::StringArray getLines() const
    {
        const juce::ScopedLock lock(linesLock);
        return lines;
    }

    void clear()
    {
        const juce::ScopedLock lock(linesLock);
        lines.clear();
    }

    int countContaining(const juce::String& text) const
    {
        int count = 0;
        for (const auto& line : getLines())
            count += line.contains(text) ? 1 : 0;
        return count;
    }

private:
    juce::Logger* previous;
    juce::CriticalSection linesLock;
    juce::StringArray lines;
};
} // namespace ampengine_test
