#include "dsp/amp/MuteTamer.h"

#include <algorithm>
#include <cmath>

namespace Kordo::DSP
{
namespace
{
constexpr float bandFrequency = 200.0f;
} // namespace

void MuteTamer::prepare(int blockSize, double newSampleRate)
{
    sampleRate = newSampleRate;
    // The framework's designs are meaningless without a rate; keep the filters finite anyway.
    const double designRate = sampleRate > 0.0 ? sampleRate : 44100.0;

    *bandDetector.coefficients = juce::dsp::IIR::ArrayCoefficients<float>::makeBandPass(designRate, bandFrequency, 1.0f);
    bandDetector.reset();

    cutFilter.prepare({ designRate, static_cast<juce::uint32>(std::max(blockSize, 1)), 1 });
    cutFilter.setType(juce::dsp::StateVariableTPTFilterType::bandpass);
    cutFilter.setCutoffFrequency(bandFrequency);
    cutFilter.setResonance(1.0f);

    const auto rate = static_cast<float>(designRate);
    attackCoeff = 1.0f - std::exp(-1.0f / (0.012f * rate));
    releaseCoeff = 1.0f - std::exp(-1.0f / (0.08f * rate));
    smoothingCoeff = 1.0f - std::exp(-juce::MathConstants<float>::twoPi * 25.0f / rate);
    gainCoeff = 1.0f - std::exp(-1.0f / (0.005f * rate));

    envelope = 0.0f;
    smoothedEnvelope = 0.0f;
    cutGain = 1.0f;
}

void MuteTamer::reset() noexcept
{
    bandDetector.reset();
    cutFilter.reset();
    envelope = 0.0f;
    smoothedEnvelope = 0.0f;
    cutGain = 1.0f;
}

void MuteTamer::setDepth(float tamerDepth) noexcept
{
    depth = tamerDepth * -12.0f;
    enabled = tamerDepth > 0.01f;
}

void MuteTamer::process(float* samples, int numSamples) noexcept
{
    if (! enabled || samples == nullptr || numSamples <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;
    const float deepest = depth < 0.0f ? depth : 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];
        const float band = std::abs(bandDetector.processSample(x));

        envelope += (band - envelope) * (envelope < band ? attackCoeff : releaseCoeff);
        smoothedEnvelope += (envelope - smoothedEnvelope) * smoothingCoeff;

        // Full depth is reached at a smoothed band level of 0.25.
        const float cutDb = std::clamp(smoothedEnvelope * 4.0f * depth, deepest, 0.0f);
        const float target = cutDb > -100.0f ? std::pow(10.0f, 0.05f * cutDb) : 0.0f;
        cutGain += (target - cutGain) * gainCoeff;

        const float y = x + (cutGain - 1.0f) * cutFilter.processSample(0, x);

        if (! std::isfinite(y))
        {
            // A non-finite sample would stay in both filters and the followers for good.
            bandDetector.reset();
            cutFilter.reset();
            envelope = 0.0f;
            smoothedEnvelope = 0.0f;
            cutGain = 1.0f;
            samples[i] = 0.0f;
            continue;
        }

        samples[i] = y;
    }
}
} // namespace Kordo::DSP
