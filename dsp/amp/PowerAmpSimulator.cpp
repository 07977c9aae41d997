#include "dsp/amp/PowerAmpSimulator.h"

#include "dsp/amp/AmpStageLanes.h"

#include "engine/FastMath.h"
#include "core/ParameterSnapshot.h"
#include "engine/SmoothedValueRules.h"
#include "engine/VectorClones.h"

#include <algorithm>
#include <cmath>

namespace Kordo::DSP
{
namespace
{
constexpr double butterworthQ = 0.707;

// Shorter sag times than these make the supply pump audibly on every pick stroke.
constexpr float minimumAttackMs = 5.0f;
constexpr float minimumReleaseMs = 60.0f;

float followerCoefficient(double sampleRate, float milliseconds) noexcept
{
    const auto samples = static_cast<float>(sampleRate * static_cast<double>(milliseconds) / 1000.0);
    return 1.0f - std::exp(-1.0f / samples);
}

// std::max would let a NaN through; a NaN time acts as the shortest one.
float atLeast(float value, float minimum) noexcept { return value > minimum ? value : minimum; }

// Both passes are built for processors with fused multiply-adds as well: the followers' chain of
// dependent arithmetic is then one multiply-add and a max per sample.
VARN_INLINE_INTO_CLONES void followSag(const Kordo::Engine::AttackReleaseStep& step, float smoothKeep, float smoothCoeff,
                                       const float* x, float* followed, int n, float& envelopeRef, float& smoothedRef) noexcept
{
    float envelope = envelopeRef, smoothed = smoothedRef;
    for (int i = 0; i < n; ++i)
    {
        // The supply sags mostly on the positive half-wave: a negative sample counts at 0.3.
        const float level = std::max(x[i], 0.0f) * 0.7f + std::abs(x[i]) * 0.3f;
        envelope = step(envelope, level);
        smoothed = smoothed * smoothKeep + envelope * smoothCoeff;
        followed[i] = smoothed;
    }
    envelopeRef = envelope;
    smoothedRef = smoothed;
}

VARN_VECTOR_CLONES void powerAmpFollowSag(const Kordo::Engine::AttackReleaseStep& step, float smoothKeep, float smoothCoeff,
                                          const float* x, float* followed, int n, float& envelopeRef, float& smoothedRef) noexcept
{
    followSag(step, smoothKeep, smoothCoeff, x, followed, n, envelopeRef, smoothedRef);
}

/** The gain curve is not a recurrence: a vectorised pass. gains may be null (a fixed gain). */
VARN_INLINE_INTO_CLONES void applySag(float* x, const float* followed, const float* gains, float gain, float sagAmount, int n) noexcept
{
    if (gains != nullptr)
        for (int i = 0; i < n; ++i)
            x[i] = (1.0f - sagAmount * Kordo::Engine::tanhRational(1.8f * followed[i])) * x[i] * gains[i];
    else
        for (int i = 0; i < n; ++i)
            x[i] = (1.0f - sagAmount * Kordo::Engine::tanhRational(1.8f * followed[i])) * x[i] * gain;
}

VARN_AMP_LANE_CLONES void powerAmpApplySag(float* x, const float* followed, const float* gains, float gain, float sagAmount, int n) noexcept
{
    applySag(x, followed, gains, gain, sagAmount, n);
}

// Each follower step as old * (1 - c) + new * c: the part from the new level does not wait for
// the old value, which leaves one multiply-add per sample on the followers' chains.
Kordo::Engine::AttackReleaseStep sagStepOf(const PowerAmpSimulator& p) noexcept
{
    return Kordo::Engine::AttackReleaseStep::fromCoefficients(p.attackCoeff, p.releaseCoeff);
}

/** Keeps the followers' new values; a non-finite level would otherwise stick in them for good. */
void keepFollowers(PowerAmpSimulator& p, float envelope, float smoothed) noexcept
{
    p.sagEnvelope = std::isfinite(envelope) ? envelope : 0.0f;
    p.sagSmoothed = std::isfinite(smoothed) ? smoothed : 0.0f;
}

/** The stage over a few samples (small host blocks at the oversampled rate), every step built in
    here: run as for a long block, each step would cost more in its calls than in its arithmetic. */
VARN_INLINE_INTO_CLONES void runShortBlock(PowerAmpSimulator& p, float* x, int n) noexcept
{
    p.depthFilter.processShort(x, n);
    float followed[MultiModeSvf::shortLength];
    float envelope = p.sagEnvelope, smoothed = p.sagSmoothed;
    followSag(sagStepOf(p), 1.0f - p.smoothCoeff, p.smoothCoeff, x, followed, n, envelope, smoothed);
    if (p.driveRamp.isSmoothing())
    {
        float gains[MultiModeSvf::shortLength];
        for (int i = 0; i < n; ++i)
            gains[i] = p.driveRamp.getNextValue();
        applySag(x, followed, gains, 1.0f, p.sagAmount, n);
    }
    else
    {
        applySag(x, followed, nullptr, p.drive, p.sagAmount, n);
    }
    keepFollowers(p, envelope, smoothed);
    p.presenceFilter.processShort(x, n);
}

#if defined(__GNUC__)
/** runShortBlock over a host sample at 4x, the four samples in one vector through the shelves and
    the gain curve (the same arithmetic, lane by lane); only the followers step one by one. */
VARN_INLINE_INTO_CLONES void runFourSamples(PowerAmpSimulator& p, float* x) noexcept
{
    using namespace Kordo::Engine;
    FourFloats in = loadFour(x);
    // Held in a register from here: kept as a copy on the stack, the depth shelf would read its
    // samples back from there and the chain would wait for a store to come back.
#if defined(__SSE__)
    asm("" : "+x"(in));
#endif
    const FourFloats v = filterFourLanes(p.depthFilter, in);
    // The sag level of followSag, worked out for all four before the followers' chain.
    const FourFloats positive = heldAtLeast(v, 0.0f); // std::max(v, 0): a NaN passes
    const FourFloats magnitude = (FourFloats) ((decltype(v < v)) v & (decltype(v < v) {} + 0x7fffffff));
    const FourFloats levels = positive * 0.7f + magnitude * 0.3f;
    const auto step = sagStepOf(p);
    const float smoothKeep = 1.0f - p.smoothCoeff, smoothCoeff = p.smoothCoeff;
    float envelope = p.sagEnvelope, smoothed = p.sagSmoothed;
    FourFloats followed;
    for (int i = 0; i < 4; ++i)
    {
        envelope = step(envelope, levels[i]);
        smoothed = smoothed * smoothKeep + envelope * smoothCoeff;
        followed[i] = smoothed;
    }
    FourFloats gains = FourFloats {} + p.drive;
    if (p.driveRamp.isSmoothing())
        for (int i = 0; i < 4; ++i)
            gains[i] = p.driveRamp.getNextValue();
    const FourFloats y = (1.0f - p.sagAmount * tanhRationalLanes(1.8f * followed)) * v * gains;
    keepFollowers(p, envelope, smoothed);
    storeFour(x, filterFourLanes(p.presenceFilter, y));
}
#endif

VARN_AMP_LANE_CLONES void powerAmpShortBlock(PowerAmpSimulator& p, float* x, int n) noexcept
{
#if defined(__GNUC__)
    // A host sample at 4x.
    if (n == 4)
    {
        runFourSamples(p, x);
        return;
    }
#endif
    runShortBlock(p, x, n);
}
} // namespace

void PowerAmpSimulator::updateParameters(const ParameterSnapshot& s, double rate) noexcept
{
    const bool nowBypassed = s.ampBypass > 0.5f || s.powerAmpBypass > 0.5f;
    // Coming back from a bypass starts the stage from silence rather than from whatever it
    // held when it was switched off.
    if (bypassed && ! nowBypassed)
        reset();
    bypassed = nowBypassed;

    sagAmount = bypassed ? 0.0f : s.paSag;
    attackCoeff = followerCoefficient(rate, atLeast(s.paSagAttack, minimumAttackMs));
    releaseCoeff = followerCoefficient(rate, atLeast(s.paSagRelease, minimumReleaseMs));
    smoothCoeff = 1.0f - static_cast<float>(std::exp(-113.097336 / rate)); // 18 Hz one-pole
    drive = bypassed ? 1.0f : s.paGain;
    sampleRate = rate;
    varn::setTargetAtRate(driveRamp, driveRampRate, rate, driveRampSeconds, drive);

    presenceFilter.setup(MultiModeSvf::highShelf, s.paPresenceFreq, butterworthQ,
                         bypassed ? 0.0 : static_cast<double>(s.paPresenceGain), rate);
    depthFilter.setup(MultiModeSvf::lowShelf, s.paDepthFreq, butterworthQ,
                      bypassed ? 0.0 : static_cast<double>(s.paDepthGain), rate);
}

void PowerAmpSimulator::process(float* samples, int numSamples) noexcept
{
    // Bypassed, both shelves sit at 0 dB and the gain at 1: skipping the stage keeps the signal
    // bit-exact instead of merely equal within the shelves' rounding.
    if (samples == nullptr || numSamples <= 0 || bypassed)
        return;

    if (numSamples < MultiModeSvf::shortLength)
    {
        powerAmpShortBlock(*this, samples, numSamples);
        return;
    }

    depthFilter.process(samples, numSamples);

    // The followers are a recurrence, sample after sample; the gain curve is not, so it runs as a
    // second, vectorised pass over each piece.
    constexpr int pieceLength = 64;
    float followed[pieceLength];
    float gains[pieceLength];
    const bool ramping = driveRamp.isSmoothing();
    // The ramp steps on a copy held in registers: stepped in place, its value would go through
    // memory on every sample.
    auto ramp = driveRamp;
    float envelope = sagEnvelope;
    float smoothed = sagSmoothed;
    const auto sagStep = sagStepOf(*this);
    const float smoothKeep = 1.0f - smoothCoeff;
    for (int start = 0; start < numSamples; start += pieceLength)
    {
        const int n = std::min(pieceLength, numSamples - start);
        float* x = samples + start;
        powerAmpFollowSag(sagStep, smoothKeep, smoothCoeff, x, followed, n, envelope, smoothed);
        if (ramping)
        {
            for (int i = 0; i < n; ++i)
                gains[i] = ramp.getNextValue();
            powerAmpApplySag(x, followed, gains, 1.0f, sagAmount, n);
        }
        else
        {
            powerAmpApplySag(x, followed, nullptr, drive, sagAmount, n);
        }
    }
    driveRamp = ramp;
    keepFollowers(*this, envelope, smoothed);

    presenceFilter.process(samples, numSamples);
}

void PowerAmpSimulator::reset() noexcept
{
    sagEnvelope = 0.0f;
    sagSmoothed = 0.0f;
    presenceFilter.reset();
    depthFilter.reset();
    driveRamp.setCurrentAndTargetValue(driveRamp.getTargetValue());
}
} // namespace Kordo::DSP
