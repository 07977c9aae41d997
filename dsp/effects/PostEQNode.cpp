#include "dsp/effects/PostEQNode.h"

#include "engine/NodeMeter.h"

namespace Kordo::Engine
{
PostEQNode::PostEQNode(GraphicEq* leftEq, GraphicEq* rightEq) : left(leftEq), right(rightEq) {}

void PostEQNode::prepare(double, int maximumBlockSize)
{
    for (auto* buffer : { &outputBuffer, &inputBuffer })
    {
        buffer->setSize(2, juce::jmax(0, maximumBlockSize), false, false, true);
        buffer->setNotClear();
        buffer->clear();
    }
}

void PostEQNode::process(int numSamples, juce::MidiBuffer&, float, double)
{
    if (numSamples <= 0 || outputBuffer.getNumSamples() < numSamples || inputBuffer.getNumSamples() < numSamples)
        return;

    for (int ch = 0; ch < 2; ++ch)
        outputBuffer.copyFrom(ch, 0, inputBuffer, ch, 0, numSamples);

    if (! bypassed.load(std::memory_order_relaxed))
    {
        left->process(outputBuffer.getWritePointer(0), numSamples);
        right->process(outputBuffer.getWritePointer(1), numSamples);
    }

    scrubNonFinite(outputBuffer, numSamples);
    peakLevel.store(NodePeakMeter::blockPeak(outputBuffer, numSamples), std::memory_order_relaxed);
}

std::vector<NodePort> PostEQNode::getPorts() const
{
    return { { 0, 0, 0, "In (Stereo)" }, { 0, 1, 0, "Out (Stereo)" } };
}
} // namespace Kordo::Engine
