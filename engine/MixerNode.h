#pragma once

#include "engine/NodeMeter.h"
#include "engine/SignalNode.h"

#include <array>
#include <atomic>

namespace Kordo::Engine
{
/** A user-added three-input summing mixer (routing page). Always stereo. */
class MixerNode final : public SignalNode
{
public:
    static constexpr int numInputs = 3;
    /** An input whose gain is this or less (a negative one too) is dropped, not inverted: it
        carries nothing to the sum. */
    static constexpr float minimumAudibleGain = 0.001f;
    static bool isAudibleGain(float gain) noexcept { return gain > minimumAudibleGain; }

    explicit MixerNode(juce::String nodeId);

    void prepare(double sampleRate, int maximumBlockSize) override;
    void process(int numSamples, juce::MidiBuffer& midi, float bpm, double ppqPosition) override;
    juce::AudioBuffer<float>* getOutputBuffer() override { return &outputBuffer; }
    int getNumInputs() const override { return numInputs; }
    juce::AudioBuffer<float>* getInputBuffer(int inputIndex) override;
    void clearInputs() override;

    /** {"gain0": g, "gain1": g, "gain2": g}: each key present sets that input's gain; anything
        that is not an object changes nothing. Message thread. */
    void applySettings(const juce::var& settings) override;

    std::vector<NodePort> getPorts() const override;
    float getPeakLevel(int) const override { return meter.getPeakLevel(); }
    void setBypassed(bool shouldBeBypassed) override { bypassed.store(shouldBeBypassed); }
    bool isBypassed() const override { return bypassed.load(); }
    juce::String getId() const override { return id; }

    float getGain(int inputIndex) const noexcept;
    double getReleaseCoefficient() const noexcept { return meter.getReleaseCoefficient(); }

private:
    juce::String id;
    juce::AudioBuffer<float> outputBuffer;
    std::array<juce::AudioBuffer<float>, numInputs> inputBuffers;
    std::array<std::atomic<float>, numInputs> gains;
    std::atomic<bool> bypassed { false };
    NodePeakMeter meter;
};
} // namespace Kordo::Engine
