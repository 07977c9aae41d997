#pragma once

#include "dsp/effects/SideAirFilter.h"
#include "dsp/effects/StereoWidener.h"
#include "engine/SignalNode.h"

#include <atomic>

namespace Kordo::Engine
{
/** The node `stereo_suite`: the widener, then the mid/side balance with the side-air shelf. The
    widener and the side-air filter belong to the engine. */
class StereoSuiteNode final : public SignalNode
{
public:
    StereoSuiteNode(Kordo::DSP::StereoWidener* stereoWidener, SideAirFilter* sideAirFilter);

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
    juce::String getId() const override { return "stereo_suite"; }

private:
    Kordo::DSP::StereoWidener* widener;
    SideAirFilter* sideAir;
    juce::AudioBuffer<float> outputBuffer;
    juce::AudioBuffer<float> inputBuffer;
    std::atomic<float> peakLevel { 0.0f };
    std::atomic<bool> bypassed { false };
};
} // namespace Kordo::Engine
