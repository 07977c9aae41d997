#pragma once

#include "dsp/effects/GraphicEq.h"
#include "engine/StereoBufferNode.h"

#include <atomic>

namespace Kordo::Engine
{
/** The node `post_eq`: two channels, each through its own GraphicEq (left, right), which the
    engine owns. Its meter shows each block's own peak, without the shared meter's release. */
class PostEQNode final : public StereoBufferNode
{
public:
    PostEQNode(GraphicEq* leftEq, GraphicEq* rightEq);

    void prepare(double sampleRate, int maximumBlockSize) override;
    void process(int numSamples, juce::MidiBuffer& midi, float bpm, double ppqPosition) override;
    juce::String getId() const override { return "post_eq"; }
    // Bypassed, the output is the input scrubbed: the graph may read through.
    bool passesInputOnUnchanged() const noexcept override { return bypassed.load(std::memory_order_relaxed); }
    void notePassedOn(float peak) noexcept override { meter.pushBlockPeak(peak); }
    const std::atomic<bool>* getPassOnSwitch() const noexcept override { return &bypassed; }
    NodePeakMeter* getPassOnMeter() noexcept override { return &meter; }

private:
    GraphicEq* left;
    GraphicEq* right;
};
} // namespace Kordo::Engine
