#pragma once

#include "dsp/effects/GraphicEq.h"
#include "engine/SignalNode.h"

#include <atomic>

namespace Kordo::Engine
{
/** The node `post_eq`: two channels, each through its own GraphicEq (left, right), which the
    engine owns. */
class PostEQNode final : public SignalNode
{
public:
    PostEQNode(GraphicEq* leftEq, GraphicEq* rightEq);

    void prepare(double sampleRate, int maximumBlockSize) override;
    void process(int numSamples, juce::MidiBuffer& midi, float bpm, double ppqPosition) override;
    juce::AudioBuffer<float>* getOutputBuffer() override { return &outputBuffer; }
    int getNumInputs() const override { return 1; }
    juce::AudioBuffer<float>* getInputBuffer(int) override { return &inputBuffer; }
    void clearInputs() override { inputBuffer.clear(); }
    void applySettings(const juce::var&) override {}
    std::vector<NodePort> getPorts() const override;
    float getPeakLevel(int) const override { return peakLevel.load(std::memory_order_relaxed); }
    void setBypassed(bool shouldBeBypassed) override { bypassed.exchange(shouldBeBypassed); }
    bool isBypassed() const override { return bypassed.load(); }
    juce::String getId() const override { return "post_eq"; }

private:
    GraphicEq* left;
    GraphicEq* right;
    juce::AudioBuffer<float> outputBuffer;
    juce::AudioBuffer<float> inputBuffer;
    std::atomic<float> peakLevel { 0.0f };
    std::atomic<bool> bypassed { false };
};
} // namespace Kordo::Engine
