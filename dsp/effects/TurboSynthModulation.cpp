// The synthesizer's modulation sources: the LFO with its quantizer and fade-in, the vibrato, the
// pitch envelope's depth, the chaos wobble and drift, and the cutoff and resonance they move.

#include "dsp/effects/TurboSynth.h"
#include "dsp/effects/TurboSynthBlockSetup.h"

#include "core/ParameterSnapshot.h"

#include <algorithm>
#include <cmath>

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

    // "Static" opens the filter half by the playing and half by the steady gate.
    const float envelope = s.synthMode == 1 ? 0.5f * ampEnvelope + 0.5f * amp : ampEnvelope;
    float fc = fc0 * (envelope * envDepth * 4.0f + 1.0f);
    if (followerAmount > 0.001f)
        fc *= levelFollower * followerAmount * 10.0f + 1.0f;
    if (s.synthVelocityToFilter > 0.001f)
        fc *= velocity * s.synthVelocityToFilter * 2.0f + 1.0f;
    if (lfoDestination == toCutoff && lfoDepth > 0.001f)
        fc *= lfoDepth * lfoValue + 1.0f;

    const float lfoResonance = lfoDestination == toResonance ? 0.4f * lfoDepth * lfoValue : 0.0f;
    CutoffAndResonance out;
    // A NaN from a wild modulation lands on the lower limits rather than in the filter.
    out.cutoff = std::isfinite(fc) ? std::clamp(fc, 20.0f, 18000.0f) : 20.0f;
    const float res = r0 + lfoResonance;
    out.resonance = std::isfinite(res) ? std::clamp(res, 0.0f, 0.99f) : 0.0f;
    return out;
}
} // namespace Kordo::DSP
