#pragma once

#include "engine/NodeMeter.h"
#include "engine/SignalNode.h"

#include <atomic>

namespace Kordo::Engine
{
/** A user-added splitter (routing page): one stereo buffer that is its input and its output, so
    its three output jacks all carry the sum of what is wired to its input. */
class MultNode final : public SignalNode
{
public:
    explicit MultNode(juce::String nodeId);

    void prepare(double sampleRate, int maximumBlockSize) override;
    void process(int numSamples, juce::MidiBuffer& midi, float bpm, double ppqPosition) override;
    juce::AudioBuffer<float>* getOutputBuffer() override { return &buffer; }
    int getNumInputs() const override { return 1; }
    juce::AudioBuffer<float>* getInputBuffer(int) override { return &buffer; }
    void clearInputs() override { buffer.clear(); }
    void applySettings(const juce::var&) override {}
    std::vector<NodePort> getPorts() const override;
    float getPeakLevel(int) const override { return meter.getPeakLevel(); }
    void setBypassed(bool shouldBeBypassed) override { bypassed.store(shouldBeBypassed); }
    bool isBypassed() const override { return bypassed.load(); }
    juce::String getId() const override { return id; }

private:
    juce::String id;
    juce::AudioBuffer<float> buffer;
    std::atomic<bool> bypassed { false };
    NodePeakMeter meter;
};
} // namespace Kordo::Engine
