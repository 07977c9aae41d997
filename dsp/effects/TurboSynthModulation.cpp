// The synthesizer's modulation sources: the LFO with its quantizer and fade-in, the vibrato, the
// pitch envelope's depth, the chaos wobble and drift, and the cutoff and resonance they move.

#include "dsp/effects/TurboSynth.h"
#include "dsp/effects/TurboSynthBlockSetup.h"

#include "core/ParameterSnapshot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace Kordo::DSP
{
namespace
{
enum LfoWave
{
    sineWave,
    triangleWave,
    sawWave,
    squareWave,
    sampleAndHold
};

enum LfoDestination
{
    toCutoff,
    toPwm,
    toPitch,
    toVolume,
    toResonance
};

constexpr float twoPi = 6.283185307f;

// Both chaos sines repeat after 2000 pi (1.618 x 1000 is a whole number), so the time base can
// wrap there without a jump; unwrapped, the float would stop counting after minutes of playing.
constexpr float chaosPeriod = 2000.0f * 3.14159265358979f;

/** The n + 1 evenly spaced levels from -1 to +1 nearest to v. */
float quantize(float v, int steps) noexcept
{
    const auto n = static_cast<float>(steps);
    return std::round((v + 1.0f) * 0.5f * n) / n * 2.0f - 1.0f;
}

int quantizerSteps(int choice) noexcept
{
    if (choice <= 0)
        return 0;
    if (choice == 1)
        return 3;
    return choice == 2 ? 7 : 15;
}
} // namespace

TurboSynth::LfoSteps TurboSynth::lfoSteps(const ParameterSnapshot& s) const noexcept
{
    return { static_cast<float>(s.synthLfoRate / sampleRate), static_cast<float>(s.synthVibratoRate / sampleRate) };
}

void TurboSynth::advanceLfo(const ParameterSnapshot& s, double ppqAtSample) noexcept
{
    advanceLfo(s, ppqAtSample, lfoSteps(s));
}

void TurboSynth::advanceLfo(const ParameterSnapshot& s, double ppqAtSample, LfoSteps steps) noexcept
{
    lfoWave = s.synthLfoWave;
    if (! s.synthLfoSync)
    {
        advanceFreeLfo(steps);
        return;
    }
    // The song position alone sets the phase, so a loop or a jump lands where the bar says.
    // Computed in double: in single precision a long song would step the phase coarsely.
    const float old = lfoPhase;
    const double position = ppqAtSample / divisionBeats(s.synthLfoSyncDivision);
    if (std::isfinite(position))
    {
        double phase = std::fmod(position, 1.0);
        if (phase < 0.0)
            phase += 1.0; // a count-in before the song's start
        lfoPhase = std::min(static_cast<float>(phase), 0.99999994f);
    }
    if (old > lfoPhase)
        sampleHoldValue = nextRandom();
    vibratoPhase = advancePhase(vibratoPhase, steps.vibrato);
}

bool TurboSynth::modulationStandsStill(const ParameterSnapshot& s, bool lfoHeard) noexcept
{
    // The pitch envelope is finite and never negative, so a depth of 0 times it is the same 0 in
    // every sample.
    return ! lfoHeard && ! (s.synthVibratoDepth > 0.001f) && s.synthPitchEnvDepth == 0.0f
        && ! (0.15f * s.synthChaos > 1.0e-4f) && ! (s.synthAnalogDrift > 0.001f);
}

TurboSynth::Modulation TurboSynth::modulate(const ParameterSnapshot& s, bool lfoHeard) noexcept
{
    float v = 0.0f;
    if (lfoHeard)
    {
        const float phase = lfoPhase;
        switch (lfoWave)
        {
            case triangleWave: v = phase < 0.5f ? 4.0f * phase - 1.0f : 3.0f - 4.0f * phase; break;
            case sawWave: v = 2.0f * phase - 1.0f; break;
            case squareWave: v = phase < 0.5f ? 1.0f : -1.0f; break;
            case sampleAndHold: v = sampleHoldValue; break;
            default: v = std::sin(twoPi * phase); break;
        }
        if (const int steps = quantizerSteps(s.synthLfoQuantize); steps > 0)
            v = quantize(v, steps);
        // After each pick the LFO fades in over the delay time.
        if (s.synthLfoDelayTime > 0.0f && lfoDelayRemainingMs > 0.0f)
            v *= std::clamp(1.0f - lfoDelayRemainingMs / s.synthLfoDelayTime, 0.0f, 1.0f);
    }

    Modulation m;
    m.lfoValue = v;
    m.pitchOffset = lfoDestination == toPitch ? 2.0f * lfoDepth * v : 0.0f;
    if (s.synthVibratoDepth > 0.001f)
        m.pitchOffset += 0.5f * s.synthVibratoDepth * std::sin(twoPi * vibratoPhase);
    m.pitchOffset += s.synthPitchEnvDepth * pitchEnvelope;

    const float chaos = 0.15f * s.synthChaos;
    const bool chaotic = chaos > 1.0e-4f;
    const bool drifting = s.synthAnalogDrift > 0.001f;
    if (chaotic || drifting)
    {
        chaosTime += 0.001f;
        if (chaosTime >= chaosPeriod)
            chaosTime -= chaosPeriod;
        if (chaotic)
            m.chaos = chaos * (std::sin(chaosTime) + std::sin(1.618f * chaosTime));
        if (drifting)
            m.chaos += s.synthAnalogDrift * nextRandom() * 0.02f;
    }

    m.pwmOffset = lfoDestination == toPwm ? 0.45f * lfoDepth * v : 0.0f;
    return m;
}

TurboSynth::CutoffAndResonance TurboSynth::cutoffAndResonance(const ParameterSnapshot& s, float amp,
                                                              float velocity, float lfoValue) noexcept
{
    const float fc0 = smoothers[cutoffRamp].getNextValue();
    const float r0 = smoothers[resonanceRamp].getNextValue();
    CutoffAndResonance out;
    shapeFilterChunk(s, { &fc0, &r0, &ampEnvelope, &amp, &levelFollower, &velocity, &lfoValue }, &out.cutoff,
                     &out.resonance, 1);
    return out;
}

namespace
{
/** A float's bits without the sign below the infinity's: finite. On the bits, so that the chunk's
    loop runs in vector lanes. */
inline bool finiteBits(float x) noexcept
{
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits & 0x7fffffffu) < 0x7f800000u;
}
} // namespace

namespace
{
/** x where the mask is all ones, +0 where it is 0; on the bits, so that a loop stays in lanes. */
inline float masked(float x, std::uint32_t mask) noexcept
{
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits &= mask;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

/** The gains of shapeFilters(): a factor that is off takes a gain of 0, which makes it exactly 1
    (every source is finite), and times 1 leaves a value as it is. The resonance's LFO term is added
    as 0 when off, as cutoffAndResonance() adds it (a product of 0 might be -0). */
struct FilterShapeGains
{
    float envelopeDepth, follower, velocity, lfoToCutoff, lfoToResonance;
    std::uint32_t lfoResonanceMask; // all ones when the LFO moves the resonance, else 0 (+0 added)
};

/** TurboSynth::shapeFilterChunk's loop, with no choice in it, so that it runs in vector lanes;
    AmplitudeOpens is the "Static" mode. */
template <bool AmplitudeOpens>
void shapeFilters(const FilterShapeGains g, const float* __restrict cutoffRamp, const float* __restrict resonanceRamp,
                  const float* __restrict envelopes, const float* __restrict amps, const float* __restrict followers,
                  const float* __restrict velocities, const float* __restrict lfos, float* __restrict cutoffs,
                  float* __restrict resonances, int count) noexcept
{
    for (int j = 0; j < count; ++j)
    {
        // "Static" opens the filter half by the playing and half by the steady gate.
        const float envelope = AmplitudeOpens ? 0.5f * envelopes[j] + 0.5f * amps[j] : envelopes[j];
        float fc = cutoffRamp[j] * (envelope * g.envelopeDepth * 4.0f + 1.0f);
        fc *= followers[j] * g.follower * 10.0f + 1.0f;
        fc *= velocities[j] * g.velocity * 2.0f + 1.0f;
        fc *= g.lfoToCutoff * lfos[j] + 1.0f;
        const float res = resonanceRamp[j] + masked(g.lfoToResonance * lfos[j], g.lfoResonanceMask);

        // A NaN from a wild modulation lands on the lower limits rather than in the filter.
        // std::clamp of a finite value, taken as values rather than references.
        const float fcClamped = std::min(std::max(fc, 20.0f), 18000.0f);
        const float resClamped = std::min(std::max(res, 0.0f), 0.99f);
        cutoffs[j] = finiteBits(fc) ? fcClamped : 20.0f;
        resonances[j] = finiteBits(res) ? resClamped : 0.0f;
    }
}
} // namespace

void TurboSynth::shapeFilterChunk(const ParameterSnapshot& s, const FilterSources& in, float* cutoff,
                                  float* resonance, int count) const noexcept
{
    const FilterShapeGains gains { envDepth, followerAmount > 0.001f ? followerAmount : 0.0f,
                                   s.synthVelocityToFilter > 0.001f ? s.synthVelocityToFilter : 0.0f,
                                   lfoDestination == toCutoff && lfoDepth > 0.001f ? lfoDepth : 0.0f,
                                   0.4f * lfoDepth, lfoDestination == toResonance ? ~0u : 0u };
    if (s.synthMode == 1)
        shapeFilters<true>(gains, in.cutoff, in.resonance, in.envelope, in.amp, in.follower, in.velocity, in.lfo, cutoff,
                           resonance, count);
    else
        shapeFilters<false>(gains, in.cutoff, in.resonance, in.envelope, in.amp, in.follower, in.velocity, in.lfo, cutoff,
                            resonance, count);
}
} // namespace Kordo::DSP
