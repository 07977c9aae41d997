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
    // The settings, the envelope and the integrators as local copies for the block: through the
    // members, the compiler would store and reload them on every sample, inside the recursions,
    // because the samples might alias them.
    const float drive = sensitivity * 10.0f, base = baseFrequency, rise = attackCoeff, fall = releaseCoeff;
    const float toRadians = radiansPerHz;
    float env = envelope;
    float cutoff = filter.cutoff;
    SweptBandPass band = filter;
    // The highest centre stays within the polynomial tangent's range at every rate above about
    // 5 kHz: then every cut-off takes it, as warpedGain would, with no branch in the loop.
    const bool polynomialGains = ceiling * toRadians <= 0.6f;

    // A piece at a time: the envelope (each step depends on the one before), then the cut-offs
    // and the filter's step weights in vector lanes (an exponential, a tangent and a division per
    // sample, none depending on the filter), then the band-pass's own recursion.
    constexpr int pieceLength = 64;
    float gains[pieceLength];
    // The band-pass's step as sums of products over its two states and the input (v = g h (x -
    // (g + damping) s1 - s2), band = v + s1, s1 += 2v, s2 += 2g band, written out with e = g h and
    // q = e (g + damping)): a sample waits on the one before through a multiply and two adds instead
    // of the filter's own chain of seven operations. The same filter; only the rounding differs.
    float bandFromS1[pieceLength], fromInput[pieceLength], s1FromS1[pieceLength], s2FromS1[pieceLength],
        s2FromS2[pieceLength];
    for (int offset = 0; offset < numSamples; offset += pieceLength)
    {
        const int n = std::min(pieceLength, numSamples - offset);
        float* l = left + offset;
        float* r = stereo ? right + offset : nullptr;

        for (int i = 0; i < n; ++i)
        {
            const float target = drive * std::abs(l[i]);
            const float c = target > env ? rise : fall;
            env = c * env + (1.0f - c) * target;
            if (env > 1.0f)
                env = 1.0f;
            else if (! std::isfinite(env))
                env = 0.0f; // a NaN input must not freeze the sweep for good
            gains[i] = env;
        }

        for (int i = 0; i < n; ++i)
        {
            // 2^(2.6 envelope) as 2^2.6 x e^(2.6 ln2 (envelope - 1)): the envelope is at most 1,
            // so the exponent stays in the fast exponential's range.
            const float f = 6.06286627f * Engine::expNonPositive(1.80218267f * (gains[i] - 1.0f)) * base;
            // Written as "not at or above the floor" so that a NaN frequency also lands on the floor.
            const float floored = Engine::selectBits(f >= minimumCentreHz, std::min(f, ceiling), minimumCentreHz);
            gains[i] = floored;
        }
        cutoff = gains[n - 1];
        if (polynomialGains)
            for (int i = 0; i < n; ++i)
                gains[i] = Engine::warpedGainPolynomial(gains[i] * toRadians);
        else
            for (int i = 0; i < n; ++i)
                gains[i] = Engine::warpedGain(gains[i] * toRadians);
        for (int i = 0; i < n; ++i)
        {
            const float g = gains[i];
            const float e = g / (1.0f + damping * g + g * g);
            const float q = e * (g + damping);
            bandFromS1[i] = 1.0f - q;
            fromInput[i] = e;
            s1FromS1[i] = -2.0f * q;
            s2FromS1[i] = 2.0f * g * (1.0f - q);
            s2FromS2[i] = -2.0f * g * e;
        }

        for (int i = 0; i < n; ++i)
        {
            const auto bandPass = [&band, &bandFromS1, &fromInput, &s1FromS1, &s2FromS1, &s2FromS2, i](int ch, float x) noexcept
            {
                float& s1 = band.s1[ch];
                float& s2 = band.s2[ch];
                const float e = fromInput[i];
                const float ex = e * x;
                const float y = (bandFromS1[i] * s1 - e * s2) + ex;
                const float d1 = s1FromS1[i] * s1 - 2.0f * e * s2;
                const float d2 = s2FromS1[i] * s1 + s2FromS2[i] * s2;
                // The input's part joins the state first: it does not wait for the step before.
                s1 = (s1 + 2.0f * ex) + d1;
                s2 = (s2 - s2FromS2[i] * x) + d2;
                if (std::isfinite(y))
                    return y;
                // The integrators would keep a non-finite value forever; start again from silence.
                band.reset();
                return 0.0f;
            };

            l[i] = outputGain * bandPass(0, l[i]);
            if (r != nullptr)
                r[i] = outputGain * bandPass(1, r[i]);
        }
    }
    band.cutoff = cutoff;
    filter = band;
    envelope = env;
}
} // namespace Kordo::DSP
