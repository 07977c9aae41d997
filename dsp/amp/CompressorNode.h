#pragma once

#include "dsp/amp/CompressorCore.h"
#include "engine/StereoBufferNode.h"

#include <atomic>

namespace Kordo::Engine
{
/** The graph node "comp": two channels through the engine's CompressorCore. Publishes the
    output peak meter and the measured gain reduction of the last block (output peak over input
    peak, 1.0 = none). */
class CompressorNode final : public StereoBufferNode
{
public:
    static constexpr const char* nodeId = "comp";

    /** The core is owned by the engine and outlives the node. */
    explicit CompressorNode(CompressorCore* core) noexcept;

    void reset() override {}
    void prepare(double sampleRate, int maximumBlockSize) override;
    void process(int numSamples, juce::MidiBuffer& midi, float bpm, double ppqPosition) override;
    juce::String getId() const override { return nodeId; }
    // Bypassed, the output is the input scrubbed and takes nothing off: the graph may read through.
    bool passesInputOnUnchanged() const noexcept override { return bypassed.load(std::memory_order_relaxed); }
    void notePassedOn(float peak) noexcept override
    {
        meter.pushBlockPeak(peak);
        gainReduction.store(1.0f, std::memory_order_relaxed);
    }

private:
    CompressorCore* core;
};
} // namespace Kordo::Engine
