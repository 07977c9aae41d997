// The synthesizer's filter section: the four-pole ladder, the state-variable responses and their
// morph, the comb resonator, the vowel bank and the output high-pass.

#include "dsp/effects/TurboSynth.h"
#include "dsp/effects/SynthFilterType.h"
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
constexpr int morphDesign = 50;
constexpr int combDesign = combResonator;
constexpr float stateFloor = 1.0e-18f;
constexpr float highPassK = 1.41442716f;
constexpr double pi = 3.141592653589793;

/** Formant frequencies (Hz) and gains (dB) of the vowels A, E, I, O, U, in the order the cutoff
    sweeps through them. */
struct Vowel
{
    float f[3];
    float gainDb[3];
};
constexpr Vowel vowels[5] = {
    { { 730.0f, 1090.0f, 2440.0f }, { 0.0f, -4.0f, -6.0f } },
    { { 530.0f, 1840.0f, 2480.0f }, { 0.0f, -12.0f, -18.0f } },
    { { 270.0f, 2290.0f, 3010.0f }, { 0.0f, -24.0f, -28.0f } },
    { { 570.0f, 840.0f, 2410.0f }, { 0.0f, -10.0f, -26.0f } },
    { { 300.0f, 870.0f, 2240.0f }, { 0.0f, -20.0f, -34.0f } },
};

struct SvfTaps
{
    float lowPass = 0.0f;
    float bandPass = 0.0f;
    float highPass = 0.0f;
};

/** One sample through a section, inline: the synthesizer needs all three responses at once for
    the morph and one at a time elsewhere, per sample, with the cutoff moving between samples. */
inline SvfTaps tick(MultiModeSvf& f, float x) noexcept
{
    const float bp = (f.s1 + f.g * (x - f.s2)) * f.a1;
    const float lp = f.s2 + f.g * bp;
    f.s1 = 2.0f * bp - f.s1;
    f.s2 = 2.0f * lp - f.s2;
    if (std::abs(f.s1) < stateFloor) f.s1 = 0.0f;
    if (std::abs(f.s2) < stateFloor) f.s2 = 0.0f;
    const float hp = x - f.k * bp - lp;
    if (! std::isfinite(lp + bp + hp))
    {
        f.s1 = f.s2 = 0.0f;
        return {};
    }
    return { lp, bp, hp };
}

/** The design a section of channel B takes over from channel A: coefficients only, its own
    states stay as they are. */
inline void copyDesign(const MultiModeSvf& from, MultiModeSvf& to) noexcept
{
    to.response = from.response;
    to.g = from.g;
    to.k = from.k;
    to.A = from.A;
    to.a1 = from.a1;
}

inline void design(MultiModeSvf& f, int response, double hz, float k, double sampleRate) noexcept
{
    f.setup(response, hz, 1.0 / static_cast<double>(k), 0.0, sampleRate);
}

inline bool movedPast(float value, float cached, float tolerance) noexcept
{
    return std::abs(value - cached) > tolerance;
}
} // namespace

void TurboSynth::resetFilters() noexcept
{
    for (auto& channel : ladderStages)
        channel.fill(0.0f);
    for (int c = 0; c < 2; ++c)
    {
        auto& sections = formantFilters[static_cast<size_t>(c)];
        for (auto* f : { &highPassFilters[static_cast<size_t>(c)], &mainFilters[static_cast<size_t>(c)], &sections[0],
                         &sections[1], &sections[2] })
        {
            *f = MultiModeSvf {};
            f->sampleRate = sampleRate;
        }
    }
    highPassHz = -1.0;
    ladderCutoff = svfCutoff = svfResonance = formantCutoff = formantResonance = -1.0f;
    svfDesign = -1;
}

void TurboSynth::designMainFilter(int key, int response, float cutoff, float resonance, float k) noexcept
{
    if (key == svfDesign && ! movedPast(cutoff, svfCutoff, 0.2f) && ! movedPast(resonance, svfResonance, 0.005f))
        return;
    svfCutoff = cutoff;
    svfResonance = resonance;
    svfDesign = key;
    design(mainFilters[0], response, cutoff, k, sampleRate);
    copyDesign(mainFilters[0], mainFilters[1]);
}

namespace
{
bool sameStates(const std::array<float, 4>& a, const std::array<float, 4>& b) noexcept
{
    for (size_t j = 0; j < 4; ++j)
        if (! sameFloatBits(a[j], b[j]))
            return false;
    return true;
}

/** The types and slopes that run the four-pole ladder. */
bool runsLadder(const ParameterSnapshot& s) noexcept
{
    const int type = s.synthFilterType;
    return s.synthFilterSlope != 0 && type != combResonator && type != vocalFormant
        && ! (type >= lowpass12 && type <= svfMorph);
}
} // namespace

float TurboSynth::processFilter(const ParameterSnapshot& s, int channel, float x, float cutoff,
                                float resonance) noexcept
{
    const int type = s.synthFilterType;
    float y = 0.0f;
    if (type == combResonator)
    {
        designMainFilter(combDesign, MultiModeSvf::bandPass, cutoff, resonance, 1.0f / (1.0f + 19.0f * resonance));
        y = 0.4f * x + 0.8f * tick(mainFilters[static_cast<size_t>(channel)], x).bandPass;
    }
    else if (type == vocalFormant)
    {
        y = formant(channel, x, cutoff, resonance);
    }
    else if (runsLadder(s))
    {
        y = ladder(s, channel, x, cutoff, resonance);
    }
    else
    {
        y = stateVariable(s, channel, x, cutoff, resonance);
    }
    return highPass(s, channel, y);
}

float TurboSynth::stateVariable(const ParameterSnapshot& s, int channel, float x, float cutoff,
                                float resonance) noexcept
{
    const float k = 1.0f / (9.5f * resonance + 0.5f);
    auto& section = mainFilters[static_cast<size_t>(channel)];
    const float morph = std::clamp(s.synthSemFilterMorph, 0.0f, 1.0f);
    if (morph > 0.001f)
    {
        designMainFilter(morphDesign, MultiModeSvf::lowPass, cutoff, resonance, k);
        const SvfTaps taps = tick(section, x);
        // Low-pass at 0, band-pass at 0.5, high-pass at 1, crossfading in between.
        if (morph <= 0.5f)
            return 2.0f * morph * taps.bandPass + (1.0f - 2.0f * morph) * taps.lowPass;
        const float u = 2.0f * (morph - 0.5f);
        return u * taps.highPass + (1.0f - u) * taps.bandPass;
    }

    const int type = s.synthFilterType;
    const int response = type == bandpass12 ? MultiModeSvf::bandPass
                       : type == highpass12 ? MultiModeSvf::highPass
                                            : MultiModeSvf::lowPass;
    designMainFilter(response, response, cutoff, resonance, k);
    const SvfTaps taps = tick(section, x);
    if (response == MultiModeSvf::bandPass)
        return taps.bandPass;
    return response == MultiModeSvf::highPass ? taps.highPass : taps.lowPass;
}

float TurboSynth::formant(int channel, float x, float cutoff, float resonance) noexcept
{
    if (channel == 0 && (movedPast(cutoff, formantCutoff, 0.5f) || movedPast(resonance, formantResonance, 0.005f)))
    {
        formantCutoff = cutoff;
        formantResonance = resonance;
        // The cutoff sweeps the vowel from A (20 Hz) through E, I and O to U (18 kHz).
        const float pos = std::clamp((cutoff - 20.0f) / 17980.0f, 0.0f, 1.0f) * 4.0f;
        const int a = static_cast<int>(std::floor(pos));
        const int b = std::min(a, 3) + 1;
        const float w = pos - static_cast<float>(a);
        const Vowel& from = vowels[a];
        const Vowel& to = vowels[b];
        const float k = 1.0f / (30.0f * resonance + 6.0f);
        for (size_t j = 0; j < 3; ++j)
        {
            const float hz = from.f[j] + (to.f[j] - from.f[j]) * w;
            const float gainDb = from.gainDb[j] + (to.gainDb[j] - from.gainDb[j]) * w;
            formantGains[j] = gainDb <= -100.0f ? 0.0f : std::pow(10.0f, gainDb / 20.0f);
            design(formantFilters[0][j], MultiModeSvf::bandPass, hz, k, sampleRate);
            copyDesign(formantFilters[0][j], formantFilters[1][j]);
        }
    }

    auto& sections = formantFilters[static_cast<size_t>(channel)];
    float sum = 0.0f;
    for (size_t j = 0; j < 3; ++j)
        sum += formantGains[j] * tick(sections[j], x).bandPass;
    return 1.5f * sum;
}

float TurboSynth::ladderStageGain(double cutoffHz, double rate) noexcept
{
    // The same ceiling as the state-variable designs: near half the sample rate the tangent
    // runs off to infinity, which 18 kHz reaches at rates under 36 kHz.
    const double ceiling = 0.49 * rate;
    if (! (cutoffHz < ceiling))
    {
        const double g = std::tan(pi * ceiling / rate);
        return static_cast<float>(g / (1.0 + g));
    }

    // An envelope-swept cutoff asks for a new tangent on nearly every sample, so the library's
    // call gives way to a short series: tan on [0, pi/4], and above that the reciprocal of the
    // tangent of the complement. Within 2e-8 of tan (relative), below the float rounding of G.
    const double w = pi * std::max(cutoffHz, 0.0) / rate;
    const bool upper = w > 0.25 * pi;
    const double x = upper ? 0.5 * pi - w : w;
    const double z = x * x;
    double p = 9.38540185543e-3;
    p = p * z + 3.11992232697e-3;
    p = p * z + 2.44301354525e-2;
    p = p * z + 5.34112807005e-2;
    p = p * z + 1.33387994085e-1;
    p = p * z + 3.33331568548e-1;
    const double t = p * z * x + x;
    // G = g / (1 + g), with g = 1 / t above pi/4: 1 / (t + 1) there.
    return static_cast<float>(upper ? 1.0 / (t + 1.0) : t / (1.0 + t));
}

namespace
{
/** TurboSynth::ladderSaturation, built into the ladder's loops: a call there would sit on the
    feedback path. */
[[gnu::always_inline]] inline float saturate(float x) noexcept
{
    // A rational fit of tanh over [-7.9, 7.9], outside which tanh is 1 to float precision; the
    // powers of x^2 are summed in pairs rather than one after another, which halves the chain of
    // dependent steps. A NaN passes the clamp, so the stage guards still see it. The square is
    // taken from the unclamped input and capped at the limit's square: the same bits as the square
    // of the clamped input, with one step of the clamp off the ladder's feedback path.
    constexpr float limit = 7.90531110763549805f;
    constexpr float limitSquared = limit * limit;
    const float z = std::min(x * x, limitSquared);
    x = std::clamp(x, -limit, limit);
    const float z2 = z * z;
    const float z4 = z2 * z2;
    const float p = (4.89352455891786e-03f + 6.37261928875436e-04f * z) + z2 * (1.48572235717979e-05f + 5.12229709037114e-08f * z)
                  + z4 * ((-8.60467152213735e-11f + 2.00018790482477e-13f * z) + z2 * -2.76076847742355e-16f);
    const float q = (4.89352518554385e-03f + 2.26843463243900e-03f * z) + z2 * (1.18534705686654e-04f + 1.19825839466702e-06f * z);
    return x * p / q;
}

/** What one ladder sample takes from its cutoff: the stage gain G, its powers, K = 1 - G and the
    shares K G, K G^2, K G^3 of the first three stages' states in the fourth stage's output. */
struct LadderGains
{
    float g, g2, g3, g4, keep, keepG, keepG2, keepG3;
};

inline LadderGains ladderGains(float g, float g4) noexcept
{
    const float g2 = g * g;
    const float g3 = g2 * g;
    const float keep = 1.0f - g;
    return { g, g2, g3, g4, keep, keep * g, keep * g2, keep * g3 };
}

/** What one ladder sample takes from its resonance: the feedback k, and for the undriven loop
    the input's share 1 / (1 + k G^4) and the feedback's k / (1 + k G^4). */
struct LadderLoop
{
    float k, inputScale, feedbackGain;
};

inline LadderLoop ladderLoop(float resonance, float g4) noexcept
{
    const float k = 3.6f * resonance;
    const float inputScale = 1.0f / (1.0f + k * g4);
    return { k, inputScale, k * inputScale };
}

/** One sample of one channel's ladder on its four states, for the input x; returns the fourth
    stage's output. Stage i gives y = s K + (the previous y) G with K = 1 - G, which unrolls to
    y_i = a_i + u G^i: a_i gathers the stages' own states (a_1 = s_0 K, a_i = s_(i-1) K +
    a_(i-1) G, so a_4 = s_3 K + s_2 K G + s_1 K G^2 + s_0 K G^3) and u is the ladder's input. The feedback takes the fourth output of this very
    sample: u = x - k y_4 = x - k (a_4 + u G^4) gives u = (x - k a_4) / (1 + k G^4), saturated.
    Solved within the sample the loop keeps the phase of the analogue ladder at every cutoff, so
    it stays short of self-oscillation for any k below 4 (a feedback taken a sample late adds a
    delay that at high cutoffs lets it sing from far lower resonances). A driven feedback passes
    y_4 through tanh(d y_4): the tanh is taken as its secant through zero at the linear estimate
    of y_4, and the loop solved with that gain, which lets a drive past 4 / k oscillate at a
    level the tanh sets. Each state then moves on to y + (y - s). */
[[gnu::always_inline]] inline float ladderSample(float& s0, float& s1, float& s2, float& s3, float x,
                                                 const LadderGains& c, const LadderLoop& loop, bool driven,
                                                 float driveGain) noexcept
{
    const float a1 = s0 * c.keep;
    const float a2 = s1 * c.keep + a1 * c.g;
    const float a3 = s2 * c.keep + a2 * c.g;
    // The feedback waits on a_4 within the sample: summed as a tree of the states' shares rather
    // than stage after stage, two steps fewer on that path.
    const float a4 = (s3 * c.keep + s2 * c.keepG) + (s1 * c.keepG2 + s0 * c.keepG3);
    float u;
    if (! driven)
        u = saturate(x * loop.inputScale - loop.feedbackGain * a4);
    else
    {
        const float estimate = (x * c.g4 + a4) / (1.0f + loop.k * driveGain * c.g4);
        const float secant = std::abs(estimate) > 1.0e-6f ? saturate(driveGain * estimate) / estimate : driveGain;
        const float k = loop.k * secant;
        u = saturate((x - k * a4) / (1.0f + k * c.g4));
    }
    s0 = (2.0f * a1 - s0) + u * (2.0f * c.g);
    s1 = (2.0f * a2 - s1) + u * (2.0f * c.g2);
    s2 = (2.0f * a3 - s2) + u * (2.0f * c.g3);
    s3 = (2.0f * a4 - s3) + u * (2.0f * c.g4);
    return a4 + u * c.g4;
}

/** ladderSample on a channel's states, each state that turned non-finite set to 0. */
inline float runLadderStages(std::array<float, 4>& s, float x, const LadderGains& c, const LadderLoop& loop,
                             bool driven, float driveGain) noexcept
{
    const float y = ladderSample(s[0], s[1], s[2], s[3], x, c, loop, driven, driveGain);
    for (auto& state : s)
        if (! std::isfinite(state))
            state = 0.0f;
    return y;
}

/** One channel's ladder over a chunk without the per-sample test for non-finite states, which
    sits on the feedback path. A state that turns non-finite stays so until the chunk's end (each
    moves on from 2a - s and a non-finite a or s leaves that non-finite, and every a takes the
    states before it), so finite states at the end show that no sample would have cleared them;
    then the samples and states are the bits of the tested path. Otherwise returns false with the
    samples and states as they came in, for that path to run the chunk again. */
#if defined(__GNUC__) && ! defined(__clang__)
// GCC would gather the four states into one vector between samples and take the last one out
// again at the next: three shuffles on the feedback path for nothing.
__attribute__((optimize("no-tree-slp-vectorize")))
#endif
bool ladderOneChannelUnchecked(std::array<float, 4>& states, float* x, const bool* sounding, int count,
                               const float* gain, const float* gain4, const float* loopK, const float* inputScale,
                               const float* feedbackGain, bool driven, float driveGain) noexcept
{
    constexpr int maxCount = 64;
    float in[maxCount];
    if (! std::isfinite(states[3]))
        return false;
    std::copy(x, x + count, in);
    // Four locals rather than the array: held apart in registers, no lane shuffles on the path.
    float s0 = states[0], s1 = states[1], s2 = states[2], s3 = states[3];
    for (int j = 0; j < count; ++j)
    {
        if (! sounding[j])
            continue;
        x[j] = ladderSample(s0, s1, s2, s3, in[j], ladderGains(gain[j], gain4[j]),
                            { loopK[j], inputScale[j], feedbackGain[j] }, driven, driveGain);
    }
    if (! (std::isfinite(s0) && std::isfinite(s1) && std::isfinite(s2) && std::isfinite(s3)))
    {
        std::copy(in, in + count, x);
        return false;
    }
    states = { s0, s1, s2, s3 };
    return true;
}
} // namespace

float TurboSynth::ladder(const ParameterSnapshot& s, int channel, float x, float cutoff, float resonance) noexcept
{
    if (movedPast(cutoff, ladderCutoff, 0.2f))
    {
        ladderCutoff = cutoff;
        ladderG = ladderStageGain(cutoff, sampleRate);
        const float g2 = ladderG * ladderG;
        ladderG4 = g2 * g2;
    }

    auto& stages = ladderStages[static_cast<size_t>(channel)];
    if (! std::isfinite(stages[3]))
        stages.fill(0.0f);
    const float drive = s.synthResonanceDrive;
    return runLadderStages(stages, x, ladderGains(ladderG, ladderG4), ladderLoop(resonance, ladderG4), drive > 0.001f,
                           3.0f * drive + 1.0f);
}

float TurboSynth::ladderSaturation(float x) noexcept
{
    return saturate(x);
}

float TurboSynth::highPass(const ParameterSnapshot& s, int channel, float y) noexcept
{
    // At its lowest setting the high-pass is out of the path, so the default sound is untouched.
    if (! (s.synthHpfCutoff > 21.0f))
        return y;

    const double hz = std::min(static_cast<double>(s.synthHpfCutoff), 2000.0);
    if (std::abs(hz - highPassHz) > 0.1)
    {
        highPassHz = hz;
        for (auto& f : highPassFilters)
            design(f, MultiModeSvf::highPass, hz, highPassK, sampleRate);
    }
    return tick(highPassFilters[static_cast<size_t>(channel)], y).highPass;
}

void TurboSynth::filterChunk(const ParameterSnapshot& s, float* left, float* right, const bool* sounding,
                             const float* cutoff, const float* resonance, int count) noexcept
{
    if (runsLadder(s))
    {
        ladderChunk(s, left, right, sounding, cutoff, resonance, count);
        return;
    }
    for (int j = 0; j < count; ++j)
    {
        if (! sounding[j])
            continue;
        left[j] = processFilter(s, 0, left[j], cutoff[j], resonance[j]);
        if (right != nullptr)
            right[j] = processFilter(s, 1, right[j], cutoff[j], resonance[j]);
    }
}

void TurboSynth::ladderChunk(const ParameterSnapshot& s, float* left, float* right, const bool* sounding,
                             const float* cutoff, const float* resonance, int count) noexcept
{
    // The design first, in sample order as the one-sample path keeps it; then what each sample's
    // recurrence takes from its cutoff and resonance, in vector lanes off the feedback path; then
    // the recurrence itself, one channel after the other (the channels share nothing but the
    // design). Every value is formed by the same operations as in ladder(), so the samples are
    // the same bits.
    constexpr int maxCount = 64;
    jassert(count <= maxCount);
    count = std::min(count, maxCount);
    float gain[maxCount], gain4[maxCount], loopK[maxCount], feedbackGain[maxCount], inputScale[maxCount];
    int soundingCount = 0;
    for (int j = 0; j < count; ++j)
    {
        if (sounding[j])
        {
            ++soundingCount;
            if (movedPast(cutoff[j], ladderCutoff, 0.2f))
            {
                ladderCutoff = cutoff[j];
                ladderG = ladderStageGain(cutoff[j], sampleRate);
                const float g2 = ladderG * ladderG;
                ladderG4 = g2 * g2;
            }
        }
        gain[j] = ladderG;
        gain4[j] = ladderG4;
    }
    if (soundingCount == 0)
        return;
    // Most chunks sound throughout: their channel tests and copies then run over whole runs.
    const bool allSounding = soundingCount == count;
    for (int j = 0; j < count; ++j)
    {
        const LadderLoop loop = ladderLoop(resonance[j], gain4[j]);
        loopK[j] = loop.k;
        inputScale[j] = loop.inputScale;
        feedbackGain[j] = loop.feedbackGain;
    }

    const bool highPassOn = s.synthHpfCutoff > 21.0f;
    const float drive = s.synthResonanceDrive;
    const bool driven = drive > 0.001f;
    const float driveGain = 3.0f * drive + 1.0f;
    // One sample of one channel's ladder on its states, as ladder() runs it.
    const auto tick = [&](std::array<float, 4>& st, float x, int j)
    {
        if (! std::isfinite(st[3]))
            st = {};
        return runLadderStages(st, x, ladderGains(gain[j], gain4[j]), { loopK[j], inputScale[j], feedbackGain[j] },
                               driven, driveGain);
    };

    // Voices without pan spread feed both channels the same samples; from the same states the
    // right channel's ladder would only repeat the left's work, sample for sample.
    bool mirrored = right != nullptr && sameStates(ladderStages[0], ladderStages[1])
                 && (! highPassOn
                     || (sameFloatBits(highPassFilters[0].s1, highPassFilters[1].s1)
                         && sameFloatBits(highPassFilters[0].s2, highPassFilters[1].s2)));
    if (mirrored && allSounding)
        mirrored = std::memcmp(left, right, static_cast<size_t>(count) * sizeof(float)) == 0;
    for (int j = 0; mirrored && ! allSounding && j < count; ++j)
        mirrored = ! sounding[j] || sameFloatBits(left[j], right[j]);

    auto stagesLeft = ladderStages[0];
    auto stagesRight = ladderStages[1];
    if (right == nullptr || mirrored)
    {
        if (! highPassOn && ladderOneChannelUnchecked(stagesLeft, left, sounding, count, gain, gain4, loopK, inputScale,
                                                      feedbackGain, driven, driveGain))
        {
            ladderStages[0] = stagesLeft;
            if (mirrored)
            {
                if (allSounding)
                    std::copy(left, left + count, right);
                for (int j = 0; ! allSounding && j < count; ++j)
                    if (sounding[j])
                        right[j] = left[j];
                ladderStages[1] = stagesLeft;
            }
            return;
        }
        for (int j = 0; j < count; ++j)
            if (sounding[j])
            {
                const float y = tick(stagesLeft, left[j], j);
                left[j] = highPassOn ? highPass(s, 0, y) : y;
            }
        ladderStages[0] = stagesLeft;
        if (! mirrored)
            return;
        for (int j = 0; j < count; ++j)
            if (sounding[j])
                right[j] = left[j];
        ladderStages[1] = stagesLeft;
        if (highPassOn)
        {
            highPassFilters[1].s1 = highPassFilters[0].s1;
            highPassFilters[1].s2 = highPassFilters[0].s2;
        }
        return;
    }

    // The two channels side by side: each waits on its own feedback, so their steps overlap.
    for (int j = 0; j < count; ++j)
        if (sounding[j])
        {
            const float yLeft = tick(stagesLeft, left[j], j);
            const float yRight = tick(stagesRight, right[j], j);
            left[j] = highPassOn ? highPass(s, 0, yLeft) : yLeft;
            right[j] = highPassOn ? highPass(s, 1, yRight) : yRight;
        }
    ladderStages[0] = stagesLeft;
    ladderStages[1] = stagesRight;
}
} // namespace Kordo::DSP
