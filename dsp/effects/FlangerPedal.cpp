#include "dsp/effects/FlangerPedal.h"

#include <cmath>

namespace Kordo::DSP
{
void FlangerPedal::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    delayLine.prepare(spec);
    delayLine.setMaximumDelayInSamples(static_cast<int>(0.05 * sampleRate));
    preparedChannels = static_cast<int>(spec.numChannels);
    lfoPhase = 0.0f;
}

void FlangerPedal::reset() noexcept
{
    delayLine.reset();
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

    const float rateAsFloat = static_cast<float>(sampleRate);
    const float loopGain = 0.9f * feedback;
    for (size_t i = 0; i < numSamples; ++i)
    {
        const float sweep = std::sin(lfoPhase);
        advance();
        // 1 ms at the sine's trough, 1 + 3 x depth ms at its peak; the same for every channel.
        const float delaySamples = rateAsFloat * (1.0f + 3.0f * depth * (0.5f * sweep + 0.5f)) / 1000.0f;
        for (int ch = 0; ch < channels; ++ch)
        {
            float* samples = block.getChannelPointer(static_cast<size_t>(ch));
            const float x = samples[i];
            const float delayed = delayLine.popSample(ch, delaySamples, true);
            const float wet = x + loopGain * delayed;
            delayLine.pushSample(ch, wet);
            samples[i] = (1.0f - mix) * x + mix * wet;
        }
    }
}
} // namespace Kordo::DSP
