#include "dsp/effects/FlangerPedal.h"

#include "dsp/effects/ReverbTank.h"

#include <algorithm>
#include <cmath>

namespace Kordo::DSP
{
void FlangerPedal::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    const int maxDelay = std::max(3, static_cast<int>(0.05 * sampleRate));
    maxDelaySamples = static_cast<float>(maxDelay);
    int ringLength = 4;
    while (ringLength < maxDelay + 2)
        ringLength *= 2;
    ringMask = ringLength - 1;
    preparedChannels = static_cast<int>(spec.numChannels);
    lines.assign(static_cast<size_t>(preparedChannels), std::vector<float>(static_cast<size_t>(ringLength), 0.0f));
    reset();
}

void FlangerPedal::reset() noexcept
{
    for (auto& line : lines)
        std::fill(line.begin(), line.end(), 0.0f);
    writeIndex = 0;
    lfoPhase = 0.0f;
}

void FlangerPedal::process(const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    if (! enabled)
        return;

    auto& block = context.getOutputBlock();
    const auto numSamples = block.getNumSamples();
    if (numSamples == 0)
        return;

    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    // The increment is the single-precision product over the double rate, so the sweep lands on
    // the same samples whatever the block length.
    const double increment = static_cast<double>(rate * twoPi) / sampleRate;
    const auto advance = [this, increment]
    {
        lfoPhase = static_cast<float>(static_cast<double>(lfoPhase) + increment);
        if (lfoPhase > twoPi)
            lfoPhase -= twoPi;
    };

    // Only the channels the delay line was sized for: before prepare there are none.
    const int channels = juce::jmin(static_cast<int>(block.getNumChannels()), preparedChannels);
    if (channels <= 0)
    {
        for (size_t i = 0; i < numSamples; ++i)
            advance();
        return;
    }

    // A piece at a time: the sweep's phases (each step depends on the one before), then its
    // sines, read positions and fractions in vector lanes, then each channel's ring in sample
    // order. The channels' rings are apart, so running one channel's piece after the other's
    // reads and writes each ring in the same order as sample by sample.
    const float rateAsFloat = static_cast<float>(sampleRate);
    const float loopGain = 0.9f * feedback;
    // Settings as locals: the samples might alias the members, which would be reloaded after
    // every store otherwise.
    const float wetShare = mix, dryShare = 1.0f - mix, sweepDepth = depth, longest = maxDelaySamples;
    const int mask = ringMask;
    constexpr int pieceLength = 64;
    float sweeps[pieceLength], fractions[pieceLength];
    int wholes[pieceLength];
    for (size_t offset = 0; offset < numSamples; offset += pieceLength)
    {
        const int n = static_cast<int>(std::min<size_t>(pieceLength, numSamples - offset));
        for (int i = 0; i < n; ++i)
        {
            sweeps[i] = lfoPhase;
            advance();
        }
        for (int i = 0; i < n; ++i)
        {
            const float sweep = ReverbTank::lfoSineInLanes(sweeps[i]);
            // 1 ms at the sine's trough, 1 + 3 x depth ms at its peak; the same for every channel.
            const float delaySamples = std::clamp(rateAsFloat * (1.0f + 3.0f * sweepDepth * (0.5f * sweep + 0.5f)) / 1000.0f,
                                                  0.0f, longest);
            wholes[i] = static_cast<int>(delaySamples);
            fractions[i] = delaySamples - static_cast<float>(wholes[i]);
        }

        const int pieceStart = writeIndex;
        for (int ch = 0; ch < channels; ++ch)
        {
            float* samples = block.getChannelPointer(static_cast<size_t>(ch)) + offset;
            float* ring = lines[static_cast<size_t>(ch)].data();
            int w = pieceStart;
            for (int i = 0; i < n; ++i)
            {
                // The sample written `whole` samples ago and the one before it; at a whole of 0
                // the first is the one about to be written, which the ring still holds from a lap
                // ago.
                const auto newer = static_cast<size_t>((w - wholes[i]) & mask);
                const auto older = static_cast<size_t>((w - wholes[i] - 1) & mask);
                const float x = samples[i];
                const float delayed = ring[newer] + fractions[i] * (ring[older] - ring[newer]);
                const float wet = x + loopGain * delayed;
                ring[static_cast<size_t>(w)] = wet;
                samples[i] = dryShare * x + wetShare * wet;
                w = (w + 1) & mask;
            }
        }
        writeIndex = (pieceStart + n) & mask;
    }
}
} // namespace Kordo::DSP
