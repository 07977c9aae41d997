#include "dsp/effects/StereoSuiteNode.h"

namespace Kordo::Engine
{
StereoSuiteNode::StereoSuiteNode(Kordo::DSP::StereoWidener* stereoWidener, SideAirFilter* sideAirFilter)
    : widener(stereoWidener), sideAir(sideAirFilter)
{
    meter.showEachBlockAsItIs();
}

void StereoSuiteNode::prepare(double sampleRate, int maximumBlockSize)
{
    prepareBuffers(sampleRate, juce::jmax(0, maximumBlockSize));
}

void StereoSuiteNode::process(int numSamples, juce::MidiBuffer&, float, double)
{
    if (! canProcess(numSamples))
        return;

    for (int ch = 0; ch < 2; ++ch)
        outputBuffer.copyFrom(ch, 0, inputBuffer, ch, 0, numSamples);

    if (! bypassed.load(std::memory_order_relaxed))
    {
        // Scrubbed first: the side-air shelf keeps a non-finite value in its state, and only
        // prepare clears it, so one NaN would otherwise silence the suite for good.
        scrubNonFinite(outputBuffer, numSamples);
        float* left = outputBuffer.getWritePointer(0);
        float* right = outputBuffer.getWritePointer(1);
        widener->process(left, right, numSamples);

        const float balance = sideAir->msBalance;
        // The shelf's coefficients and state in registers for the block: written through the
        // object, every sample would store and reload them (the samples might alias them).
        auto& shelf = sideAir->highShelf;
        const float b0 = shelf.b0, b1 = shelf.b1, b2 = shelf.b2, a1 = shelf.a1, a2 = shelf.a2;
        float s0 = shelf.left[0], s1 = shelf.left[1];
        for (int i = 0; i < numSamples; ++i)
        {
            const float mid = 0.5f * (left[i] + right[i]) * (1.0f - balance);
            const float x = 0.5f * (left[i] - right[i]);
            const float shelved = b0 * x + s0;
            s0 = b1 * x - a1 * shelved + s1;
            s1 = b2 * x - a2 * shelved;
            const float side = shelved * (1.0f + balance);
            left[i] = mid + side;
            right[i] = mid - side;
        }
        shelf.left = { s0, s1 };
    }

    meter.pushBlockPeak(scrubAndPeak(outputBuffer, numSamples));
}

} // namespace Kordo::Engine
