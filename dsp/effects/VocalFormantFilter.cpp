#include "dsp/effects/VocalFormantFilter.h"

#include "dsp/effects/ReverbTank.h"
#include "engine/VectorClones.h"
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

// The filter runs in pieces of this many samples (see process).
constexpr int pieceLength = 16;

/** One band-pass's step at warped gain g, written as what it does to its two states and the
    input. The state-variable filter's own form (v = g h (x - (g + 1/4) s1 - s2), band = v + s1,
    s1 += 2v, s2 += 2g band, h = 1 / (1 + g / 4 + g^2)) chains seven operations from one sample's
    states to the next's; as sums of products over s1, s2 and x it chains one multiply and two
    adds. The same filter; only the rounding differs. With e = g h and q = e (g + 1/4):
    band = (1 - q) s1 - e s2 + e x, s1 += -2q s1 - 2e s2 + 2e x, s2 += 2g band. */
struct StepWeights
{
    float bandFromS1[pieceLength], fromInput[pieceLength], s1FromS1[pieceLength], s2FromS1[pieceLength],
        s2FromS2[pieceLength];
};

/** The step weights of a piece of warped gains; none of it depends on the filters, so it runs in
    vector lanes. */
VARN_INLINE_INTO_CLONES void stepWeights(const float* gain, int n, StepWeights& w) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float g = gain[i];
        const float e = g / (1.0f + formantDamping * g + g * g);
        const float q = e * (g + formantDamping);
        w.bandFromS1[i] = 1.0f - q;
        w.fromInput[i] = e;
        w.s1FromS1[i] = -2.0f * q;
        w.s2FromS1[i] = 2.0f * g * (1.0f - q);
        w.s2FromS2[i] = -2.0f * g * e;
    }
}

/** One sample through a band-pass with the step weights of its sample i: its band output. */
inline float formantBandPass(VocalFormantFilter::BandPass& f, const StepWeights& w, int i, float x) noexcept
{
    const float e = w.fromInput[i];
    const float ex = e * x;
    const float band = (w.bandFromS1[i] * f.s1 - e * f.s2) + ex;
    const float d1 = w.s1FromS1[i] * f.s1 - 2.0f * e * f.s2;
    const float d2 = w.s2FromS1[i] * f.s1 + w.s2FromS2[i] * f.s2;
    // The input's part joins the state first: it does not wait for the step before.
    f.s1 = (f.s1 + 2.0f * ex) + d1;
    f.s2 = (f.s2 - w.s2FromS2[i] * x) + d2;
    return band;
}

/** States this small only decay on as denormals: let them go to zero. */
inline void snapFormantStates(VocalFormantFilter::BandPass& f) noexcept
{
    for (float* s : { &f.s1, &f.s2 })
        if (! (*s < -1.0e-8f || *s > 1.0e-8f))
            *s = 0.0f;
}

/** What places a piece's vowel: the settings of the block and the rate. */
struct VowelShape
{
    float sensitivity, vowel;
};

/** Both formants' cut-offs for a piece of LFO phases and envelope levels. */
VARN_INLINE_INTO_CLONES void formantCutoffs(VowelShape shape, const float* phases, const float* envelopes, int n,
                                            float* cutoff1, float* cutoff2) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        // The LFO adds up to half a vowel step, a full-level note up to 3 x sensitivity steps.
        float position = (0.5f * ReverbTank::lfoSineInLanes(6.2831855f * phases[i]) + 0.5f) * 0.5f
                         + envelopes[i] * shape.sensitivity * 3.0f + shape.vowel;
        const float below4 = position < 4.0f ? position : 4.0f;
        position = position > 0.0f ? below4 : 0.0f; // a NaN counts as A
        // The row (the whole part) and the table entries are picked by comparing the position
        // rather than by a conversion and an index, which keep the loop out of vector lanes;
        // the next row is one above, 4 stays at 4.
        const bool from1 = position >= 1.0f, from2 = position >= 2.0f, from3 = position >= 3.0f, at4 = position >= 4.0f;
        const float whole = (from1 ? 1.0f : 0.0f) + (from2 ? 1.0f : 0.0f) + (from3 ? 1.0f : 0.0f) + (at4 ? 1.0f : 0.0f);
        const float frac = position - whole;
        const auto row = [=](const std::array<float, 5>& table)
        {
            const float lower = from1 ? table[1] : table[0];
            const float upper = from3 ? table[3] : table[2];
            const float upperOrTop = at4 ? table[4] : upper;
            return from2 ? upperOrTop : lower;
        };
        const auto next = [=](const std::array<float, 5>& table)
        {
            const float lower = from1 ? table[2] : table[1];
            const float upper = from3 ? table[4] : table[3];
            return from2 ? upper : lower;
        };
        cutoff1[i] = row(firstFormant) + (next(firstFormant) - row(firstFormant)) * frac;
        cutoff2[i] = row(secondFormant) + (next(secondFormant) - row(secondFormant)) * frac;
    }
}

/** Both band-passes' step weights for a piece of cut-offs where the polynomial tangent holds. */
VARN_INLINE_INTO_CLONES void polynomialWeights(const float* cutoff1, const float* cutoff2, int n, float radiansPerHz,
                                               StepWeights& weights1, StepWeights& weights2) noexcept
{
    float gain1[pieceLength], gain2[pieceLength];
    for (int i = 0; i < n; ++i)
    {
        gain1[i] = Engine::warpedGainPolynomial(cutoff1[i] * radiansPerHz);
        gain2[i] = Engine::warpedGainPolynomial(cutoff2[i] * radiansPerHz);
    }
    stepWeights(gain1, n, weights1);
    stepWeights(gain2, n, weights2);
}

/** polynomialWeights in eight lanes, for processors that have them: two polynomials and two
    divisions per sample are the larger part of the filter's work. Built without fused
    multiply-adds (AVX2 alone does not bring them), so every lane rounds as the four-lane build
    does: the same samples on any processor. */
#if defined(__GNUC__) && defined(__x86_64__)
[[gnu::target("avx2")]] void polynomialWeightsEightLanes(const float* cutoff1, const float* cutoff2, int n,
                                                         float radiansPerHz, StepWeights& weights1,
                                                         StepWeights& weights2) noexcept
{
    polynomialWeights(cutoff1, cutoff2, n, radiansPerHz, weights1, weights2);
}

const bool eightLanes = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#else
void polynomialWeightsEightLanes(const float* cutoff1, const float* cutoff2, int n, float radiansPerHz,
                                 StepWeights& weights1, StepWeights& weights2) noexcept
{
    polynomialWeights(cutoff1, cutoff2, n, radiansPerHz, weights1, weights2);
}

constexpr bool eightLanes = false;
#endif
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

    // Three passes over each piece: the envelope and LFO phase a sample at a time (each depends
    // on the one before), then the vowel position, both cut-offs and the band-passes' step
    // weights for the whole piece in vector lanes (two tangents and two divisions per sample, none
    // depending on the filters), then the band-passes' own recursion. The same arithmetic per sample as one
    // pass would do. Short pieces: the recursion waits on itself at every step, and the processor
    // can then work ahead on the next piece's vector passes while it waits.
    float envelopes[pieceLength], phases[pieceLength];
    StepWeights weights1, weights2;
    float cutoff1[pieceLength], cutoff2[pieceLength];

    // The highest formant reached is the largest table entry: below it the polynomial tangent
    // holds for every position (only rates under about 12 kHz take the library's).
    const bool polynomial = secondFormant[2] * radiansPerHz <= 0.6f;
    const float increment = static_cast<float>(static_cast<double>(lfoRate) / sampleRate);
    const VowelShape shape { sensitivity, vowel };

    for (int offset = 0; offset < numSamples; offset += pieceLength)
    {
        const int n = std::min(pieceLength, numSamples - offset);
        float* piece = samples + offset;

        // Local copies: the compiler cannot know the samples do not alias the members, and would
        // store and reload them on every sample, inside the recursions.
        float env = envelope, phase = lfoPhase;
        for (int i = 0; i < n; ++i)
        {
            const float level = std::abs(piece[i]);
            const float coef = level > env ? attackCoef : releaseCoef;
            env = coef * env + (1.0f - coef) * level;
            // Only a non-finite input makes the envelope non-finite: start it over, or the vowel
            // would stay lost until the next reset.
            if (! std::isfinite(env))
                env = 0.0f;
            envelopes[i] = env;

            phase += increment;
            if (phase >= 1.0f)
                phase -= 1.0f;
            phases[i] = phase;
        }
        envelope = env;
        lfoPhase = phase;

        formantCutoffs(shape, phases, envelopes, n, cutoff1, cutoff2);
        if (polynomial && eightLanes)
            polynomialWeightsEightLanes(cutoff1, cutoff2, n, radiansPerHz, weights1, weights2);
        else if (polynomial)
            polynomialWeights(cutoff1, cutoff2, n, radiansPerHz, weights1, weights2);
        else
        {
            float gain1[pieceLength], gain2[pieceLength];
            for (int i = 0; i < n; ++i)
            {
                gain1[i] = warpedGain(cutoff1[i] * radiansPerHz);
                gain2[i] = warpedGain(cutoff2[i] * radiansPerHz);
            }
            stepWeights(gain1, n, weights1);
            stepWeights(gain2, n, weights2);
        }

        BandPass band1 = formant1, band2 = formant2;
        const float dry = 1.0f - mix, wet = 1.5f * mix;
        for (int i = 0; i < n; ++i)
        {
            const float x = piece[i];
            const float voiced = formantBandPass(band1, weights1, i, x) + formantBandPass(band2, weights2, i, x);
            if (! std::isfinite(voiced)) // the band-passes would keep it for good: clear them
            {
                band1.reset();
                band2.reset();
                piece[i] = 0.0f;
                continue;
            }
            piece[i] = dry * x + wet * voiced;
        }
        formant1 = band1;
        formant2 = band2;
        formant1.cutoff = cutoff1[n - 1];
        formant2.cutoff = cutoff2[n - 1];
    }
    snapFormantStates(formant1);
    snapFormantStates(formant2);
}
} // namespace Kordo::DSP
