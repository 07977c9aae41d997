#include "dsp/effects/VocalFormantFilter.h"

#include "dsp/effects/ReverbTank.h"
#include "engine/WarpedGain.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Kordo::DSP
{
namespace
{
using Kordo::Engine::warpedGain;

// First and second formants of A, E, I, O, U in Hz.
constexpr std::array<float, 5> firstFormant { 730.0f, 530.0f, 270.0f, 500.0f, 300.0f };
constexpr std::array<float, 5> secondFormant { 1090.0f, 1840.0f, 2290.0f, 700.0f, 870.0f };

constexpr float formantDamping = 0.25f; // 1 / resonance 4

/** One sample through a band-pass of warped gain g: the state-variable filter's band output. */
inline float formantBandPass(VocalFormantFilter::BandPass& f, float g, float x) noexcept
{
    const float h = 1.0f / (1.0f + formantDamping * g + g * g);
    const float yHP = h * (x - f.s1 * (g + formantDamping) - f.s2);
    const float yBP = yHP * g + f.s1;
    f.s1 = yHP * g + yBP;
    const float yLP = yBP * g + f.s2;
    f.s2 = yBP * g + yLP;
    return yBP;
}

/** States this small only decay on as denormals: let them go to zero. */
inline void snapFormantStates(VocalFormantFilter::BandPass& f) noexcept
{
    for (float* s : { &f.s1, &f.s2 })
        if (! (*s < -1.0e-8f || *s > 1.0e-8f))
            *s = 0.0f;
}
} // namespace

void VocalFormantFilter::prepare(double newSampleRate, int)
{
    sampleRate = newSampleRate;
    radiansPerHz = static_cast<float>(3.141592653589793 / newSampleRate);
    formant1.reset();
    formant2.reset();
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
        float position = (0.5f * ReverbTank::lfoSine(6.2831855f * lfoPhase) + 0.5f) * 0.5f + envelope * sensitivity * 3.0f + vowel;
        position = position > 0.0f ? std::min(position, 4.0f) : 0.0f; // a NaN counts as A
        const auto row = static_cast<size_t>(position);
        const auto next = std::min(row, size_t { 3 }) + 1;
        const float frac = position - static_cast<float>(row);
        formant1.cutoff = firstFormant[row] + (firstFormant[next] - firstFormant[row]) * frac;
        formant2.cutoff = secondFormant[row] + (secondFormant[next] - secondFormant[row]) * frac;

        const float voiced = formantBandPass(formant1, warpedGain(formant1.cutoff * radiansPerHz), x)
                             + formantBandPass(formant2, warpedGain(formant2.cutoff * radiansPerHz), x);
        if (! std::isfinite(voiced)) // the band-passes would keep it for good: clear them
        {
            formant1.reset();
            formant2.reset();
            samples[i] = 0.0f;
            continue;
        }
        samples[i] = (1.0f - mix) * x + 1.5f * mix * voiced;
    }
    snapFormantStates(formant1);
    snapFormantStates(formant2);
}
} // namespace Kordo::DSP
