#include "dsp/amp/WahPedal.h"

#include <algorithm>
#include <cmath>

namespace Kordo::DSP
{
void WahPedal::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    filter.prepare(spec);
    preparedChannels = static_cast<int>(spec.numChannels);
    filter.setType(juce::dsp::StateVariableTPTFilterType::bandpass);
    attackCoeff = static_cast<float>(std::exp(-1.0 / (0.015 * sampleRate)));
    releaseCoeff = static_cast<float>(std::exp(-1.0 / (0.15 * sampleRate)));
    envelope = 0.0f;
}

void WahPedal::reset() noexcept
{
    filter.reset();
    envelope = 0.0f;
}

void WahPedal::updateParameters(float wahSens, float wahRes, float wahFreq) noexcept
{
    const float resonance = wahRes * 13.5f + 1.5f;
    // The framework filter divides by its resonance; a NaN or non-positive value would turn the
    // whole pedal into NaN until the next reset.
    if (resonance > 0.0f)
        filter.setResonance(resonance);
    baseFrequency = wahFreq;
    sensitivity = wahSens;
}

float WahPedal::processChannel(int channel, float x) noexcept
{
    const float y = filter.processSample(channel, x);
    if (std::isfinite(y))
        return y;
    // The framework filter keeps a NaN in its integrators forever; start again from silence.
    filter.reset();
    return 0.0f;
}

void WahPedal::process(float* left, float* right, int numSamples) noexcept
{
    if (left == nullptr || numSamples <= 0 || preparedChannels < 1)
        return;

    const bool stereo = right != nullptr && preparedChannels >= 2;
    const float ceiling = std::min(static_cast<float>(0.49 * sampleRate), maximumCentreHz);

    for (int i = 0; i < numSamples; ++i)
    {
        const float target = sensitivity * 10.0f * std::abs(left[i]);
        const float c = target > envelope ? attackCoeff : releaseCoeff;
        envelope = c * envelope + (1.0f - c) * target;
        if (envelope > 1.0f)
            envelope = 1.0f;
        else if (! std::isfinite(envelope))
            envelope = 0.0f; // a NaN input must not freeze the sweep for good

        const float f = std::exp2(2.6f * envelope) * baseFrequency;
        // Written as "not at or above the floor" so that a NaN frequency also lands on the floor.
        filter.setCutoffFrequency(! (f >= minimumCentreHz) ? minimumCentreHz : std::min(f, ceiling));

        left[i] = outputGain * processChannel(0, left[i]);
        if (stereo)
            right[i] = outputGain * processChannel(1, right[i]);
    }
}
} // namespace Kordo::DSP
