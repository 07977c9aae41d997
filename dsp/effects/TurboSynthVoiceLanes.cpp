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
#include <limits>
#include <type_traits>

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

// Every helper on the lanes is built into its caller: the chunk render is cloned for several
// instruction sets, and a call between a clone and a helper built for another set would pass the
// eight-lane vectors in different registers. With no such call left, GCC's note on that calling
// convention concerns nothing; it reports the note where the translation unit ends, so it is
// silenced for the rest of the file.
#define VARN_LANE_INLINE __attribute__((always_inline)) inline
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic ignored "-Wpsabi"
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
// Both oscillators of the four voices side by side: osc1 in the low four lanes, osc2 in the high.
using Float8 = float __attribute__((vector_size(32)));
using Mask8 = int __attribute__((vector_size(32)));

template <typename V>
struct MaskOf;
template <>
struct MaskOf<Float4>
{
    using type = Mask4;
};
template <>
struct MaskOf<Float8>
{
    using type = Mask8;
};
template <typename V>
using MaskFor = typename MaskOf<V>::type;

template <typename V>
constexpr int widthOf = static_cast<int>(sizeof(V) / sizeof(float));

template <typename V = Float4>
VARN_LANE_INLINE V splat(float x) noexcept
{
    if constexpr (widthOf<V> == 4)
        return V { x, x, x, x };
    else
        return V { x, x, x, x, x, x, x, x };
}

VARN_LANE_INLINE Float4 load(const std::array<float, 4>& lanes) noexcept
{
    Float4 v;
    std::memcpy(&v, lanes.data(), sizeof v);
    return v;
}

VARN_LANE_INLINE void store(std::array<float, 4>& lanes, Float4 v) noexcept
{
    std::memcpy(lanes.data(), &v, sizeof v);
}

/** The two four-lane halves of an eight-lane vector, and back. */
VARN_LANE_INLINE Float8 join(Float4 low, Float4 high) noexcept
{
    return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
}

VARN_LANE_INLINE Float4 lowHalf(Float8 v) noexcept
{
    return __builtin_shufflevector(v, v, 0, 1, 2, 3);
}

VARN_LANE_INLINE Float4 highHalf(Float8 v) noexcept
{
    return __builtin_shufflevector(v, v, 4, 5, 6, 7);
}

/** Lane by lane: a where the mask is set, else b. */
template <typename M, typename V>
VARN_LANE_INLINE V select(M mask, V a, V b) noexcept
{
    return (V) ((mask & (M) a) | (~mask & (M) b));
}

VARN_LANE_INLINE bool any(Mask4 mask) noexcept
{
#if defined(__SSE__)
    return _mm_movemask_ps((__m128) mask) != 0;
#else
    return (mask[0] | mask[1] | mask[2] | mask[3]) != 0;
#endif
}

VARN_LANE_INLINE bool any(Mask8 mask) noexcept
{
    return any(__builtin_shufflevector(mask, mask, 0, 1, 2, 3) | __builtin_shufflevector(mask, mask, 4, 5, 6, 7));
}

/** std::clamp(v, lo, hi) lane by lane, a NaN passing through as it does there. */
template <typename V>
VARN_LANE_INLINE V clamp(V v, float lo, float hi) noexcept
{
    return select(v < splat<V>(lo), splat<V>(lo), select(splat<V>(hi) < v, splat<V>(hi), v));
}

/** SynthOscillator::wrap. A phase and an increment below 1 sum to below 2, where one subtraction
    is the fractional part; anything else (increments of 1 and more, a non-finite phase) takes the
    oscillator's own wrap, lane by lane. */
template <typename V>
VARN_LANE_INLINE V wrap(V p) noexcept
{
    const V once = select(p >= splat<V>(1.0f), p - splat<V>(1.0f), p);
    const MaskFor<V> inRange = (once >= splat<V>(0.0f)) & (once < splat<V>(1.0f));
    if (! any(~inRange))
        return once;
    V out {};
    for (int k = 0; k < widthOf<V>; ++k)
        out[k] = SynthOscillator::wrap(p[k]);
    return out;
}

template <typename V>
VARN_LANE_INLINE V blepResidual(V t, V dt, V inverseDt) noexcept
{
    // Most samples lie away from both edges in every lane, where the residual is 0.
    const MaskFor<V> afterRising = t < dt;
    const MaskFor<V> beforeFalling = t > splat<V>(1.0f) - dt;
    if (! any(afterRising | beforeFalling))
        return splat<V>(0.0f);
    const V rising = t * inverseDt;
    const V falling = (t - splat<V>(1.0f)) * inverseDt;
    const V afterRise = splat<V>(2.0f) * rising - rising * rising - splat<V>(1.0f);
    const V beforeFall = falling * falling + splat<V>(2.0f) * falling + splat<V>(1.0f);
    return select(afterRising, afterRise, select(beforeFalling, beforeFall, splat<V>(0.0f)));
}

template <typename V>
VARN_LANE_INLINE V bandLimitedSaw(V t, V dt, V inverseDt) noexcept
{
    return splat<V>(2.0f) * t - splat<V>(1.0f) - blepResidual(t, dt, inverseDt);
}

/** OscillatorLanes as vector values: a chunk's render keeps them in locals, which the compiler
    can hold in registers from one sample to the next instead of storing and reloading them. */
template <typename V>
struct OscillatorVectors
{
    V phase, phase2, phase3, frequency, increment, inverseIncrement, increment2, inverseIncrement2, increment3,
        inverseIncrement3;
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

VARN_LANE_INLINE OscillatorVectors<Float4> loadOscillator(const OscillatorLanes& lanes) noexcept
{
    OscillatorVectors<Float4> v;
    eachOscillatorVector(lanes, v, [](const std::array<float, 4>& from, Float4& to) { to = load(from); });
    return v;
}

VARN_LANE_INLINE void storeOscillator(OscillatorLanes& lanes, OscillatorVectors<Float4> v) noexcept
{
    eachOscillatorVector(lanes, v, [](std::array<float, 4>& to, const Float4& from) { store(to, from); });
}

/** osc1 and osc2 as one set of eight lanes, and back. */
VARN_LANE_INLINE OscillatorVectors<Float8> joinOscillators(const OscillatorVectors<Float4>& low,
                                                 const OscillatorVectors<Float4>& high) noexcept
{
    OscillatorVectors<Float8> v;
    v.phase = join(low.phase, high.phase);
    v.phase2 = join(low.phase2, high.phase2);
    v.phase3 = join(low.phase3, high.phase3);
    v.frequency = join(low.frequency, high.frequency);
    v.increment = join(low.increment, high.increment);
    v.inverseIncrement = join(low.inverseIncrement, high.inverseIncrement);
    v.increment2 = join(low.increment2, high.increment2);
    v.inverseIncrement2 = join(low.inverseIncrement2, high.inverseIncrement2);
    v.increment3 = join(low.increment3, high.increment3);
    v.inverseIncrement3 = join(low.inverseIncrement3, high.inverseIncrement3);
    return v;
}

VARN_LANE_INLINE void splitOscillators(const OscillatorVectors<Float8>& v, OscillatorVectors<Float4>& low,
                             OscillatorVectors<Float4>& high) noexcept
{
    const auto half = [](Float8 x, Float4& to, Float4& from) __attribute__((always_inline)) { to = lowHalf(x), from = highHalf(x); };
    half(v.phase, low.phase, high.phase);
    half(v.phase2, low.phase2, high.phase2);
    half(v.phase3, low.phase3, high.phase3);
    half(v.frequency, low.frequency, high.frequency);
    half(v.increment, low.increment, high.increment);
    half(v.inverseIncrement, low.inverseIncrement, high.inverseIncrement);
    half(v.increment2, low.increment2, high.increment2);
    half(v.inverseIncrement2, low.inverseIncrement2, high.inverseIncrement2);
    half(v.increment3, low.increment3, high.increment3);
    half(v.inverseIncrement3, low.inverseIncrement3, high.inverseIncrement3);
}

/** SynthOscillator::sample for one waveform over the lanes. */
template <typename V>
VARN_LANE_INLINE V sampleLanes(int waveform, const OscillatorVectors<V>& osc, V width) noexcept
{
    const V p = osc.phase;
    const V dt = osc.increment;
    const V inverseDt = osc.inverseIncrement;
    const auto one = splat<V>(1.0f);
    switch (waveform)
    {
        case SynthOscillator::saw:
            return bandLimitedSaw(p, dt, inverseDt);
        case SynthOscillator::square:
        case SynthOscillator::pulse:
        {
            const V fallingEdge = wrap(p + one - width);
            return select(p < width, one, splat<V>(-1.0f)) + blepResidual(p, dt, inverseDt)
                 - blepResidual(fallingEdge, dt, inverseDt);
        }
        case SynthOscillator::triangle:
            return select(p < splat<V>(0.5f), splat<V>(4.0f) * p - one, splat<V>(3.0f) - splat<V>(4.0f) * p);
        case SynthOscillator::sine:
        {
            V out {};
            for (int k = 0; k < widthOf<V>; ++k)
                out[k] = std::sin(SynthOscillator::twoPi * p[k]);
            return out;
        }
        case SynthOscillator::ramp:
            return one - splat<V>(2.0f) * p + blepResidual(p, dt, inverseDt);
        case SynthOscillator::doubleSaw:
        {
            const V twice = splat<V>(2.0f) * p;
            const V e = select(twice >= one, twice - one, twice);
            return splat<V>(0.66f)
                 * (bandLimitedSaw(p, dt, inverseDt)
                    + splat<V>(0.5f) * bandLimitedSaw(e, splat<V>(2.0f) * dt, splat<V>(0.5f) * inverseDt));
        }
        case SynthOscillator::supersaw:
        {
            const V p2 = osc.phase2;
            const V p3 = osc.phase3;
            const V dt2 = osc.increment2;
            const V dt3 = osc.increment3;
            // The three saws share one look for an edge: most samples meet none in any lane,
            // where every residual is 0 (as blepResidual() would find three times over).
            const auto nearEdge = [one](V t, V d) __attribute__((always_inline)) { return (t < d) | (t > one - d); };
            const V zero = splat<V>(0.0f), two = splat<V>(2.0f), quarter = splat<V>(0.25f);
            if (! any(nearEdge(p, dt) | nearEdge(p2, dt2) | nearEdge(p3, dt3)))
                return splat<V>(0.5f) * (two * p - one - zero) + quarter * (two * p2 - one - zero)
                     + quarter * (two * p3 - one - zero);
            return splat<V>(0.5f) * bandLimitedSaw(p, dt, inverseDt)
                 + quarter * bandLimitedSaw(p2, dt2, osc.inverseIncrement2)
                 + quarter * bandLimitedSaw(p3, dt3, osc.inverseIncrement3);
        }
        case SynthOscillator::trapezoid:
        {
            const V v = clamp(width, 0.01f, 0.49f);
            const V fall = one - splat<V>(2.0f) * (p - splat<V>(0.5f)) / v;
            const V rise = splat<V>(2.0f) * p / v - one;
            return select(p < v, rise,
                          select(p < splat<V>(0.5f), one, select(p < splat<V>(0.5f) + v, fall, splat<V>(-1.0f))));
        }
        default:
            return splat<V>(0.0f);
    }
}

/** Whether every phase and increment of the lanes lies in [0, 1). A phase there moved on by an
    increment there stays there after one subtraction (the sum is below 2 and exact when it
    is subtracted from), so while the increments stand, advanceLanes() need not test its lanes. */
template <typename V>
VARN_LANE_INLINE bool cyclesWithinOne(const OscillatorVectors<V>& osc) noexcept
{
    const V zero = splat<V>(0.0f), one = splat<V>(1.0f);
    const auto within = [zero, one](V x) __attribute__((always_inline)) { return (x >= zero) & (x < one); };
    return ! any(~(within(osc.phase) & within(osc.phase2) & within(osc.phase3) & within(osc.increment)
                   & within(osc.increment2) & within(osc.increment3)));
}

/** SynthOscillator::advance on the lanes; withinOne, when cyclesWithinOne() holds, leaves out the
    test whose outcome it already knows. */
template <typename V>
VARN_LANE_INLINE void advanceLanes(int waveform, OscillatorVectors<V>& osc, bool withinOne = false) noexcept
{
    const V next = osc.phase + osc.increment;
    const V one = splat<V>(1.0f), zero = splat<V>(0.0f);
    if (waveform != SynthOscillator::supersaw)
    {
        osc.phase = withinOne ? select(next >= one, next - one, next) : wrap(next);
        return;
    }
    // The three Supersaw phases share one test of their lanes.
    const V next2 = osc.phase2 + osc.increment2;
    const V next3 = osc.phase3 + osc.increment3;
    const V once = select(next >= one, next - one, next);
    const V once2 = select(next2 >= one, next2 - one, next2);
    const V once3 = select(next3 >= one, next3 - one, next3);
    if (withinOne)
    {
        osc.phase = once;
        osc.phase2 = once2;
        osc.phase3 = once3;
        return;
    }
    const MaskFor<V> inRange = (once >= zero) & (once < one) & (once2 >= zero) & (once2 < one) & (once3 >= zero)
                             & (once3 < one);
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

template <typename V>
VARN_LANE_INLINE V reciprocalAbove(V increment) noexcept
{
    return select(increment > splat<V>(1.0e-7f), splat<V>(1.0f) / increment, splat<V>(0.0f));
}

/** SynthOscillator::setFrequency on the lanes whose frequency moved (the others would only get
    their own increments again). */
template <typename V>
VARN_LANE_INLINE bool setFrequencies(OscillatorVectors<V>& osc, V hz, float inverseRate) noexcept
{
    if (! any(hz != osc.frequency))
        return false;
    const V rate = splat<V>(inverseRate);
    const V increment = hz * rate;
    const V increment2 = hz * splat<V>(1.004f) * rate;
    const V increment3 = hz * splat<V>(0.996f) * rate;
    osc.frequency = hz;
    osc.increment = increment;
    osc.inverseIncrement = reciprocalAbove(increment);
    osc.increment2 = increment2;
    osc.inverseIncrement2 = reciprocalAbove(increment2);
    osc.increment3 = increment3;
    osc.inverseIncrement3 = reciprocalAbove(increment3);
    return true;
}

constexpr int VoiceTermsLength = 64; // the longest chunk

/** A chunk's voice terms, one four-lane vector per sample, and their sums over the lanes. */
struct VoiceTerms
{
    Float4 left[VoiceTermsLength], right[VoiceTermsLength], sub[VoiceTermsLength];
    float noise[VoiceTermsLength];

    VARN_LANE_INLINE void clear(int j) noexcept
    {
        left[j] = right[j] = sub[j] = splat(0.0f);
        noise[j] = 0.0f;
    }



    /** Lane 0 + lane 1 + lane 2 + lane 3 from +0, in that order, of four samples at once. */
    static VARN_LANE_INLINE Float4 sumLanes(const Float4* rows) noexcept
    {
        const Float4 low01 = __builtin_shufflevector(rows[0], rows[1], 0, 4, 1, 5);
        const Float4 high01 = __builtin_shufflevector(rows[0], rows[1], 2, 6, 3, 7);
        const Float4 low23 = __builtin_shufflevector(rows[2], rows[3], 0, 4, 1, 5);
        const Float4 high23 = __builtin_shufflevector(rows[2], rows[3], 2, 6, 3, 7);
        const Float4 lane0 = __builtin_shufflevector(low01, low23, 0, 1, 4, 5);
        const Float4 lane1 = __builtin_shufflevector(low01, low23, 2, 3, 6, 7);
        const Float4 lane2 = __builtin_shufflevector(high01, high23, 0, 1, 4, 5);
        const Float4 lane3 = __builtin_shufflevector(high01, high23, 2, 3, 6, 7);
        return (((splat(0.0f) + lane0) + lane1) + lane2) + lane3;
    }

    /** The sums of the first length samples; with subSilent the sub's are +0 and its terms are
        not read. */
    VARN_LANE_INLINE void sum(int length, bool subSilent, float* toLeft, float* toRight, float* toSub) const noexcept
    {
        int j = 0;
        for (; j + 4 <= length; j += 4)
        {
            const Float4 l = sumLanes(left + j), r = sumLanes(right + j);
            const Float4 s = subSilent ? splat(0.0f) : sumLanes(sub + j);
            std::memcpy(toLeft + j, &l, sizeof l);
            std::memcpy(toRight + j, &r, sizeof r);
            std::memcpy(toSub + j, &s, sizeof s);
        }
        for (; j < length; ++j)
        {
            toLeft[j] = (((0.0f + left[j][0]) + left[j][1]) + left[j][2]) + left[j][3];
            toRight[j] = (((0.0f + right[j][0]) + right[j][1]) + right[j][2]) + right[j][3];
            toSub[j] = subSilent ? 0.0f : (((0.0f + sub[j][0]) + sub[j][1]) + sub[j][2]) + sub[j][3];
        }
    }
};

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
                                      int length, VoiceMix* mixes, const LaneInput* steady) noexcept
{
    using laneMath::Float4, laneMath::Float8, laneMath::splat, laneMath::load, laneMath::store, laneMath::select,
        laneMath::clamp, laneMath::join;
    using laneMath::sampleLanes, laneMath::advanceLanes, laneMath::setFrequencies, laneMath::VoiceTermsLength;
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

    // Shared values that stand still, in a local: held in registers over the chunk.
    const SharedVoiceValues held = steady != nullptr ? steady->shared : SharedVoiceValues {};

    // Without frequency modulation osc2 does not wait on osc1 within a sample; with the same
    // waveform both then run as one set of eight lanes, each lane through the same operations.
    bool joined = wave1 == wave2;
    if (steady != nullptr)
        joined = joined && ! (held.fm > 0.001f);
    for (int j = 0; joined && steady == nullptr && j < length; ++j)
        joined = ! (sounding[j] && inputs[j].shared.fm > 0.001f);
    // osc1's frequency has no upper limit and osc2's stops at maxOsc2Hz: one clamp for both.
    const Float8 joinedCeiling = join(splat(std::numeric_limits<float>::infinity()), splat(maxOsc2Hz));

    // With the shared values held, no FM and nothing but a silent source on the poly modulation,
    // the oscillators' frequencies hang on the voices' pitches alone: a sample whose pitches are
    // the bits of the last one's would set every frequency to what it already is.
    const bool pmHoldsStill = polyModSource == polyModOff && std::isfinite(polyModAmount);
    const bool pitchesSetFrequencies = steady != nullptr && ! (held.fm > 0.001f)
                                    && (pmHoldsStill || ! held.pmMovesFrequency);

    // Without the wavefolder (whose sine stays per sample) the sums over the voices and what
    // finishes them are taken after the render, several samples side by side: lanes past the
    // voice count hold +0, which leaves a sum begun at +0 the bits it has.
    const bool sumsAfterwards = s.synthVelocityToWavefold == 0.0f && ! (s.synthWavefold > 0.001f);
    const laneMath::Mask4 liveLanes = laneMath::Mask4 { 0, 1, 2, 3 } < laneMath::Mask4 { count, count, count, count };
    laneMath::VoiceTerms terms;
    // A sub held silent adds nothing: its sums are the +0 they start from.
    const bool subMaySound = steady == nullptr || held.subLevel != 0.0f;

    // Without a source the poly modulation's source is 0 in every sample.
    const bool pmSourceSounds = polyModSource == polyModOsc2 || polyModSource == polyModFilterEnvelope
                             || polyModSource == polyModDual;

    // joinedSupersaws: both oscillators play the Supersaw in the eight lanes, the waveform then
    // built into the render rather than chosen in each sample.
    const auto render = [&](auto joinedLanes, auto steadyValues, auto joinedSupersaws) __attribute__((always_inline))
    {
        constexpr bool inEightLanes = decltype(joinedLanes)::value;
        constexpr bool heldValues = decltype(steadyValues)::value;
        const int joinedWave = decltype(joinedSupersaws)::value ? static_cast<int>(SynthOscillator::supersaw) : wave1;
        auto both = laneMath::joinOscillators(osc1, osc2);
        // Whether each set of lanes may advance without its test (see cyclesWithinOne()); looked at
        // again whenever its increments move.
        bool bothWithinOne = inEightLanes && laneMath::cyclesWithinOne(both);
        bool osc1WithinOne = ! inEightLanes && laneMath::cyclesWithinOne(osc1);
        bool osc2WithinOne = ! inEightLanes && laneMath::cyclesWithinOne(osc2);
        bool subWithinOne = laneMath::cyclesWithinOne(sub);
        Float4 lastCurrent = splat(std::numeric_limits<float>::quiet_NaN()); // equal to nothing
        for (int j = 0; j < length; ++j)
        {
            if (! sounding[j])
            {
                if (sumsAfterwards)
                    terms.clear(j);
                continue;
            }
            const LaneInput& in = inputs[j];
            const SharedVoiceValues& shared = heldValues ? held : in.shared;
            Float4 current;
            std::memcpy(&current, in.currentHz, sizeof current);
            const bool frequenciesStand = heldValues && pitchesSetFrequencies && ! laneMath::any(current != lastCurrent);
            lastCurrent = current;

            Float4 pmSource = splat(0.0f);
            if (pmSourceSounds)
            {
                switch (polyModSource)
                {
                    case polyModOsc2: pmSource = lastOsc2; break;
                    case polyModFilterEnvelope: pmSource = splat(in.envelope); break;
                    case polyModDual: pmSource = splat(0.5f) * (lastOsc2 + splat(in.envelope)); break;
                    default: break;
                }
            }
            const Float4 pm = pmSource * splat(polyModAmount);
            const Float4 width1 = shared.pmMovesWidth ? clamp(splat(shared.pw1) + splat(0.4f) * pm, 0.1f, 0.9f)
                                                      : splat(shared.pw1);

            Float4 o1, o2;
            if constexpr (inEightLanes)
            {
                // osc2's lanes take the pm factor as times 1 and the ceiling through the same
                // clamp: each lane's value is the one of its own oscillator's steps below.
                if (! frequenciesStand)
                {
                    Float8 f = join(splat(shared.ratio1), splat(shared.ratio2)) * join(current, current);
                    if (shared.pmMovesFrequency)
                        f *= join(splat(1.0f) + splat(2.0f) * pm, splat(1.0f));
                    f *= join(splat(shared.chaos1), splat(shared.chaos2));
                    f = select(f < splat<Float8>(1.0f), splat<Float8>(1.0f), select(joinedCeiling < f, joinedCeiling, f));
                    if (setFrequencies(both, f, inverseRate))
                        bothWithinOne = laneMath::cyclesWithinOne(both);
                }
                const Float8 o = sampleLanes(joinedWave, both, join(width1, splat(shared.pw2)));
                advanceLanes(joinedWave, both, bothWithinOne);
                o1 = laneMath::lowHalf(o);
                o2 = laneMath::highHalf(o);
            }
            else
            {
                if (! frequenciesStand)
                {
                    Float4 f1 = splat(shared.ratio1) * current;
                    if (shared.pmMovesFrequency)
                        f1 *= splat(1.0f) + splat(2.0f) * pm;
                    f1 *= splat(shared.chaos1);
                    f1 = select(f1 < splat(1.0f), splat(1.0f), f1); // std::max(f1, 1), a NaN kept
                    if (setFrequencies(osc1, f1, inverseRate))
                        osc1WithinOne = laneMath::cyclesWithinOne(osc1);
                }
                o1 = sampleLanes(wave1, osc1, width1);
                advanceLanes(wave1, osc1, osc1WithinOne);

                if (! frequenciesStand)
                {
                    Float4 f2 = splat(shared.ratio2) * current * splat(shared.chaos2);
                    if (shared.fm > 0.001f)
                        f2 += splat(shared.fm) * o1 * splat(500.0f);
                    if (setFrequencies(osc2, clamp(f2, 1.0f, maxOsc2Hz), inverseRate))
                        osc2WithinOne = laneMath::cyclesWithinOne(osc2);
                }
                o2 = sampleLanes(wave2, osc2, splat(shared.pw2));
                advanceLanes(wave2, osc2, osc2WithinOne);
            }
            lastOsc2 = o2;

            const Float4 o1c = shared.crossModulates ? o1 + o2 * splat(crossMod) * splat(0.5f) : o1;

            if (! frequenciesStand)
                if (setFrequencies(sub, current * splat(subRatio), inverseRate))
                    subWithinOne = laneMath::cyclesWithinOne(sub);
            Float4 subTerms = splat(0.0f);
            if (shared.subLevel != 0.0f)
            {
                Float4 subWave = sampleLanes(subWaveform, sub, splat(0.5f));
                if (subHarmonic > 0.001f)
                    subWave += splat(subHarmonic) * splat(0.5f)
                             * select(subWave > splat(0.0f), splat(0.707f), splat(-0.707f));
                subTerms = subWave * splat(shared.subLevel);
            }
            advanceLanes(subWaveform, sub, subWithinOne);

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

            if (sumsAfterwards)
            {
                terms.left[j] = select(liveLanes, pairLeft, splat(0.0f));
                terms.right[j] = select(liveLanes, pairRight, splat(0.0f));
                if (subMaySound)
                    terms.sub[j] = shared.subLevel != 0.0f ? select(liveLanes, subTerms, splat(0.0f)) : splat(0.0f);
                terms.noise[j] = shared.noise;
                continue;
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
        if constexpr (inEightLanes)
            laneMath::splitOscillators(both, osc1, osc2);
    };
    const std::true_type yes;
    const std::false_type no;
    const bool supersaws = wave1 == SynthOscillator::supersaw;
    if (joined && steady != nullptr && supersaws)
        render(yes, yes, yes);
    else if (joined && steady != nullptr)
        render(yes, yes, no);
    else if (joined && supersaws)
        render(yes, no, yes);
    else if (joined)
        render(yes, no, no);
    else if (steady != nullptr)
        render(no, yes, no);
    else
        render(no, no, no);

    laneMath::storeOscillator(lanes.osc1, osc1);
    laneMath::storeOscillator(lanes.osc2, osc2);
    laneMath::storeOscillator(lanes.sub, sub);
    store(lanes.lastOsc2, lastOsc2);

    if (! sumsAfterwards)
        return;
    // finishVoiceMix() without the wavefolder, sample for sample.
    float left[VoiceTermsLength], right[VoiceTermsLength], subSum[VoiceTermsLength];
    terms.sum(length, ! subMaySound, left, right, subSum);
    const float scale = chordScales[static_cast<size_t>(std::max(count, 0))];
    const bool scaled = count > 1;
    const bool subBypassesFilter = s.synthSubBypassFilter;
    for (int j = 0; j < length; ++j)
    {
        float l = left[j], r = right[j], sum = subSum[j];
        const float noise = terms.noise[j];
        if (scaled)
        {
            l *= scale;
            r *= scale;
            sum *= scale;
        }
        left[j] = subBypassesFilter ? l + noise : 0.85f * (l + noise + sum);
        right[j] = subBypassesFilter ? r + noise : 0.85f * (r + noise + sum);
        subSum[j] = sum;
    }
    for (int j = 0; j < length; ++j)
        if (sounding[j])
            mixes[j] = { left[j], right[j], subSum[j], count };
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
void TurboSynth::renderVoiceLaneChunk(const BlockSetup&, const LaneInput*, const bool*, int, VoiceMix*, const LaneInput*) noexcept {}
#endif
} // namespace Kordo::DSP

#undef VARN_LANE_INLINE
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC pop_options
#endif
