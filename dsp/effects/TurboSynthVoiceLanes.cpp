// The synthesizer's voices rendered side by side: lane k of every vector is voice k. Every lane
// runs the very operations the one-voice-at-a-time render runs, in the same order, so both give
// the same samples; only the sums across the voices are taken lane by lane afterwards, in slot
// order, as that render adds them.

#include "dsp/effects/Arpeggiator.h"
#include "dsp/effects/TurboSynth.h"
#include "dsp/effects/TurboSynthBlockSetup.h"
#include "dsp/effects/TurboSynthVoiceMix.h"

#include <cmath>
#include <cstring>

#if defined(__SSE__)
 #include <xmmintrin.h>
#endif

namespace Kordo::DSP
{
#if defined(__GNUC__)
namespace
{
// Named apart: files built together in one unit share their anonymous namespaces.
namespace laneMath
{
using Float4 = float __attribute__((vector_size(16)));
using Mask4 = int __attribute__((vector_size(16)));

inline Float4 splat(float x) noexcept
{
    return Float4 { x, x, x, x };
}

inline Float4 load(const std::array<float, 4>& lanes) noexcept
{
    Float4 v;
    std::memcpy(&v, lanes.data(), sizeof v);
    return v;
}

inline void store(std::array<float, 4>& lanes, Float4 v) noexcept
{
    std::memcpy(lanes.data(), &v, sizeof v);
}

/** Lane by lane: a where the mask is set, else b. */
inline Float4 select(Mask4 mask, Float4 a, Float4 b) noexcept
{
    return (Float4) ((mask & (Mask4) a) | (~mask & (Mask4) b));
}

inline bool any(Mask4 mask) noexcept
{
#if defined(__SSE__)
    return _mm_movemask_ps((__m128) mask) != 0;
#else
    return (mask[0] | mask[1] | mask[2] | mask[3]) != 0;
#endif
}

/** std::clamp(v, lo, hi) lane by lane, a NaN passing through as it does there. */
inline Float4 clamp(Float4 v, float lo, float hi) noexcept
{
    return select(v < splat(lo), splat(lo), select(splat(hi) < v, splat(hi), v));
}

/** SynthOscillator::wrap. A phase and an increment below 1 sum to below 2, where one subtraction
    is the fractional part; anything else (increments of 1 and more, a non-finite phase) takes the
    oscillator's own wrap, lane by lane. */
inline Float4 wrap(Float4 p) noexcept
{
    const Float4 once = select(p >= splat(1.0f), p - splat(1.0f), p);
    const Mask4 inRange = (once >= splat(0.0f)) & (once < splat(1.0f));
    if (! any(~inRange))
        return once;
    Float4 out {};
    for (int k = 0; k < 4; ++k)
        out[k] = SynthOscillator::wrap(p[k]);
    return out;
}

inline Float4 blepResidual(Float4 t, Float4 dt, Float4 inverseDt) noexcept
{
    // Most samples lie away from both edges in every lane, where the residual is 0.
    const Mask4 afterRising = t < dt;
    const Mask4 beforeFalling = t > splat(1.0f) - dt;
    if (! any(afterRising | beforeFalling))
        return splat(0.0f);
    const Float4 rising = t * inverseDt;
    const Float4 falling = (t - splat(1.0f)) * inverseDt;
    const Float4 afterRise = splat(2.0f) * rising - rising * rising - splat(1.0f);
    const Float4 beforeFall = falling * falling + splat(2.0f) * falling + splat(1.0f);
    return select(afterRising, afterRise, select(beforeFalling, beforeFall, splat(0.0f)));
}

inline Float4 bandLimitedSaw(Float4 t, Float4 dt, Float4 inverseDt) noexcept
{
    return splat(2.0f) * t - splat(1.0f) - blepResidual(t, dt, inverseDt);
}

/** SynthOscillator::sample for one waveform over the four lanes. */
__attribute__((always_inline)) inline Float4 sampleLanes(int waveform, const OscillatorLanes& osc, Float4 width) noexcept
{
    const Float4 p = load(osc.phase);
    const Float4 dt = load(osc.increment);
    const Float4 inverseDt = load(osc.inverseIncrement);
    switch (waveform)
    {
        case SynthOscillator::saw:
            return bandLimitedSaw(p, dt, inverseDt);
        case SynthOscillator::square:
        case SynthOscillator::pulse:
        {
            const Float4 fallingEdge = wrap(p + splat(1.0f) - width);
            return select(p < width, splat(1.0f), splat(-1.0f)) + blepResidual(p, dt, inverseDt)
                 - blepResidual(fallingEdge, dt, inverseDt);
        }
        case SynthOscillator::triangle:
            return select(p < splat(0.5f), splat(4.0f) * p - splat(1.0f), splat(3.0f) - splat(4.0f) * p);
        case SynthOscillator::sine:
        {
            Float4 out {};
            for (int k = 0; k < 4; ++k)
                out[k] = std::sin(SynthOscillator::twoPi * p[k]);
            return out;
        }
        case SynthOscillator::ramp:
            return splat(1.0f) - splat(2.0f) * p + blepResidual(p, dt, inverseDt);
        case SynthOscillator::doubleSaw:
        {
            const Float4 twice = splat(2.0f) * p;
            const Float4 e = select(twice >= splat(1.0f), twice - splat(1.0f), twice);
            return splat(0.66f)
                 * (bandLimitedSaw(p, dt, inverseDt)
                    + splat(0.5f) * bandLimitedSaw(e, splat(2.0f) * dt, splat(0.5f) * inverseDt));
        }
        case SynthOscillator::supersaw:
        {
            const Float4 p2 = load(osc.phase2);
            const Float4 p3 = load(osc.phase3);
            const Float4 dt2 = load(osc.increment2);
            const Float4 dt3 = load(osc.increment3);
            // The three saws share one look for an edge: most samples meet none in any lane,
            // where every residual is 0 (as blepResidual() would find three times over).
            const auto nearEdge = [](Float4 t, Float4 d) { return (t < d) | (t > splat(1.0f) - d); };
            if (! any(nearEdge(p, dt) | nearEdge(p2, dt2) | nearEdge(p3, dt3)))
                return splat(0.5f) * (splat(2.0f) * p - splat(1.0f) - splat(0.0f))
                     + splat(0.25f) * (splat(2.0f) * p2 - splat(1.0f) - splat(0.0f))
                     + splat(0.25f) * (splat(2.0f) * p3 - splat(1.0f) - splat(0.0f));
            return splat(0.5f) * bandLimitedSaw(p, dt, inverseDt)
                 + splat(0.25f) * bandLimitedSaw(p2, dt2, load(osc.inverseIncrement2))
                 + splat(0.25f) * bandLimitedSaw(p3, dt3, load(osc.inverseIncrement3));
        }
        case SynthOscillator::trapezoid:
        {
            const Float4 v = clamp(width, 0.01f, 0.49f);
            const Float4 fall = splat(1.0f) - splat(2.0f) * (p - splat(0.5f)) / v;
            const Float4 rise = splat(2.0f) * p / v - splat(1.0f);
            return select(p < v, rise,
                          select(p < splat(0.5f), splat(1.0f), select(p < splat(0.5f) + v, fall, splat(-1.0f))));
        }
        default:
            return splat(0.0f);
    }
}

__attribute__((always_inline)) inline void advanceLanes(int waveform, OscillatorLanes& osc) noexcept
{
    const Float4 next = load(osc.phase) + load(osc.increment);
    if (waveform != SynthOscillator::supersaw)
    {
        store(osc.phase, wrap(next));
        return;
    }
    // The three Supersaw phases share one test of their twelve lanes.
    const Float4 next2 = load(osc.phase2) + load(osc.increment2);
    const Float4 next3 = load(osc.phase3) + load(osc.increment3);
    const Float4 once = select(next >= splat(1.0f), next - splat(1.0f), next);
    const Float4 once2 = select(next2 >= splat(1.0f), next2 - splat(1.0f), next2);
    const Float4 once3 = select(next3 >= splat(1.0f), next3 - splat(1.0f), next3);
    const Mask4 inRange = (once >= splat(0.0f)) & (once < splat(1.0f)) & (once2 >= splat(0.0f))
                        & (once2 < splat(1.0f)) & (once3 >= splat(0.0f)) & (once3 < splat(1.0f));
    if (! any(~inRange))
    {
        store(osc.phase, once);
        store(osc.phase2, once2);
        store(osc.phase3, once3);
        return;
    }
    store(osc.phase, wrap(next));
    store(osc.phase2, wrap(next2));
    store(osc.phase3, wrap(next3));
}

inline Float4 reciprocalAbove(Float4 increment) noexcept
{
    return select(increment > splat(1.0e-7f), splat(1.0f) / increment, splat(0.0f));
}

/** SynthOscillator::setFrequency on the lanes whose frequency moved (the others would only get
    their own increments again). */
__attribute__((always_inline)) inline void setFrequencies(OscillatorLanes& osc, Float4 hz, float inverseRate) noexcept
{
    if (! any(hz != load(osc.frequency)))
        return;
    const Float4 rate = splat(inverseRate);
    const Float4 increment = hz * rate;
    const Float4 increment2 = hz * splat(1.004f) * rate;
    const Float4 increment3 = hz * splat(0.996f) * rate;
    store(osc.frequency, hz);
    store(osc.increment, increment);
    store(osc.inverseIncrement, reciprocalAbove(increment));
    store(osc.increment2, increment2);
    store(osc.inverseIncrement2, reciprocalAbove(increment2));
    store(osc.increment3, increment3);
    store(osc.inverseIncrement3, reciprocalAbove(increment3));
}

/** The slots of one oscillator in a voice, for loading and storing the lanes. */
template <typename Copy>
void eachOscillatorField(OscillatorLanes& lanes, SynthOscillator& osc, int k, Copy copy) noexcept
{
    const auto lane = static_cast<size_t>(k);
    copy(lanes.phase[lane], osc.phase);
    copy(lanes.phase2[lane], osc.phase2);
    copy(lanes.phase3[lane], osc.phase3);
    copy(lanes.frequency[lane], osc.frequency);
    copy(lanes.increment[lane], osc.increment);
    copy(lanes.inverseIncrement[lane], osc.inverseIncrement);
    copy(lanes.increment2[lane], osc.increment2);
    copy(lanes.inverseIncrement2[lane], osc.inverseIncrement2);
    copy(lanes.increment3[lane], osc.increment3);
    copy(lanes.inverseIncrement3[lane], osc.inverseIncrement3);
}
} // namespace laneMath
} // namespace

bool TurboSynth::voicesFitLanes(const BlockSetup& setup) const noexcept
{
    return ! setup.settings.synthHardSync
        && Arpeggiator::chordShape(setup.settings.synthChordMode).voices <= VoiceLanes::width;
}

void TurboSynth::loadVoiceLanes(const BlockSetup& setup) noexcept
{
    using laneMath::eachOscillatorField;
    auto& lanes = voiceLanes;
    lanes.count = Arpeggiator::chordShape(setup.settings.synthChordMode).voices;
    const auto toLane = [](float& lane, float& field) { lane = field; };
    for (int k = 0; k < VoiceLanes::width; ++k)
    {
        auto& voice = voices[static_cast<size_t>(k)];
        eachOscillatorField(lanes.osc1, voice.osc1, k, toLane);
        eachOscillatorField(lanes.osc2, voice.osc2, k, toLane);
        eachOscillatorField(lanes.sub, voice.sub, k, toLane);
        const auto lane = static_cast<size_t>(k);
        lanes.lastOsc2[lane] = voice.lastOsc2;
        // Chord voices fill the slots from 0, so voice k always has k voices before it.
        const auto& pan = voicePans[lane][lane];
        lanes.osc1Left[lane] = pan.osc1Left;
        lanes.osc1Right[lane] = pan.osc1Right;
        lanes.osc2Left[lane] = pan.osc2Left;
        lanes.osc2Right[lane] = pan.osc2Right;
    }
}

void TurboSynth::storeVoiceLanes() noexcept
{
    using laneMath::eachOscillatorField;
    auto& lanes = voiceLanes;
    const auto fromLane = [](float& lane, float& field) { field = lane; };
    for (int k = 0; k < lanes.count; ++k)
    {
        auto& voice = voices[static_cast<size_t>(k)];
        eachOscillatorField(lanes.osc1, voice.osc1, k, fromLane);
        eachOscillatorField(lanes.osc2, voice.osc2, k, fromLane);
        eachOscillatorField(lanes.sub, voice.sub, k, fromLane);
        voice.lastOsc2 = lanes.lastOsc2[static_cast<size_t>(k)];
    }
}

TurboSynth::VoiceMix TurboSynth::renderVoiceLanes(const BlockSetup& setup, const Modulation& modulation,
                                                  float velocity) noexcept
{
    using laneMath::Float4, laneMath::splat, laneMath::load, laneMath::store, laneMath::select, laneMath::clamp;
    using laneMath::sampleLanes, laneMath::advanceLanes, laneMath::setFrequencies;
    const auto& s = setup.settings;
    const SharedVoiceValues shared = sharedVoiceValues(setup, modulation, velocity);
    auto& lanes = voiceLanes;
    const int count = lanes.count;

    Float4 current { voices[0].currentHz, voices[1].currentHz, voices[2].currentHz, voices[3].currentHz };
    if (setup.glides)
    {
        const Float4 target { voices[0].targetHz, voices[1].targetHz, voices[2].targetHz, voices[3].targetHz };
        current += (target - current) * splat(1.0f - setup.glideCoef);
        for (int k = 0; k < count; ++k)
            voices[static_cast<size_t>(k)].currentHz = current[k];
    }

    const Float4 lastOsc2 = load(lanes.lastOsc2);
    Float4 pmSource = splat(0.0f);
    switch (s.synthPolyModSource)
    {
        case polyModOsc2: pmSource = lastOsc2; break;
        case polyModFilterEnvelope: pmSource = splat(ampEnvelope); break;
        case polyModDual: pmSource = splat(0.5f) * (lastOsc2 + splat(ampEnvelope)); break;
        default: break;
    }
    const Float4 pm = pmSource * splat(s.synthPolyModAmount);

    Float4 f1 = splat(shared.ratio1) * current;
    if (shared.pmMovesFrequency)
        f1 *= splat(1.0f) + splat(2.0f) * pm;
    f1 *= splat(shared.chaos1);
    f1 = select(f1 < splat(1.0f), splat(1.0f), f1); // std::max(f1, 1), a NaN kept
    const float inverseRate = voices[0].osc1.inverseRate;
    setFrequencies(lanes.osc1, f1, inverseRate);
    const Float4 width1 = shared.pmMovesWidth ? clamp(splat(shared.pw1) + splat(0.4f) * pm, 0.1f, 0.9f)
                                              : splat(shared.pw1);
    const Float4 o1 = sampleLanes(s.synthOsc1Wave, lanes.osc1, width1);
    advanceLanes(s.synthOsc1Wave, lanes.osc1);

    Float4 f2 = splat(shared.ratio2) * current * splat(shared.chaos2);
    if (shared.fm > 0.001f)
        f2 += splat(shared.fm) * o1 * splat(500.0f);
    setFrequencies(lanes.osc2, clamp(f2, 1.0f, setup.maxOsc2Hz), inverseRate);
    const Float4 o2 = sampleLanes(s.synthOsc2Wave, lanes.osc2, splat(shared.pw2));
    advanceLanes(s.synthOsc2Wave, lanes.osc2);
    store(lanes.lastOsc2, o2);

    const Float4 o1c = shared.crossModulates ? o1 + o2 * splat(s.synthOscCrossMod) * splat(0.5f) : o1;

    setFrequencies(lanes.sub, current * splat(setup.subRatio), inverseRate);
    alignas(16) std::array<float, 4> subTerms {};
    if (shared.subLevel != 0.0f)
    {
        Float4 sub = sampleLanes(s.synthSubWave, lanes.sub, splat(0.5f));
        if (s.synthSubHarmonic > 0.001f)
            sub += splat(s.synthSubHarmonic) * splat(0.5f) * select(sub > splat(0.0f), splat(0.707f), splat(-0.707f));
        store(subTerms, sub * splat(shared.subLevel));
    }
    advanceLanes(s.synthSubWave, lanes.sub);

    const Float4 t1 = splat(shared.osc1Level) * o1c;
    const Float4 t2 = splat(shared.osc2Level) * o2;
    Float4 pairLeft = t1 * load(lanes.osc1Left) + t2 * load(lanes.osc2Left);
    Float4 pairRight = t1 * load(lanes.osc1Right) + t2 * load(lanes.osc2Right);
    if (shared.ringing)
    {
        const Float4 ring = o2 * o1c * splat(1.5f) * splat(shared.ringEnv) * splat(shared.osc1Level)
                          * splat(shared.osc1Level);
        const Float4 dryShare = splat(1.0f - s.synthRingMod);
        pairLeft = ring + dryShare * pairLeft;
        pairRight = ring + dryShare * pairRight;
    }

    VoiceMix mix;
    for (int k = 0; k < count; ++k)
    {
        mix.left += pairLeft[k];
        mix.right += pairRight[k];
    }
    // A silent sub's terms are all +0, which would leave the sum at its +0.
    if (shared.subLevel != 0.0f)
        for (int k = 0; k < count; ++k)
            mix.subSum += subTerms[static_cast<size_t>(k)];
    mix.count = count;
    finishVoiceMix(mix, setup, shared.noise, velocity);
    return mix;
}
#else
// Without the compiler's vector types every block renders one voice at a time.
bool TurboSynth::voicesFitLanes(const BlockSetup&) const noexcept { return false; }
void TurboSynth::loadVoiceLanes(const BlockSetup&) noexcept {}
void TurboSynth::storeVoiceLanes() noexcept {}
TurboSynth::VoiceMix TurboSynth::renderVoiceLanes(const BlockSetup& setup, const Modulation& modulation,
                                                  float velocity) noexcept
{
    return renderVoices(setup, modulation, velocity);
}
#endif
} // namespace Kordo::DSP
