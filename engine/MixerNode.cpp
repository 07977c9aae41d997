/*
 * Scales up to three stereo inputs by their own gains and sums them into one stereo output, whose
 * peak goes to the meter. prepare has to size the buffers first, since process skips a block
 * longer than they hold. The gains are atomics, so applySettings can change them while process
 * reads them.
 */
#include "engine/MixerNode.h"

#include <cmath>

namespace Kordo::Engine
{
namespace
{
const char* const gainKeys[MixerNode::numInputs] = { "gain0", "gain1", "gain2" };
} // namespace

MixerNode::MixerNode(juce::String nodeId) : id(std::move(nodeId))
{
    for (auto& g : gains)
        g.store(1.0f);
}

void MixerNode::prepare(double sampleRate, int maximumBlockSize)
{
    const int blockSize = juce::jmax(0, maximumBlockSize);
    outputBuffer.setSize(2, blockSize, false, false, true);
    // clear() does nothing on a buffer already flagged clear, so the flag is dropped first to get
    // real zeros.
    outputBuffer.setNotClear();
    outputBuffer.clear();
    for (auto& input : inputBuffers)
    {
        input.setSize(2, blockSize, false, false, true);
        input.setNotClear();
        input.clear();
    }
    meter.prepare(sampleRate);
}

void MixerNode::process(int numSamples, juce::MidiBuffer&, float, double)
{
    if (numSamples < 0 || outputBuffer.getNumSamples() < numSamples)
        return;

    // The loop below only adds, so without this the previous block would stay in the sum.
    outputBuffer.clear();

    for (int k = 0; k < numInputs; ++k)
    {
        const auto& input = inputBuffers[static_cast<size_t>(k)];
        const float gain = gains[static_cast<size_t>(k)].load(std::memory_order_relaxed);
        // The gain test is strict: 0.001 is skipped, 0.002 is mixed.
        if (input.getNumSamples() < numSamples || ! isAudibleGain(gain) || input.hasBeenCleared())
            continue;
        for (int ch = 0; ch < 2; ++ch)
            outputBuffer.addFrom(ch, 0, input, ch, 0, numSamples, gain);
    }

    // Measured on the sum, which is not limited: three inputs peaking together at 0.5 with unity
    // gains read 1.5.
    meter.pushBlockPeak(NodePeakMeter::blockPeak(outputBuffer, numSamples));
}

juce::AudioBuffer<float>* MixerNode::getInputBuffer(int inputIndex)
{
    // An index out of range is clamped: -1 gives the first input, 7 the third.
    return &inputBuffers[static_cast<size_t>(juce::jlimit(0, numInputs - 1, inputIndex))];
}

void MixerNode::clearInputs()
{
    for (auto& input : inputBuffers)
        input.clear();
}

void MixerNode::applySettings(const juce::var& settings)
{
    auto* object = settings.getDynamicObject();
    if (object == nullptr || settings.isArray())
        return;

    for (int k = 0; k < numInputs; ++k)
    {
        const juce::Identifier key(gainKeys[k]);
        if (! object->hasProperty(key))
            continue;
        // Infinity would turn a silent input into NaN (0 x inf) and take every node after it down
        // with it; a value that is no finite level leaves the gain as it was.
        const auto gain = static_cast<float>(object->getProperty(key));
        if (std::isfinite(gain))
            gains[static_cast<size_t>(k)].store(gain);
    }
}

std::vector<NodePort> MixerNode::getPorts() const
{
    return { { 0, 0, 0, "In 1" }, { 0, 0, 1, "In 2" }, { 0, 0, 2, "In 3" }, { 0, 1, 0, "Sum Out" } };
}

float MixerNode::getGain(int inputIndex) const noexcept
{
    return gains[static_cast<size_t>(juce::jlimit(0, numInputs - 1, inputIndex))].load();
}
} // namespace Kordo::Engine
