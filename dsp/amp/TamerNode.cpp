/*
 * Copies each stereo input block to the output buffer, lets the tamers work on that copy in place
 * unless bypassed, then scrubs it and meters its peak.
 */
#include "dsp/amp/TamerNode.h"

namespace Kordo::Engine
{
TamerNode::TamerNode(MuteTamer* leftTamer, MuteTamer* rightTamer) noexcept : left(leftTamer), right(rightTamer) {}

void TamerNode::prepare(double sampleRate, int maximumBlockSize)
{
    prepareBuffers(sampleRate, maximumBlockSize);
}

void TamerNode::process(int numSamples, juce::MidiBuffer&, float, double)
{
    if (! canProcess(numSamples))
        return;

    for (int ch = 0; ch < 2; ++ch)
        outputBuffer.copyFrom(ch, 0, inputBuffer, ch, 0, numSamples);

    // Read once per block, so a block is either wholly tamed or wholly passed through.
    if (! bypassed.load())
    {
        // A channel without a tamer keeps the plain copy made above.
        if (left != nullptr && right != nullptr)
            MuteTamer::processPair(*left, *right, outputBuffer.getWritePointer(0), outputBuffer.getWritePointer(1), numSamples);
        else if (left != nullptr)
            left->process(outputBuffer.getWritePointer(0), numSamples);
        else if (right != nullptr)
            right->process(outputBuffer.getWritePointer(1), numSamples);
    }

    // Outside the bypass branch, so bypassed blocks are scrubbed and metered too.
    meter.pushBlockPeak(scrubAndPeak(outputBuffer, numSamples));
}

} // namespace Kordo::Engine
