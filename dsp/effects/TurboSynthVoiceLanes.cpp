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

// The chunk render is also built for wider instruction sets, where the more vector registers hold
// the oscillators from one sample to the next; but without fused multiply-adds, so that every
// build rounds as the one-voice-at-a-time render does.
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC push_options // files built together in one unit keep their own options
 #pragma GCC optimize("fp-contract=off")
#endif
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__) \
    && ! defined(__SANITIZE_THREAD__) && ! defined(__SANITIZE_ADDRESS__)
 #define VARN_LANE_CLONES __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
 #define VARN_LANE_CLONES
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

/** OscillatorLanes as vector values: a chunk's render keeps them in locals, which the compiler
    can hold in registers from one sample to the next instead of storing and reloading them. */
struct OscillatorVectors
{
    Float4 phase, phase2, phase3, frequency, increment, inverseIncrement, increment2, inverseIncrement2,
        increment3, inverseIncrement3;
};

/** The fields of a lane record and its vector form, for loading and storing. */
template <typename Lanes, typename Vectors, typename Copy>
void eachOscillatorVector(Lanes& lanes, Vectors& v, Copy copy) noexcept
{
    copy(lanes.phase, v.phase);
    copy(lanes.phase2, v.phase2);
    copy(lanes.phase3, v.phase3);
    copy(lanes.frequency, v.frequency);
    copy(lanes.increment, v.increment);
    copy(lanes.inverseIncrement, v.inverseIncrement);
    copy(lanes.increment2, v.increment2);
    copy(lanes.inverseIncrement2, v.inverseIncrement2);
    copy(lanes.increment3, v.increment3);
    copy(lanes.inverseIncrement3, v.inverseIncrement3);
}

inline OscillatorVectors loadOscillator(const OscillatorLanes& lanes) noexcept
{
    OscillatorVectors v;
    eachOscillatorVector(lanes, v, [](const std::array<float, 4>& from, Float4& to) { to = load(from); });
    return v;
}

inline void storeOscillator(OscillatorLanes& lanes, OscillatorVectors v) noexcept
{
    eachOscillatorVector(lanes, v, [](std::array<float, 4>& to, const Float4& from) { store(to, from); });
}

/** SynthOscillator::sample for one waveform over the four lanes. */
__attribute__((always_inline)) inline Float4 sampleLanes(int waveform, const OscillatorVectors& osc, Float4 width) noexcept
{
    const Float4 p = osc.phase;
    const Float4 dt = osc.increment;
    const Float4 inverseDt = osc.inverseIncrement;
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
            const Float4 p2 = osc.phase2;
            const Float4 p3 = osc.phase3;
            const Float4 dt2 = osc.increment2;
            const Float4 dt3 = osc.increment3;
            // The three saws share one look for an edge: most samples meet none in any lane,
            // where every residual is 0 (as blepResidual() would find three times over).
            const auto nearEdge = [](Float4 t, Float4 d) { return (t < d) | (t > splat(1.0f) - d); };
            if (! any(nearEdge(p, dt) | nearEdge(p2, dt2) | nearEdge(p3, dt3)))
                return splat(0.5f) * (splat(2.0f) * p - splat(1.0f) - splat(0.0f))
                     + splat(0.25f) * (splat(2.0f) * p2 - splat(1.0f) - splat(0.0f))
                     + splat(0.25f) * (splat(2.0f) * p3 - splat(1.0f) - splat(0.0f));
            return splat(0.5f) * bandLimitedSaw(p, dt, inverseDt)
                 + splat(0.25f) * bandLimitedSaw(p2, dt2, osc.inverseIncrement2)
                 + splat(0.25f) * bandLimitedSaw(p3, dt3, osc.inverseIncrement3);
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

__attribute__((always_inline)) inline void advanceLanes(int waveform, OscillatorVectors& osc) noexcept
{
    const Float4 next = osc.phase + osc.increment;
    if (waveform != SynthOscillator::supersaw)
    {
        osc.phase = wrap(next);
        return;
    }
    // The three Supersaw phases share one test of their twelve lanes.
    const Float4 next2 = osc.phase2 + osc.increment2;
    const Float4 next3 = osc.phase3 + osc.increment3;
    const Float4 once = select(next >= splat(1.0f), next - splat(1.0f), next);
    const Float4 once2 = select(next2 >= splat(1.0f), next2 - splat(1.0f), next2);
    const Float4 once3 = select(next3 >= splat(1.0f), next3 - splat(1.0f), next3);
    const Mask4 inRange = (once >= splat(0.0f)) & (once < splat(1.0f)) & (once2 >= splat(0.0f))
                        & (once2 < splat(1.0f)) & (once3 >= splat(0.0f)) & (once3 < splat(1.0f));
    if (! any(~inRange))
    {
        osc.phase = once;
        osc.phase2 = once2;
        osc.phase3 = once3;
        return;
    }
    osc.phase = wrap(next);
    osc.phase2 = wrap(next2);
    osc.phase3 = wrap(next3);
}

inline Float4 reciprocalAbove(Float4 increment) noexcept
{
    return select(increment > splat(1.0e-7f), splat(1.0f) / increment, splat(0.0f));
}

/** SynthOscillator::setFrequency on the lanes whose frequency moved (the others would only get
    their own increments again). */
__attribute__((always_inline)) inline void setFrequencies(OscillatorVectors& osc, Float4 hz, float inverseRate) noexcept
{
    if (! any(hz != osc.frequency))
        return;
    const Float4 rate = splat(inverseRate);
    const Float4 increment = hz * rate;
    const Float4 increment2 = hz * splat(1.004f) * rate;
    const Float4 increment3 = hz * splat(0.996f) * rate;
    osc.frequency = hz;
    osc.increment = increment;
    osc.inverseIncrement = reciprocalAbove(increment);
    osc.increment2 = increment2;
    osc.inverseIncrement2 = reciprocalAbove(increment2);
    osc.increment3 = increment3;
    osc.inverseIncrement3 = reciprocalAbove(increment3);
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
    LaneInput in;
    laneInput(setup, modulation, velocity, in);
    const bool sounding = true;
    VoiceMix mix;
    renderVoiceLaneChunk(setup, &in, &sounding, 1, &mix);
    return mix;
}

VARN_LANE_CLONES
void TurboSynth::renderVoiceLaneChunk(const BlockSetup& setup, const LaneInput* inputs, const bool* sounding,
                                      int length, VoiceMix* mixes) noexcept
{
    using laneMath::Float4, laneMath::splat, laneMath::load, laneMath::store, laneMath::select, laneMath::clamp;
    using laneMath::sampleLanes, laneMath::advanceLanes, laneMath::setFrequencies;
    const auto& s = setup.settings;
    auto& lanes = voiceLanes;
    const int count = lanes.count;
    const float inverseRate = voices[0].osc1.inverseRate;
    const Float4 osc1Left = load(lanes.osc1Left), osc1Right = load(lanes.osc1Right);
    const Float4 osc2Left = load(lanes.osc2Left), osc2Right = load(lanes.osc2Right);
    auto osc1 = laneMath::loadOscillator(lanes.osc1);
    auto osc2 = laneMath::loadOscillator(lanes.osc2);
    auto sub = laneMath::loadOscillator(lanes.sub);
    Float4 lastOsc2 = load(lanes.lastOsc2);
    // The settings in locals: the stores of the mixes might otherwise reach them, as far as the
    // compiler can tell, and have them read again on every sample.
    const int wave1 = s.synthOsc1Wave, wave2 = s.synthOsc2Wave, subWaveform = s.synthSubWave;
    const int polyModSource = s.synthPolyModSource;
    const float polyModAmount = s.synthPolyModAmount, crossMod = s.synthOscCrossMod;
    const float subHarmonic = s.synthSubHarmonic, ringMod = s.synthRingMod;
    const float maxOsc2Hz = setup.maxOsc2Hz, subRatio = setup.subRatio;

    for (int j = 0; j < length; ++j)
    {
        if (! sounding[j])
            continue;
        const LaneInput& in = inputs[j];
        const SharedVoiceValues& shared = in.shared;
        Float4 current;
        std::memcpy(&current, in.currentHz, sizeof current);

        Float4 pmSource = splat(0.0f);
        switch (polyModSource)
        {
            case polyModOsc2: pmSource = lastOsc2; break;
            case polyModFilterEnvelope: pmSource = splat(in.envelope); break;
            case polyModDual: pmSource = splat(0.5f) * (lastOsc2 + splat(in.envelope)); break;
            default: break;
        }
        const Float4 pm = pmSource * splat(polyModAmount);

        Float4 f1 = splat(shared.ratio1) * current;
        if (shared.pmMovesFrequency)
            f1 *= splat(1.0f) + splat(2.0f) * pm;
        f1 *= splat(shared.chaos1);
        f1 = select(f1 < splat(1.0f), splat(1.0f), f1); // std::max(f1, 1), a NaN kept
        setFrequencies(osc1, f1, inverseRate);
        const Float4 width1 = shared.pmMovesWidth ? clamp(splat(shared.pw1) + splat(0.4f) * pm, 0.1f, 0.9f)
                                                  : splat(shared.pw1);
        const Float4 o1 = sampleLanes(wave1, osc1, width1);
        advanceLanes(wave1, osc1);

        Float4 f2 = splat(shared.ratio2) * current * splat(shared.chaos2);
        if (shared.fm > 0.001f)
            f2 += splat(shared.fm) * o1 * splat(500.0f);
        setFrequencies(osc2, clamp(f2, 1.0f, maxOsc2Hz), inverseRate);
        const Float4 o2 = sampleLanes(wave2, osc2, splat(shared.pw2));
        advanceLanes(wave2, osc2);
        lastOsc2 = o2;

        const Float4 o1c = shared.crossModulates ? o1 + o2 * splat(crossMod) * splat(0.5f) : o1;

        setFrequencies(sub, current * splat(subRatio), inverseRate);
        Float4 subTerms = splat(0.0f);
        if (shared.subLevel != 0.0f)
        {
            Float4 subWave = sampleLanes(subWaveform, sub, splat(0.5f));
            if (subHarmonic > 0.001f)
                subWave += splat(subHarmonic) * splat(0.5f)
                         * select(subWave > splat(0.0f), splat(0.707f), splat(-0.707f));
            subTerms = subWave * splat(shared.subLevel);
        }
        advanceLanes(subWaveform, sub);

        const Float4 t1 = splat(shared.osc1Level) * o1c;
        const Float4 t2 = splat(shared.osc2Level) * o2;
        Float4 pairLeft = t1 * osc1Left + t2 * osc2Left;
        Float4 pairRight = t1 * osc1Right + t2 * osc2Right;
        if (shared.ringing)
        {
            const Float4 ring = o2 * o1c * splat(1.5f) * splat(shared.ringEnv) * splat(shared.osc1Level)
                              * splat(shared.osc1Level);
            const Float4 dryShare = splat(1.0f - ringMod);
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
                mix.subSum += subTerms[k];
        mix.count = count;
        finishVoiceMix(mix, setup, shared.noise, in.velocity);
        mixes[j] = mix;
    }

    laneMath::storeOscillator(lanes.osc1, osc1);
    laneMath::storeOscillator(lanes.osc2, osc2);
    laneMath::storeOscillator(lanes.sub, sub);
    store(lanes.lastOsc2, lastOsc2);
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
void TurboSynth::renderVoiceLaneChunk(const BlockSetup&, const LaneInput*, const bool*, int, VoiceMix*) noexcept {}
#endif
} // namespace Kordo::DSP

#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC pop_options
#endif
