#pragma once

#include "dsp/amp/MuteTamer.h"
#include "engine/NodeMeter.h"
#include "engine/SignalNode.h"

#include <atomic>

namespace Kordo::Engine
{
/** The graph node "tamer": the palm-mute tamer, one MuteTamer per channel. The tamers are owned
    and prepared by the engine; the node only sizes its buffers. */
class TamerNode final : public SignalNode
{
public:
    static constexpr const char* nodeId = "tamer";

    TamerNode(MuteTamer* leftTamer, MuteTamer* rightTamer) noexcept;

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
    float getGainReduction() const override { return 1.0f; }
    void setBypassed(bool shouldBeBypassed) override { bypassed.store(shouldBeBypassed); }
    bool isBypassed() const override { return bypassed.load(); }
    juce::String getId() const override { return nodeId; }

private:
    MuteTamer* left;
    MuteTamer* right;
    juce::AudioBuffer<float> outputBuffer;
    juce::AudioBuffer<float> inputBuffer;
    NodePeakMeter meter;
    std::atomic<bool> bypassed { false };
};
} // namespace Kordo::Engine
