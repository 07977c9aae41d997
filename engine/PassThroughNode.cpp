#include "engine/PassThroughNode.h"

#include "engine/NodeMeter.h"

namespace Kordo::Engine
{
PassThroughNode::PassThroughNode(juce::String nodeId, int numChannels, PortMode mode)
    : id(std::move(nodeId)), channels(juce::jmax(1, numChannels)), portMode(mode)
{
}

void PassThroughNode::prepare(double, int maximumBlockSize)
{
    const int blockSize = juce::jmax(0, maximumBlockSize);
    for (auto* buffer : { &outputBuffer, &inputBuffer })
    {
        buffer->setSize(channels, blockSize, false, false, true);
        buffer->setNotClear();
        buffer->clear();
    }
}

void PassThroughNode::process(int numSamples, juce::MidiBuffer&, float, double)
{
    inputClearing.noteBlock(numSamples);
    if (numSamples < 0 || outputBuffer.getNumSamples() < numSamples || inputBuffer.getNumSamples() < numSamples)
        return;

    for (int ch = 0; ch < channels; ++ch)
        outputBuffer.copyFrom(ch, 0, inputBuffer, ch, 0, numSamples);

    // While the ramp moves, one step per sample index is shared by every channel.
    if (gain != nullptr)
        gain->applyGain(outputBuffer, numSamples);

    peakLevel.store(NodePeakMeter::blockPeak(outputBuffer, numSamples), std::memory_order_relaxed);
}

std::vector<NodePort> PassThroughNode::getPorts() const
{
    const bool mono = channels == 1;
    std::vector<NodePort> ports;
    if (portMode == InputOnly || portMode == InputAndOutput)
        ports.push_back({ 0, 0, 0, mono ? "In (Mono)" : "In (Stereo)" });
    if (portMode == OutputOnly || portMode == InputAndOutput)
        ports.push_back({ 0, 1, 0, mono ? "Out (Mono)" : "Out (Stereo)" });
    return ports;
}
} // namespace Kordo::Engine
