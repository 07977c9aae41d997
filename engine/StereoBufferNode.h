#pragma once

#include "engine/InputClearing.h"
#include "engine/NodeMeter.h"
#include "engine/SignalNode.h"

#include <atomic>

namespace Kordo::Engine
{
/** What the stereo one-in, one-out nodes of the rig share: an input buffer the graph sums into,
    an output buffer downstream nodes read, the bypass switch, the peak meter and the published
    gain reduction. Subclasses add their processing and their ID. */
class StereoBufferNode : public SignalNode
{
public:
    explicit StereoBufferNode(bool startBypassed = false) noexcept : bypassed(startBypassed) {}

    juce::AudioBuffer<float>* getOutputBuffer() override { return &outputBuffer; }
    int getNumInputs() const override { return 1; }
    juce::AudioBuffer<float>* getInputBuffer(int) override { return &inputBuffer; }
    void clearInputs() override { inputClearing.clear(inputBuffer); }
    void applySettings(const juce::var&) override {}
    std::vector<NodePort> getPorts() const override
    {
        return { NodePort { 0, 0, 0, "In (Stereo)" }, NodePort { 0, 1, 0, "Out (Stereo)" } };
    }
    float getPeakLevel(int) const override { return meter.getPeakLevel(); }
    float getGainReduction() const override { return gainReduction.load(std::memory_order_relaxed); }
    void setBypassed(bool shouldBeBypassed) override { bypassed.store(shouldBeBypassed); }
    bool isBypassed() const override { return bypassed.load(); }

protected:
    /** Sizes and clears both buffers and resets the meter; message thread or while audio stops. */
    void prepareBuffers(double sampleRate, int maximumBlockSize)
    {
        outputBuffer.setSize(2, maximumBlockSize);
        inputBuffer.setSize(2, maximumBlockSize);
        outputBuffer.clear();
        inputBuffer.clear();
        meter.prepare(sampleRate);
    }

    /** A block the buffers were not prepared for is skipped, as every node does. Called first
        in every block's process. */
    bool canProcess(int numSamples) noexcept
    {
        inputClearing.noteBlock(numSamples);
        return numSamples > 0 && outputBuffer.getNumSamples() >= numSamples && inputBuffer.getNumSamples() >= numSamples;
    }

    juce::AudioBuffer<float> outputBuffer;
    juce::AudioBuffer<float> inputBuffer;
    InputClearing inputClearing;
    NodePeakMeter meter;
    std::atomic<float> gainReduction { 1.0f };
    std::atomic<bool> bypassed;
};
} // namespace Kordo::Engine
