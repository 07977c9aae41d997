#include "dsp/effects/VocalFormantFilter.h"

#include <array>
#include <cmath>

namespace Kordo::DSP
{
namespace
{
// First and second formants of A, E, I, O, U in Hz.
constexpr std::array<float, 5> firstFormant { 730.0f, 530.0f, 270.0f, 500.0f, 300.0f };
constexpr std::array<float, 5> secondFormant { 1090.0f, 1840.0f, 2290.0f, 700.0f, 870.0f };
} // namespace

void VocalFormantFilter::prepare(double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    const juce::dsp::ProcessSpec spec { newSampleRate, static_cast<juce::uint32>(juce::jmax(0, maximumBlockSize)), 1 };
    for (auto* filter : { &formant1, &formant2 })
    {
        filter->prepare(spec);
        filter->setType(juce::dsp::StateVariableTPTFilterType::bandpass);
        filter->setResonance(4.0f);
    }
    attackCoef = static_cast<float>(std::exp(-1.0 / (0.005 * newSampleRate)));
    releaseCoef = static_cast<float>(std::exp(-1.0 / (0.08 * newSampleRate)));
    envelope = 0.0f;
    lfoPhase = 0.0f;
}

void VocalFormantFilter::reset() noexcept
{
    formant1.reset();
    formant2.reset();
    envelope = 0.0f;
    lfoPhase = 0.0f;
}

void VocalFormantFilter::process(float* samples, int numSamples) noexcept
{
    if (! enabled || mix < 0.001f || numSamples < 1 || samples == nullptr)
        return;

    const float increment = static_cast<float>(static_cast<double>(lfoRate) / sampleRate);
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];
        const float level = std::abs(x);
        const float coef = level > envelope ? attackCoef : releaseCoef;
        envelope = coef * envelope + (1.0f - coef) * level;
        // Only a non-finite input makes the envelope non-finite: start it over, or the vowel
        // would stay lost until the next reset.
        if (! std::isfinite(envelope))
            envelope = 0.0f;

        lfoPhase += increment;
        if (lfoPhase >= 1.0f)
            lfoPhase -= 1.0f;

        // The LFO adds up to half a vowel step, a full-level note up to 3 x sensitivity steps.
        float position = (0.5f * std::sin(6.2831855f * lfoPhase) + 0.5f) * 0.5f + envelope * sensitivity * 3.0f + vowel;
        position = position > 0.0f ? juce::jmin(position, 4.0f) : 0.0f; // a NaN counts as A
        const auto row = static_cast<size_t>(position);
        const auto next = juce::jmin(row, size_t { 3 }) + 1;
        const float frac = position - static_cast<float>(row);
        formant1.setCutoffFrequency(firstFormant[row] + (firstFormant[next] - firstFormant[row]) * frac);
        formant2.setCutoffFrequency(secondFormant[row] + (secondFormant[next] - secondFormant[row]) * frac);

        const float voiced = formant1.processSample(0, x) + formant2.processSample(0, x);
        if (! std::isfinite(voiced)) // the band-passes would keep it for good: clear them
        {
            formant1.reset();
            formant2.reset();
            samples[i] = 0.0f;
            continue;
        }
        samples[i] = (1.0f - mix) * x + 1.5f * mix * voiced;
    }
    formant1.snapToZero();
    formant2.snapToZero();
}
} // namespace Kordo::DSP
