#pragma once

#include "dsp/amp/MuteTamer.h"
#include "engine/StereoBufferNode.h"

#include <atomic>

namespace Kordo::Engine
{
/** The graph node "tamer": the palm-mute tamer, one MuteTamer per channel. The tamers are owned
    and prepared by the engine; the node only sizes its buffers. */
class TamerNode final : public StereoBufferNode
{
public:
    static constexpr const char* nodeId = "tamer";

    TamerNode(MuteTamer* leftTamer, MuteTamer* rightTamer) noexcept;

    void reset() override {}
    void prepare(double sampleRate, int maximumBlockSize) override;
    void process(int numSamples, juce::MidiBuffer& midi, float bpm, double ppqPosition) override;
    juce::String getId() const override { return nodeId; }
    // Bypassed, the output is the input scrubbed: the graph may read through.
    bool passesInputOnUnchanged() const noexcept override { return bypassed.load(std::memory_order_relaxed); }
    void notePassedOn(float peak) noexcept override { meter.pushBlockPeak(peak); }
    const std::atomic<bool>* getPassOnSwitch() const noexcept override { return &bypassed; }
    NodePeakMeter* getPassOnMeter() noexcept override { return &meter; }

private:
    MuteTamer* left;
    MuteTamer* right;
};
} // namespace Kordo::Engine
