#pragma once

#include "engine/InputClearing.h"
#include "engine/SignalNode.h"

#include <atomic>

namespace Kordo::Engine
{
/** The rig's fixed input, trim and output points (master_in, rig_trim, master_out): a copy from
    input to output with an optional gain ramp that the engine owns and attaches. */
class PassThroughNode final : public SignalNode
{
public:
    enum PortMode
    {
        OutputOnly = 0,
        InputOnly = 1,
        InputAndOutput = 2
    };

    PassThroughNode(juce::String nodeId, int numChannels, PortMode mode);

    /** The ramp stays the engine's; null removes the gain stage. Attach before audio runs. */
    void setGainRamp(juce::SmoothedValue<float>* ramp) noexcept { gain = ramp; }
    juce::SmoothedValue<float>* getGainRamp() const noexcept { return gain; }
    PortMode getPortMode() const noexcept { return portMode; }

    void prepare(double sampleRate, int maximumBlockSize) override;
    void process(int numSamples, juce::MidiBuffer& midi, float bpm, double ppqPosition) override;
    juce::AudioBuffer<float>* getOutputBuffer() override { return &outputBuffer; }
    int getNumInputs() const override { return 1; }
    juce::AudioBuffer<float>* getInputBuffer(int) override { return &inputBuffer; }
    void clearInputs() override { inputClearing.clear(inputBuffer); }
    void applySettings(const juce::var&) override {}
    std::vector<NodePort> getPorts() const override;
    float getPeakLevel(int) const override { return peakLevel.load(std::memory_order_relaxed); }
    void setBypassed(bool shouldBeBypassed) override { bypassed.store(shouldBeBypassed); }
    bool isBypassed() const override { return bypassed.load(); }
    juce::String getId() const override { return id; }

private:
#if defined(__GNUC__)
    __attribute__((noinline))
#endif
    void processLongerBlock(int numSamples) noexcept;
    void processShortBlock(int numSamples, float level) noexcept;

    juce::String id;
    int channels;
    PortMode portMode;
    juce::AudioBuffer<float> outputBuffer;
    juce::AudioBuffer<float> inputBuffer;
    InputClearing inputClearing;
    std::atomic<float> peakLevel { 0.0f };
    std::atomic<bool> bypassed { false };
    juce::SmoothedValue<float>* gain = nullptr;
};
} // namespace Kordo::Engine
