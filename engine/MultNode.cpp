/*
 * Meters a stereo buffer that process leaves untouched, since what was written into it already is
 * the output.
 */
#include "engine/MultNode.h"

namespace Kordo::Engine
{
MultNode::MultNode(juce::String nodeId) : id(std::move(nodeId)) {}

void MultNode::prepare(double sampleRate, int maximumBlockSize)
{
    buffer.setSize(2, juce::jmax(0, maximumBlockSize), false, false, true);
    buffer.setNotClear();
    buffer.clear();
    meter.prepare(sampleRate);
}

void MultNode::process(int numSamples, juce::MidiBuffer&, float, double)
{
    // A block longer than the prepared buffer is skipped, as the peak scan would read past its
    // end.
    if (numSamples < 0 || buffer.getNumSamples() < numSamples)
        return;
    meter.pushBlockPeak(NodePeakMeter::blockPeak(buffer, numSamples));
}

std::vector<NodePort> MultNode::getPorts() const
{
    return { { 0, 0, 0, "In" }, { 0, 1, 0, "Out 1" }, { 0, 1, 1, "Out 2" }, { 0, 1, 2, "Out 3" } };
}
} // namespace Kordo::Engine
