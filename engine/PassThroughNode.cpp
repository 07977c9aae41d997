#include "engine/PassThroughNode.h"

#include "engine/NodeMeter.h"

#include <algorithm>
#include <cmath>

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

    // A host splitting at every sample, at every point of a rig, at a steady gain: the short
    // block's stereo pass for one sample, decided and done before any of the longer blocks' set-up.
    if (numSamples == 1 && channels == 2 && (gain == nullptr || ! gain->isSmoothing())
        && outputBuffer.getNumSamples() >= 1 && inputBuffer.getNumSamples() >= 1 && ! inputBuffer.hasBeenCleared())
    {
        const float level = gain != nullptr ? gain->getTargetValue() : 1.0f;
        const float* const* in = inputBuffer.getArrayOfReadPointers();
        float* const* out = outputBuffer.getArrayOfWritePointers();
        const float left = level == 0.0f ? 0.0f : in[0][0] * level;
        const float right = level == 0.0f ? 0.0f : in[1][0] * level;
        out[0][0] = left;
        out[1][0] = right;
        peakLevel.store(std::max(std::max(0.0f, std::abs(left)), std::abs(right)), std::memory_order_relaxed);
        return;
    }
    processLongerBlock(numSamples);
}

void PassThroughNode::processLongerBlock(int numSamples) noexcept
{
    if (numSamples < 0 || outputBuffer.getNumSamples() < numSamples || inputBuffer.getNumSamples() < numSamples)
        return;

    // The few samples of a split host block, at a steady gain: copied, scaled and measured in one
    // plain pass, where the framework's copy, gain and scan cost more in calls than in samples.
    constexpr int shortBlock = 16;
    if (numSamples < shortBlock && (gain == nullptr || ! gain->isSmoothing()))
    {
        processShortBlock(numSamples, gain != nullptr ? gain->getTargetValue() : 1.0f);
        return;
    }

    for (int ch = 0; ch < channels; ++ch)
        outputBuffer.copyFrom(ch, 0, inputBuffer, ch, 0, numSamples);

    // While the ramp moves, one step per sample index is shared by every channel.
    if (gain != nullptr)
        gain->applyGain(outputBuffer, numSamples);

    peakLevel.store(NodePeakMeter::blockPeak(outputBuffer, numSamples), std::memory_order_relaxed);
}

void PassThroughNode::processShortBlock(int numSamples, float level) noexcept
{
    // What the copy (a clear input only zeroes an output that is not flagged clear), the gain
    // (0 writes zeros, 1 leaves the samples) and the peak scan give on the long path.
    float peak = 0.0f;
    if (inputBuffer.hasBeenCleared())
    {
        if (! outputBuffer.hasBeenCleared())
            for (int ch = 0; ch < channels; ++ch)
            {
                float* out = outputBuffer.getWritePointer(ch);
                for (int i = 0; i < numSamples; ++i)
                    out[i] = 0.0f;
            }
    }
    else
    {
        // 0 writes zeros (also over a NaN); 1 multiplies exactly, so it needs no case of its own.
        const bool zero = level == 0.0f;
        if (channels == 2)
        {
            // Every point of a rig is stereo: both channels in one loop, without a walk over them.
            // The largest magnitude does not depend on the order it is taken in (a NaN never wins).
            const float* inLeft = inputBuffer.getReadPointer(0);
            const float* inRight = inputBuffer.getReadPointer(1);
            float* outLeft = outputBuffer.getWritePointer(0);
            float* outRight = outputBuffer.getWritePointer(1);
            for (int i = 0; i < numSamples; ++i)
            {
                const float left = zero ? 0.0f : inLeft[i] * level;
                const float right = zero ? 0.0f : inRight[i] * level;
                outLeft[i] = left;
                outRight[i] = right;
                peak = std::max(peak, std::abs(left));
                peak = std::max(peak, std::abs(right));
            }
            peakLevel.store(peak, std::memory_order_relaxed);
            return;
        }
        for (int ch = 0; ch < channels; ++ch)
        {
            const float* in = inputBuffer.getReadPointer(ch);
            float* out = outputBuffer.getWritePointer(ch);
            for (int i = 0; i < numSamples; ++i)
            {
                const float x = zero ? 0.0f : in[i] * level;
                out[i] = x;
                peak = std::max(peak, std::abs(x));
            }
        }
    }
    peakLevel.store(peak, std::memory_order_relaxed);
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
