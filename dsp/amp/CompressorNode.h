#pragma once

#include "dsp/amp/CompressorCore.h"
#include "engine/NodeMeter.h"
#include "engine/SignalNode.h"

#include <atomic>

namespace Kordo::Engine
{
/** The graph node "comp": two channels through the engine's CompressorCore. Publishes the
    output peak meter and the measured gain reduction of the last block (output peak over input
    peak, 1.0 = none). */
class CompressorNode final : public SignalNode
{
public:
    static constexpr const char* nodeId = "comp";

    /** The core is owned by the engine and outlives the node. */
    explicit CompressorNode(CompressorCore* core) noexcept;

    void reset() override {}
    void prepare(double sampleRate, int maximumBlockSize) override;
    void process(int numSamples, juce::MidiBuffer& midi, float bpm, double ppqPosition) override;
    juce::AudioBuffer<float>* getOutputBuffer() override { return &outputBuffer; }
    int getNumInputs() const override { return 1; }
    juce::AudioBuffer<float>* getInputBuffer(int) override { return &inputBuffer; }
    void clearInputs() override { inputBuffer.clear(); }
    void applySettings(const juce::var&) override {}
    int getLatencySamples() const override { return 0; }
    std::vector<NodePort> getPorts() const override;
    float getPeakLevel(int) const override { return meter.getPeakLevel(); }
    float getGainReduction() const override { return gainReduction.load(std::memory_order_relaxed); }
    void setBypassed(bool shouldBeBypassed) override { bypassed.store(shouldBeBypassed); }
    bool isBypassed() const override { return bypassed.load(); }
    juce::String getId() const override { return nodeId; }

private:
    CompressorCore* core;
    juce::AudioBuffer<float> outputBuffer;
    juce::AudioBuffer<float> inputBuffer;
    NodePeakMeter meter;
    std::atomic<float> gainReduction { 1.0f };
    std::atomic<bool> bypassed { false };
};
} // namespace Kordo::Engine
