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

    const float inputPeak = NodePeakMeter::blockPeak(outputBuffer, numSamples);
    if (! bypassed.load() && core != nullptr)
        core->process(outputBuffer, numSamples);

    const float outputPeak = scrubAndPeak(outputBuffer, numSamples);

    meter.pushBlockPeak(outputPeak);
    gainReduction.store(inputPeak > 0.000001f && std::isfinite(inputPeak) ? std::clamp(outputPeak / inputPeak, 0.0f, 1.0f) : 1.0f,
                        std::memory_order_relaxed);
}

} // namespace Kordo::Engine
