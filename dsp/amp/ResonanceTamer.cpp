#include "dsp/amp/ResonanceTamer.h"

#include <algorithm>
#include <cmath>

namespace Kordo::DSP
{
void ResonanceTamer::prepare(int blockSize, double newSampleRate)
{
    sampleRate = newSampleRate;
    const double rate = designRate();

    cutFilter.prepare({ rate, static_cast<juce::uint32>(std::max(blockSize, 1)), 2 });
    frequency = defaultFrequency;
    // Assigning into the existing coefficient object keeps later redesigns on the audio thread
    // free of allocation; the reset sizes the filter state for the second-order design now.
    *bandDetector.coefficients = juce::dsp::IIR::ArrayCoefficients<float>::makeBandPass(rate, designFrequency(frequency), bandQ);
    bandDetector.reset();
    cutFilter.setType(juce::dsp::StateVariableTPTFilterType::bandpass);
    cutFilter.setCutoffFrequency(designFrequency(frequency));
    cutFilter.setResonance(bandQ);

    attackCoeff = static_cast<float>(std::exp(-1.0 / (0.003 * rate)));
    releaseCoeff = static_cast<float>(std::exp(-1.0 / (0.04 * rate)));
    envelope = 0.0f;
}

void ResonanceTamer::updateParameters(bool enabledSwitch, float sensitivityParam, float frequencyHz,
                                      float depthDb) noexcept
{
    enabled = enabledSwitch && depthDb > 0.01f;
    sensitivity = std::clamp(1.5f * sensitivityParam, 0.1f, 2.0f);
    depth = -depthDb;

    const float f = std::clamp(frequencyHz, 2000.0f, 5000.0f);
    if (std::abs(f - frequency) > 10.0f)
    {
        frequency = f;
        *bandDetector.coefficients = juce::dsp::IIR::ArrayCoefficients<float>::makeBandPass(designRate(), designFrequency(f), bandQ);
        cutFilter.setCutoffFrequency(designFrequency(f));
    }
}

void ResonanceTamer::reset() noexcept
{
    bandDetector.reset();
    cutFilter.reset();
    envelope = 0.0f;
}

void ResonanceTamer::process(float* left, float* right, int numSamples) noexcept
{
    if (! enabled || left == nullptr || numSamples <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;
    const float deepest = depth < 0.0f ? depth : 0.0f;
    // The cut filter's band-pass peaks at its resonance; normalised to unity, the target
    // frequency is scaled by exactly the computed gain and never inverted.
    constexpr float bandNormalisation = 1.0f / bandQ;

    for (int i = 0; i < numSamples; ++i)
    {
        const float l = left[i];
        const float r = right != nullptr ? right[i] : l;
        // The mid signal: a mono source fed to both channels is detected exactly as on one.
        const float level = std::abs(bandDetector.processSample(0.5f * (l + r))) * sensitivity;

        const float c = level > envelope ? attackCoeff : releaseCoeff;
        envelope = c * envelope + (1.0f - c) * level;

        const float cutDb = std::clamp(envelope * -18.0f, deepest, 0.0f);
        const float gain = cutDb > -100.0f ? std::pow(10.0f, 0.05f * cutDb) : 0.0f;
        const float cut = (gain - 1.0f) * bandNormalisation;
        const float yl = l + cut * cutFilter.processSample(0, l);
        const float yr = right != nullptr ? r + cut * cutFilter.processSample(1, r) : 0.0f;

        if (! std::isfinite(yl) || ! std::isfinite(yr))
        {
            // A non-finite sample would stay in both filters and the follower for good.
            reset();
            left[i] = 0.0f;
            if (right != nullptr)
                right[i] = 0.0f;
            continue;
        }

        left[i] = yl;
        if (right != nullptr)
            right[i] = yr;
    }
}
} // namespace Kordo::DSP
