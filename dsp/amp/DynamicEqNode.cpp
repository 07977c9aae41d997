/*
 * Cuts one band of a stereo signal by an amount that follows the band's own level. For each
 * sample, band-passed copies of both channels drive a shared attack/release envelope, and its
 * excess over the threshold sets the gain of the bells that filter the output. The envelope and
 * filters carry over from block to block until reset, while the lowest gain is gathered per block
 * and published atomically.
 */
#include "dsp/amp/DynamicEqNode.h"

#include <algorithm>
#include <cmath>

namespace Kordo::Engine
{
namespace
{
float followerCoefficient(float timeMs, double rate) noexcept
{
    // Share of the old envelope kept per sample: 8 ms at 48 kHz gives exp(-1/384), about 0.9974. A
    // time of zero gives 0, so the envelope follows at once.
    return timeMs > 0.0f ? std::exp(-1000.0f / (timeMs * static_cast<float>(rate))) : 0.0f;
}
} // namespace

DynamicEqNode::DynamicEqNode() noexcept : StereoBufferNode(true)
{
    setupFilters(sampleRate);
}

void DynamicEqNode::setupFilters(double rate) noexcept
{
    if (rate <= 0.0)
        return;
    leftDetector.setup(MultiModeSvf::bandPass, frequency, q, 0.0, rate);
    rightDetector.setup(MultiModeSvf::bandPass, frequency, q, 0.0, rate);
    leftBell.setup(MultiModeSvf::bell, frequency, q, 0.0, rate);
    rightBell.setup(MultiModeSvf::bell, frequency, q, 0.0, rate);
    attackCoeff = followerCoefficient(attack, rate);
    releaseCoeff = followerCoefficient(release, rate);
}

void DynamicEqNode::prepare(double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    setupFilters(sampleRate);
    envelope = 0.0f;
    prepareBuffers(sampleRate, maximumBlockSize);
}

void DynamicEqNode::reset()
{
    for (auto* filter : { &leftDetector, &rightDetector, &leftBell, &rightBell })
        filter->reset();
    envelope = 0.0f;
    lowestGain = 1.0f;
    gainReduction.store(1.0f, std::memory_order_relaxed);
}

void DynamicEqNode::process(int numSamples, juce::MidiBuffer&, float, double)
{
    if (! canProcess(numSamples))
        return;

    // Without a rate the bell cannot be designed; pass the signal as while bypassed.
    if (bypassed.load() || sampleRate <= 0.0)
    {
        for (int ch = 0; ch < 2; ++ch)
            outputBuffer.copyFrom(ch, 0, inputBuffer, ch, 0, numSamples);
    }
    else
    {
        const float* inLeft = inputBuffer.getReadPointer(0);
        const float* inRight = inputBuffer.getReadPointer(1);
        float* outLeft = outputBuffer.getWritePointer(0);
        float* outRight = outputBuffer.getWritePointer(1);

        for (int i = 0; i < numSamples; ++i)
        {
            // The detectors filter in place, so they get copies and the input stays intact for the
            // bells.
            float detectedLeft = inLeft[i];
            float detectedRight = inRight[i];
            leftDetector.process(&detectedLeft, 1);
            rightDetector.process(&detectedRight, 1);
            // One envelope for both channels, so both bells always cut alike.
            const float detected = std::abs(detectedLeft) + std::abs(detectedRight);

            const float c = detected > envelope ? attackCoeff : releaseCoeff;
            envelope = c * envelope + (1.0f - c) * detected;
            // The envelope feeds back into itself, so one NaN would otherwise persist in every
            // later sample.
            if (! std::isfinite(envelope))
                envelope = 0.0f;

            const float levelDb = std::max(20.0f * std::log10(std::max(envelope, 1.0e-9f)), -100.0f);
            // Each dB above the threshold cuts 1.5 dB, up to the range: at -24 dB, a level of -20
            // dB gives 6 dB, and from -16 dB the cut stays at 12 dB.
            const float cut = std::min(range, std::max(levelDb - threshold, 0.0f) * 1.5f);
            const float gain = cut < 100.0f ? std::pow(10.0f, -0.05f * cut) : 0.0f;
            const float bellDb = gain > 0.0f ? std::max(20.0f * std::log10(gain), -100.0f) : -100.0f;

            leftBell.setup(MultiModeSvf::bell, frequency, q, bellDb, sampleRate);
            rightBell.setup(MultiModeSvf::bell, frequency, q, bellDb, sampleRate);

            outLeft[i] = inLeft[i];
            outRight[i] = inRight[i];
            leftBell.process(outLeft + i, 1);
            rightBell.process(outRight + i, 1);

            lowestGain = std::min(lowestGain, gain);
        }

        gainReduction.store(lowestGain, std::memory_order_relaxed);
        // Start the next block from unity, so each published value covers one block only.
        lowestGain = 1.0f;
    }

    meter.pushBlockPeak(scrubAndPeak(outputBuffer, numSamples));
}

} // namespace Kordo::Engine
