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
    // The gain reduction reads 1 from the switch-off on, so a block handed on has only the meter
    // to feed and the graph can do that itself.
    void setBypassed(bool shouldBeBypassed) override;
    bool passesInputOnUnchanged() const noexcept override { return bypassed.load(std::memory_order_relaxed); }
    void notePassedOn(float peak) noexcept override { meter.pushBlockPeak(peak); }
    const std::atomic<bool>* getPassOnSwitch() const noexcept override { return &bypassed; }
    NodePeakMeter* getPassOnMeter() noexcept override { return &meter; }

private:
    CompressorCore* core;
};
} // namespace Kordo::Engine
