#include "dsp/amp/CompressorNode.h"

#include <algorithm>
#include <cmath>

namespace Kordo::Engine
{
CompressorNode::CompressorNode(CompressorCore* coreToUse) noexcept : core(coreToUse) {}

void CompressorNode::prepare(double sampleRate, int maximumBlockSize)
{
    prepareBuffers(sampleRate, maximumBlockSize);
    gainReduction.store(1.0f, std::memory_order_relaxed);
    if (core != nullptr)
        core->prepare(maximumBlockSize, sampleRate);
}

void CompressorNode::process(int numSamples, juce::MidiBuffer&, float, double)
{
    if (! canProcess(numSamples))
        return;

    for (int ch = 0; ch < 2; ++ch)
        outputBuffer.copyFrom(ch, 0, inputBuffer, ch, 0, numSamples);

    // Switched off, nothing is taken off: the reading of 1 stored at the switch-off stays.
    if (bypassed.load() || core == nullptr)
    {
        meter.pushBlockPeak(scrubAndPeak(outputBuffer, numSamples));
        gainReduction.store(1.0f, std::memory_order_relaxed);
        return;
    }

    const float inputPeak = NodePeakMeter::blockPeak(outputBuffer, numSamples);
    core->process(outputBuffer, numSamples);
    const float outputPeak = scrubAndPeak(outputBuffer, numSamples);

    meter.pushBlockPeak(outputPeak);
    gainReduction.store(inputPeak > 0.000001f && std::isfinite(inputPeak) ? std::clamp(outputPeak / inputPeak, 0.0f, 1.0f) : 1.0f,
                        std::memory_order_relaxed);
}

void CompressorNode::setBypassed(bool shouldBeBypassed)
{
    // Both run under the engine's configuration lock, which the audio thread only tries: no block
    // is in flight here to store a reading after this one.
    if (shouldBeBypassed)
        gainReduction.store(1.0f, std::memory_order_relaxed);
    bypassed.store(shouldBeBypassed);
}

} // namespace Kordo::Engine
