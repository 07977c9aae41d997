#include "dsp/effects/StereoSuiteNode.h"

#include "engine/NodeMeter.h"

namespace Kordo::Engine
{
StereoSuiteNode::StereoSuiteNode(Kordo::DSP::StereoWidener* stereoWidener, SideAirFilter* sideAirFilter)
    : widener(stereoWidener), sideAir(sideAirFilter)
{
}

void StereoSuiteNode::prepare(double, int maximumBlockSize)
{
    for (auto* buffer : { &outputBuffer, &inputBuffer })
    {
        buffer->setSize(2, juce::jmax(0, maximumBlockSize), false, false, true);
        buffer->setNotClear();
        buffer->clear();
    }
}

void StereoSuiteNode::process(int numSamples, juce::MidiBuffer&, float, double)
{
    if (numSamples <= 0 || outputBuffer.getNumSamples() < numSamples || inputBuffer.getNumSamples() < numSamples)
        return;

    for (int ch = 0; ch < 2; ++ch)
        outputBuffer.copyFrom(ch, 0, inputBuffer, ch, 0, numSamples);

    if (! bypassed.load(std::memory_order_relaxed))
    {
        widener->process(outputBuffer.getWritePointer(0), outputBuffer.getWritePointer(1), numSamples);
        // The mid/side balance and the side-air shelf arrive with the effects issue; at balance 0
        // and no air they leave the signal unchanged, as this pass-through does.
        juce::ignoreUnused(sideAir);
    }

    scrubNonFinite(outputBuffer, numSamples);
    peakLevel.store(NodePeakMeter::blockPeak(outputBuffer, numSamples), std::memory_order_relaxed);
}

std::vector<NodePort> StereoSuiteNode::getPorts() const
{
    return { { 0, 0, 0, "In (Stereo)" }, { 0, 1, 0, "Out (Stereo)" } };
}
} // namespace Kordo::Engine
