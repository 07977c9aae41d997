/*
 * Copies each stereo block to the output, equalises it there unless bypassed, then scrubs it and
 * meters its peak.
 */
#include "dsp/effects/PostEQNode.h"

namespace Kordo::Engine
{
PostEQNode::PostEQNode(GraphicEq* leftEq, GraphicEq* rightEq) : left(leftEq), right(rightEq)
{
    meter.showEachBlockAsItIs();
}

void PostEQNode::prepare(double sampleRate, int maximumBlockSize)
{
    prepareBuffers(sampleRate, juce::jmax(0, maximumBlockSize));
}

void PostEQNode::process(int numSamples, juce::MidiBuffer&, float, double)
{
    if (! canProcess(numSamples))
        return;

    for (int ch = 0; ch < 2; ++ch)
        outputBuffer.copyFrom(ch, 0, inputBuffer, ch, 0, numSamples);

    // The output already holds the input here, so bypass only has to skip the equalisers.
    if (! bypassed.load(std::memory_order_relaxed))
    {
        left->process(outputBuffer.getWritePointer(0), numSamples);
        right->process(outputBuffer.getWritePointer(1), numSamples);
    }

    // Comes last so that the metered peak includes what the equalisers did.
    meter.pushBlockPeak(scrubAndPeak(outputBuffer, numSamples));
}
} // namespace Kordo::Engine
