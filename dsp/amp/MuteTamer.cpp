#include "dsp/amp/MuteTamer.h"

#include "engine/FastMath.h"
#include "engine/SampleBits.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace Kordo::DSP
{
namespace
{
constexpr float bandFrequency = 200.0f;
} // namespace

void MuteTamer::prepare(int, double newSampleRate) // the filters need no block-sized state
{
    sampleRate = newSampleRate;
    // The framework's designs are meaningless without a rate; keep the filters finite anyway.
    const double designRate = sampleRate > 0.0 ? sampleRate : 44100.0;

    const juce::dsp::IIR::Coefficients<float> design(
        juce::dsp::IIR::ArrayCoefficients<float>::makeBandPass(designRate, bandFrequency, 1.0f));
    const float* c = design.getRawCoefficients(); // b0, b1, b2, a1, a2 over a0
    bandDetector = { c[0], c[1], c[2], c[3], c[4], 0.0f, 0.0f };

    // The state-variable band-pass at resonance 1 (damping 1). Its step, with v = g h (x - (g + 1) s1
    // - s2) and band = v + s1, moves s1 by 2v and s2 by 2g band; written out over s1, s2 and x, with
    // e = g h and q = e (g + 1).
    const double g = std::tan(juce::MathConstants<double>::pi * bandFrequency / designRate);
    const double damping = 1.0;
    const double e = g / (1.0 + damping * g + g * g);
    const double q = e * (g + damping);
    const auto f = [](double v) { return static_cast<float>(v); };
    cutFilter = { f(-2.0 * q), f(-2.0 * e), f(2.0 * e), f(2.0 * g * (1.0 - q)), f(-2.0 * g * e), f(2.0 * g * e),
                  f(1.0 - q), f(-e), f(e), 0.0f, 0.0f };

    const auto rate = static_cast<float>(designRate);
    attackCoeff = 1.0f - std::exp(-1.0f / (0.012f * rate));
    releaseCoeff = 1.0f - std::exp(-1.0f / (0.08f * rate));
    smoothingCoeff = 1.0f - std::exp(-juce::MathConstants<float>::twoPi * 25.0f / rate);
    gainCoeff = 1.0f - std::exp(-1.0f / (0.005f * rate));

    envelope = 0.0f;
    smoothedEnvelope = 0.0f;
    cutGain = 1.0f;
}

void MuteTamer::clearFilters() noexcept
{
    bandDetector.s0 = bandDetector.s1 = 0.0f;
    cutFilter.s1 = cutFilter.s2 = 0.0f;
}

void MuteTamer::reset() noexcept
{
    clearFilters();
    envelope = 0.0f;
    smoothedEnvelope = 0.0f;
    cutGain = 1.0f;
}

bool MuteTamer::sameStateAs(const MuteTamer& other) const noexcept
{
    // The filters are plain runs of floats; the rest is compared value by value.
    static_assert(sizeof(BandDetector) == 7 * sizeof(float) && sizeof(CutFilter) == 11 * sizeof(float));
    const auto sameFloats = [](const auto& a, const auto& b)
    { return Engine::sameSampleBits(reinterpret_cast<const float*>(&a), reinterpret_cast<const float*>(&b),
                                    static_cast<int>(sizeof a / sizeof(float))); };
    const float mine[] { depth, envelope, smoothedEnvelope, cutGain, attackCoeff, releaseCoeff, smoothingCoeff, gainCoeff };
    const float theirs[] { other.depth, other.envelope, other.smoothedEnvelope, other.cutGain, other.attackCoeff,
                           other.releaseCoeff, other.smoothingCoeff, other.gainCoeff };
    return enabled == other.enabled && sameFloats(mine, theirs) && sameFloats(bandDetector, other.bandDetector)
           && sameFloats(cutFilter, other.cutFilter);
}

void MuteTamer::setDepth(float tamerDepth) noexcept
{
    depth = tamerDepth * -12.0f;
    enabled = tamerDepth > 0.01f;
}

/** One channel's filters, followers and coefficients as local values for a block: through the
    members, the compiler would store and reload every state on every sample, inside the
    recursions, because the samples might alias them. One sample's steps are shared by the piece
    passes and the careful loop, so both give the same bits. */
struct MuteTamer::Steps
{
    BandDetector d;
    CutFilter f;
    float env, smoothed, gain;
    float attackCoeff, releaseCoeff, smoothingCoeff, gainCoeff;
    float deepest, cutScale;

    explicit Steps(const MuteTamer& t) noexcept
        : d(t.bandDetector), f(t.cutFilter), env(t.envelope), smoothed(t.smoothedEnvelope), gain(t.cutGain),
          attackCoeff(t.attackCoeff), releaseCoeff(t.releaseCoeff), smoothingCoeff(t.smoothingCoeff),
          gainCoeff(t.gainCoeff), deepest(t.depth < 0.0f ? t.depth : 0.0f), cutScale(4.0f * t.depth)
    {
    }

    void storeInto(MuteTamer& t) const noexcept
    {
        t.bandDetector = d;
        t.cutFilter = f;
        t.envelope = env;
        t.smoothedEnvelope = smoothed;
        t.cutGain = gain;
    }

    float follow(float x) noexcept
    {
        const float detected = d.b0 * x + d.s0;
        d.s0 = d.b1 * x - d.a1 * detected + d.s1;
        d.s1 = d.b2 * x - d.a2 * detected;
        const float band = std::abs(detected);
        env += (band - env) * (env < band ? attackCoeff : releaseCoeff);
        smoothed += (env - smoothed) * smoothingCoeff;
        return smoothed;
    }

    float cutTarget(float level) const noexcept
    {
        // Full depth is reached at a smoothed band level of 0.25; std::clamp's choices as mask
        // selects, so a loop of these runs in vector lanes. 10^(cutDb / 20) as
        // e^(cutDb ln10 / 20); the cut is never a boost, so the exponent is never positive.
        const float scaled = level * cutScale;
        const float cutDb = Engine::selectBits(scaled < deepest, deepest, Engine::selectBits(0.0f < scaled, 0.0f, scaled));
        return Engine::selectBits(cutDb > -100.0f, Engine::expNonPositive(0.115129255f * cutDb), 0.0f);
    }

    float cut(float x, float target) noexcept
    {
        gain += (target - gain) * gainCoeff;
        const float band = (f.bandFromS1 * f.s1 + f.bandFromS2 * f.s2) + f.bandFromIn * x;
        const float d1 = f.s1FromS1 * f.s1 + f.s1FromS2 * f.s2;
        const float d2 = f.s2FromS1 * f.s1 + f.s2FromS2 * f.s2;
        // The input's part added to the state first: it does not wait for the step before.
        f.s1 = (f.s1 + f.s1FromIn * x) + d1;
        f.s2 = (f.s2 + f.s2FromIn * x) + d2;
        return x + (gain - 1.0f) * band;
    }

    /** The piece's outputs, computed from the states it started with (before), go out when all
        are finite; otherwise the piece runs again sample by sample, which clears everything where
        a non-finite sample appears (it would stay in both filters and the followers for good). */
    void finishPiece(const Steps& before, const float* outputs, float* piece, int n) noexcept
    {
        if (! Engine::anyNonFinite(outputs, n))
        {
            std::copy(outputs, outputs + n, piece);
            return;
        }
        *this = before;
        for (int i = 0; i < n; ++i)
        {
            const float y = cut(piece[i], cutTarget(follow(piece[i])));
            if (! std::isfinite(y))
            {
                d.s0 = d.s1 = 0.0f;
                f.s1 = f.s2 = 0.0f;
                env = 0.0f;
                smoothed = 0.0f;
                gain = 1.0f;
                piece[i] = 0.0f;
                continue;
            }
            piece[i] = y;
        }
    }
};

namespace
{
// A piece at a time: the detector and its followers (each step depends on the one before), then
// the cut's exponential in vector lanes, then the cut gain's glide and the cut filter.
constexpr int pieceLength = 64;
} // namespace

void MuteTamer::process(float* samples, int numSamples) noexcept
{
    if (! enabled || samples == nullptr || numSamples <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;
    Steps st(*this);
    float targets[pieceLength], outputs[pieceLength];
    for (int offset = 0; offset < numSamples; offset += pieceLength)
    {
        const int n = std::min(pieceLength, numSamples - offset);
        float* piece = samples + offset;
        const Steps before = st;
        for (int i = 0; i < n; ++i)
            targets[i] = st.follow(piece[i]);
        for (int i = 0; i < n; ++i)
            targets[i] = st.cutTarget(targets[i]);
        for (int i = 0; i < n; ++i)
            outputs[i] = st.cut(piece[i], targets[i]);
        st.finishPiece(before, outputs, piece, n);
    }
    st.storeInto(*this);
}

void MuteTamer::processPair(MuteTamer& left, MuteTamer& right, float* leftSamples, float* rightSamples,
                            int numSamples) noexcept
{
    // One side switched off, or both sides on one buffer (the right would then tame what the left
    // already tamed): one after the other.
    const bool overlapping = leftSamples != nullptr && rightSamples != nullptr && numSamples > 0
                             && std::less<const float*>()(leftSamples, rightSamples + numSamples)
                             && std::less<const float*>()(rightSamples, leftSamples + numSamples);
    if (&left == &right || ! left.enabled || ! right.enabled || leftSamples == nullptr || rightSamples == nullptr
        || numSamples <= 0 || overlapping)
    {
        left.process(leftSamples, numSamples);
        right.process(rightSamples, numSamples);
        return;
    }
    if (Engine::sameSampleBits(leftSamples, rightSamples, numSamples) && left.sameStateAs(right))
    {
        left.process(leftSamples, numSamples);
        std::copy(leftSamples, leftSamples + numSamples, rightSamples);
        Steps(left).storeInto(right);
        return;
    }

    juce::ScopedNoDenormals noDenormals;
    Steps l(left), r(right);
    float targetsL[pieceLength], targetsR[pieceLength], outputsL[pieceLength], outputsR[pieceLength];
    for (int offset = 0; offset < numSamples; offset += pieceLength)
    {
        const int n = std::min(pieceLength, numSamples - offset);
        float* pieceL = leftSamples + offset;
        float* pieceR = rightSamples + offset;
        const Steps beforeL = l, beforeR = r;
        for (int i = 0; i < n; ++i)
        {
            targetsL[i] = l.follow(pieceL[i]);
            targetsR[i] = r.follow(pieceR[i]);
        }
        for (int i = 0; i < n; ++i)
            targetsL[i] = l.cutTarget(targetsL[i]);
        for (int i = 0; i < n; ++i)
            targetsR[i] = r.cutTarget(targetsR[i]);
        for (int i = 0; i < n; ++i)
        {
            outputsL[i] = l.cut(pieceL[i], targetsL[i]);
            outputsR[i] = r.cut(pieceR[i], targetsR[i]);
        }
        l.finishPiece(beforeL, outputsL, pieceL, n);
        r.finishPiece(beforeR, outputsR, pieceR, n);
    }
    l.storeInto(left);
    r.storeInto(right);
}
} // namespace Kordo::DSP
