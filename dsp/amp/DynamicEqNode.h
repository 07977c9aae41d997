#pragma once

#include "engine/MultiModeSvf.h"
#include "engine/StereoBufferNode.h"

#include <atomic>

namespace Kordo::Engine
{
/** The graph node "dyn_eq": one dynamic bell band. A band-pass detector at the band frequency
    measures the level there; above the threshold a bell at the same frequency cuts the band, by
    up to the range. The band is fixed at construction (150 Hz, Q 0.8, -24 dB, 12 dB, 8 ms /
    80 ms), and the node is built bypassed, so in the rig it passes its input unchanged. */
class DynamicEqNode final : public StereoBufferNode
{
public:
    static constexpr const char* nodeId = "dyn_eq";

    DynamicEqNode() noexcept;

    /** The detectors, the bells and the envelope start from rest: nothing of what the band
        heard before is left to cut or ring. */
    void reset() override;
    void prepare(double sampleRate, int maximumBlockSize) override;
    void process(int numSamples, juce::MidiBuffer& midi, float bpm, double ppqPosition) override;
    juce::String getId() const override { return nodeId; }
    // Bypassed, the output is the input scrubbed: the graph may read through.
    bool passesInputOnUnchanged() const noexcept override { return bypassed.load(std::memory_order_relaxed); }
    void notePassedOn(float peak) noexcept override { meter.pushBlockPeak(peak); }
    const std::atomic<bool>* getPassOnSwitch() const noexcept override { return &bypassed; }
    NodePeakMeter* getPassOnMeter() noexcept override { return &meter; }

    float getEnvelope() const noexcept { return envelope; }

private:
    void setupFilters(double rate) noexcept;

    MultiModeSvf leftDetector;
    MultiModeSvf rightDetector;
    MultiModeSvf leftBell;
    MultiModeSvf rightBell;
    float envelope = 0.0f;
    float lowestGain = 1.0f;
    float frequency = 150.0f;
    float q = 0.8f;
    float threshold = -24.0f;
    float range = 12.0f;
    float attackCoeff = 0.0f;
    float releaseCoeff = 0.0f;
    float attack = 8.0f;
    float release = 80.0f;
    double sampleRate = 44100.0;
};
} // namespace Kordo::Engine
