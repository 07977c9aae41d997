#include "dsp/amp/WahPedal.h"

#include "engine/FastMath.h"
#include "engine/WarpedGain.h"

#include <algorithm>
#include <cmath>

namespace Kordo::DSP
{
void WahPedal::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    radiansPerHz = static_cast<float>(juce::MathConstants<double>::pi / sampleRate);
    preparedChannels = std::min(static_cast<int>(spec.numChannels), 2);
    filter.reset();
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
    // The filter divides by its resonance; a NaN or non-positive value would turn the whole
    // pedal into NaN until the next reset.
    if (resonance > 0.0f)
        filter.setResonance(resonance);
    baseFrequency = wahFreq;
    sensitivity = wahSens;
}

void WahPedal::process(float* left, float* right, int numSamples) noexcept
{
    if (left == nullptr || numSamples <= 0 || preparedChannels < 1)
        return;

    const bool stereo = right != nullptr && preparedChannels >= 2;
    const float ceiling = std::min(static_cast<float>(0.49 * sampleRate), maximumCentreHz);
    const float damping = filter.damping;
    float cutoff = filter.cutoff;
    // The envelope and the integrators as local copies for the block: through the members, the
    // compiler would store and reload them on every sample, inside the recursions, because the
    // samples might alias them.
    float env = envelope;
    SweptBandPass band = filter;

    for (int i = 0; i < numSamples; ++i)
    {
        const float target = sensitivity * 10.0f * std::abs(left[i]);
        const float c = target > env ? attackCoeff : releaseCoeff;
        env = c * env + (1.0f - c) * target;
        if (env > 1.0f)
            env = 1.0f;
        else if (! std::isfinite(env))
            env = 0.0f; // a NaN input must not freeze the sweep for good

        // 2^(2.6 envelope) as 2^2.6 x e^(2.6 ln2 (envelope - 1)): the envelope is at most 1, so
        // the exponent stays in the fast exponential's range.
        const float f = 6.06286627f * Engine::expNonPositive(1.80218267f * (env - 1.0f)) * baseFrequency;
        // Written as "not at or above the floor" so that a NaN frequency also lands on the floor.
        cutoff = ! (f >= minimumCentreHz) ? minimumCentreHz : std::min(f, ceiling);

        const float g = Engine::warpedGain(cutoff * radiansPerHz);
        const float h = 1.0f / (1.0f + damping * g + g * g);
        const float gR = g + damping;
        const auto bandPass = [&band, g, h, gR](int ch, float x) noexcept
        {
            float& s1 = band.s1[ch];
            float& s2 = band.s2[ch];
            const float yHP = h * (x - s1 * gR - s2);
            const float yBP = yHP * g + s1;
            s1 = yHP * g + yBP;
            const float yLP = yBP * g + s2;
            s2 = yBP * g + yLP;
            if (std::isfinite(yBP))
                return yBP;
            // The integrators would keep a non-finite value forever; start again from silence.
            band.reset();
            return 0.0f;
        };

        left[i] = outputGain * bandPass(0, left[i]);
        if (stereo)
            right[i] = outputGain * bandPass(1, right[i]);
    }
    band.cutoff = cutoff;
    filter = band;
    envelope = env;
}
} // namespace Kordo::DSP
