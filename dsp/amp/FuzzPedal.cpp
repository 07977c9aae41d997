#include "dsp/amp/FuzzPedal.h"

#include "engine/SmoothedValueRules.h"

#include <cmath>

namespace Kordo::DSP
{
void FuzzPedal::prepare(double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    lowPassState = 0.0f;
    gain.reset(static_cast<int>(std::floor(0.02 * newSampleRate)));
}

void FuzzPedal::updateParameters(float fuzzGain, float fuzzTone) noexcept
{
    varn::setTargetIfChanged(gain, fuzzGain * 15.0f + 1.0f);
    tone = fuzzTone;
}

float FuzzPedal::lowPassCoefficient() const noexcept
{
    // Corner 400 * 30^tone Hz: 400 Hz at tone 0, about 2191 Hz at 0.5, 12 kHz at 1.
    const float twoPi = juce::MathConstants<float>::twoPi;
    return std::exp((std::pow(30.0f, tone) * 400.0f * -twoPi) / static_cast<float>(sampleRate));
}

void FuzzPedal::process(float* samples, int numSamples) noexcept
{
    if (samples == nullptr || numSamples <= 0)
        return;

    const float c = lowPassCoefficient();
    const float a = 1.0f - c;
    const float b = 1.0f - a;

    for (int i = 0; i < numSamples; ++i)
    {
        const float v = gain.getNextValue() * samples[i];
        const float y = v / (std::abs(v) + 1.0f);
        lowPassState = a * y + b * lowPassState;
        // A NaN sample (or an infinite one, which the clipper turns into NaN) must not stick in
        // the low-pass for good.
        if (! std::isfinite(lowPassState))
            lowPassState = 0.0f;
        samples[i] = outputGain * lowPassState;
    }
}
} // namespace Kordo::DSP
