#pragma once

#include "dsp/effects/SideAirFilter.h"
#include "dsp/effects/StereoWidener.h"
#include "engine/StereoBufferNode.h"

#include <atomic>

namespace Kordo::Engine
{
/** The node `stereo_suite`: the widener, then the mid/side balance with the side-air shelf. The
    widener and the side-air filter belong to the engine. Its meter shows each block's own peak,
    without the shared meter's release. */
class StereoSuiteNode final : public StereoBufferNode
{
public:
    StereoSuiteNode(Kordo::DSP::StereoWidener* stereoWidener, SideAirFilter* sideAirFilter);

    void prepare(double sampleRate, int maximumBlockSize) override;
    void process(int numSamples, juce::MidiBuffer& midi, float bpm, double ppqPosition) override;
    juce::String getId() const override { return "stereo_suite"; }
    // Bypassed, the output is the input scrubbed: the graph may read through.
    bool passesInputOnUnchanged() const noexcept override { return bypassed.load(std::memory_order_relaxed); }
    void notePassedOn(float peak) noexcept override { meter.pushBlockPeak(peak); }
    const std::atomic<bool>* getPassOnSwitch() const noexcept override { return &bypassed; }
    NodePeakMeter* getPassOnMeter() noexcept override { return &meter; }

private:
    Kordo::DSP::StereoWidener* widener;
    SideAirFilter* sideAir;
};
} // namespace Kordo::Engine
