#pragma once

#include "engine/FastMath.h"
#include "engine/VectorClones.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace Kordo::Engine
{
/** Topology-preserving (trapezoidal) second-order state-variable filter with eight responses.
    A small plain record held by value inside modules; one instance filters one channel. */
struct MultiModeSvf
{
    enum Response
    {
        lowPass = 0,
        highPass = 1,
        bandPass = 2,
        notch = 3,
        bell = 4,
        lowShelf = 5,
        highShelf = 6,
        allPass = 7
    };

    int response = lowPass;
    float g = 0.0f;
    float k = 0.0f;
    float A = 1.0f;
    float a1 = 0.0f;
    float s1 = 0.0f;
    float s2 = 0.0f;
    double sampleRate = 0.0;

    /** The filter eight samples at a time: each output of a group of eight as a sum over the
        group's inputs and the states before it, and the states after it likewise. Worked out from
        the coefficients above by process whenever they have changed since (key below). */
    struct Octave
    {
        float fromInput[8][8] {};     // fromInput[i][j]: weight of input i in output j
        float fromS1[8] {}, fromS2[8] {};
        float toS1[8] {}, toS2[8] {};  // weight of each input in the states' change
        float s1FromS1 = 0.0f, s1FromS2 = 0.0f, s2FromS1 = 0.0f, s2FromS2 = 0.0f;
        // One step alone, likewise: the change of each state from the states and the input.
        float stepS1FromS1 = 0.0f, stepS1FromS2 = 0.0f, stepS1FromIn = 0.0f;
        float stepS2FromS1 = 0.0f, stepS2FromS2 = 0.0f, stepS2FromIn = 0.0f;
        // Four steps, likewise (the inputs' weights are the last four of toS1 and toS2).
        float fourS1FromS1 = 0.0f, fourS1FromS2 = 0.0f, fourS2FromS1 = 0.0f, fourS2FromS2 = 0.0f;
        int keyResponse = -1;
        float keyG = 0.0f, keyK = 0.0f, keyA = 0.0f;
    };
    Octave octave;

    /** Works out octave again when the coefficients have changed since it was last worked out:
        the four sit side by side here and in the key (checked below), so one comparison of their
        bits asks, where four of their values cost more than a short block's arithmetic. */
    void refreshOctave() noexcept
    {
        if (std::memcmp(&response, &octave.keyResponse, keyBytes) != 0)
            workOutOctave();
    }
    static constexpr size_t keyBytes = sizeof(int) + 3 * sizeof(float);
    void workOutOctave() noexcept;

    /** Computes the coefficients. A running filter keeps its output level through a change of
        frequency: its states are rescaled by the ratio of the new and old g. */
    void setup(int newResponse, double frequencyHz, double q, double gainDb, double newSampleRate) noexcept;

    /** What setup was last given and made. Modules set every filter up again whenever any of
        their parameters moves (under modulation, every block); the same settings onto the same
        coefficients would make the same filter again (its states rescaled by exactly 1), so setup
        leaves it as it is, without its tangent and power. */
    struct SetupKey
    {
        int response = -1;
        double frequencyHz = 0.0, q = 0.0, gainDb = 0.0;
        float g = 0.0f, k = 0.0f, A = 0.0f, a1 = 0.0f;
    };
    SetupKey lastSetup;

    /** Filters count samples in place. A non-finite output becomes 0 and restarts the filter
        from silence. */
    inline void process(float* samples, int count) noexcept;

    /** process for blocks of any length. */
    void processBlock(float* samples, int count) noexcept;

    /** process for 1 to shortLength - 1 samples (small host blocks), built into its caller:
        filters run one after another over such a block cost more in calls, per-sample checks and
        waits for the recurrence than in arithmetic. Rounds differently from process. */
    static constexpr int shortLength = 8;
    VARN_INLINE_INTO_CLONES void processShort(float* samples, int count) noexcept;

    /** True for a bell or shelf at exactly 0 dB, which process leaves untouched. */
    bool passesUnchanged() const noexcept
    {
        // A bell or shelf at exactly 0 dB gives x back (its band terms cancel): tone controls at
        // their centre cost nothing. Its states are not kept meanwhile; when its gain moves off
        // 0 dB it starts from silence, and the difference it makes starts from 0 with it.
        return A == 1.0f && (response == bell || response == lowShelf || response == highShelf);
    }

    void reset() noexcept { s1 = s2 = 0.0f; }
};

static_assert(offsetof(MultiModeSvf, A) - offsetof(MultiModeSvf, response) + sizeof(float) == MultiModeSvf::keyBytes
              && offsetof(MultiModeSvf::Octave, keyA) - offsetof(MultiModeSvf::Octave, keyResponse) + sizeof(float)
                     == MultiModeSvf::keyBytes,
              "the coefficients and their key must each lie side by side, in the same order");

namespace SvfRecurrence
{
template <int Mode>
inline float respond(float bp, float lp, float high, float k, float A) noexcept
{
    if constexpr (Mode == MultiModeSvf::highPass)  return high;
    if constexpr (Mode == MultiModeSvf::bandPass)  return bp;
    if constexpr (Mode == MultiModeSvf::notch)     return high + lp;
    if constexpr (Mode == MultiModeSvf::bell)      return high + lp + A * k * bp;
    if constexpr (Mode == MultiModeSvf::lowShelf)  return A * lp + k * bp + high;
    if constexpr (Mode == MultiModeSvf::highShelf) return A * high + k * bp + lp;
    if constexpr (Mode == MultiModeSvf::allPass)   return high + lp - k * bp;
    (void) bp; (void) high; (void) k; (void) A;
    return lp;
}

// Below this a state is flushed to 0: it would otherwise decay through denormals.
constexpr float stateFloor = 1.0e-18f;

inline void flushTinyStates(float& s1, float& s2) noexcept
{
    if (std::abs(s1) < stateFloor) s1 = 0.0f;
    if (std::abs(s2) < stateFloor) s2 = 0.0f;
}

/** One careful step of the recurrence: tiny states are flushed, and a non-finite output becomes 0
    and restarts the filter from silence. */
template <int Mode>
inline float carefulStep(float in, float& s1, float& s2, float g, float k, float A, float a1) noexcept
{
    const float bp = ((in - s2) * g + s1) * a1;
    const float lp = g * bp + s2;
    const float high = in - k * bp - lp;
    float y = respond<Mode>(bp, lp, high, k, A);
    s1 = 2.0f * bp - s1;
    s2 = 2.0f * lp - s2;
    flushTinyStates(s1, s2);
    if (! std::isfinite(y))
    {
        s1 = s2 = 0.0f;
        y = 0.0f;
    }
    return y;
}

/** The plain recurrence over a short block, then one finiteness test on the states for the whole
    block, as a long block's pieces have it: only a block that met a non-finite value (which leaves
    a non-finite state behind it, or came from one) is filtered again the careful way. */
template <int Mode>
[[gnu::noinline, gnu::cold]] void runShortCarefully(float* x, int n, float& s1, float& s2, float g, float k, float A, float a1) noexcept
{
    for (int i = 0; i < n; ++i)
        x[i] = carefulStep<Mode>(x[i], s1, s2, g, k, A, a1);
}

#if defined(__GNUC__)
using FourLanes = FourFloats;

/** Four steps at once (a host sample at 4x), as a group of eight's first half: the outputs side by
    side from the inputs and the states before them, and the states' change as two dot products, so
    nothing waits on the step before. Rounds as the groups of eight do, not as the recurrence. */
VARN_INLINE_INTO_CLONES void stepFour(const MultiModeSvf::Octave& o, const float* x, float* y, float& a, float& b) noexcept
{
    const FourLanes in = loadFour(x);
    const FourLanes even = loadFour(o.fromInput[0]) * x[0] + loadFour(o.fromInput[2]) * x[2];
    const FourLanes odd = loadFour(o.fromInput[1]) * x[1] + loadFour(o.fromInput[3]) * x[3];
    const FourLanes out = (even + odd) + (loadFour(o.fromS1) * a + loadFour(o.fromS2) * b);
    storeFour(y, out);

    // Both dot products with the last four input weights (four steps left for the first input),
    // summed in one tree.
    const FourLanes p = in * loadFour(o.toS1 + 4), q = in * loadFour(o.toS2 + 4);
    const FourLanes halves = __builtin_shuffle(p, q, (__attribute__((vector_size(16))) int) { 0, 1, 4, 5 })
                           + __builtin_shuffle(p, q, (__attribute__((vector_size(16))) int) { 2, 3, 6, 7 });
    const FourLanes sums = halves + __builtin_shuffle(halves, (__attribute__((vector_size(16))) int) { 1, 0, 3, 2 });
    const float d1 = sums[0] + (a * o.fourS1FromS1 + b * o.fourS1FromS2);
    const float d2 = sums[2] + (a * o.fourS2FromS1 + b * o.fourS2FromS2);
    a += d1;
    b += d2;
}
#endif

} // namespace SvfRecurrence

void MultiModeSvf::processShort(float* samples, int count) noexcept
{
    if (passesUnchanged())
    {
        // Running, it would have turned a non-finite sample into 0 as well.
        for (int i = 0; i < count; ++i)
            samples[i] = std::isfinite(samples[i]) ? samples[i] : 0.0f;
        s1 = s2 = 0.0f;
        return;
    }
    // Each step as a sum over the input and the states before it (the filter is linear), with the
    // states' change kept apart from the states as in the groups of eight: an output then waits
    // for its input through one multiply-add rather than through the whole recurrence, so a chain
    // of filters over a few samples is not one long wait. Rounding differs from the recurrence's.
    refreshOctave();
    const Octave& o = octave;
    float a = s1, b = s2;
    float y[shortLength];
#if defined(__GNUC__)
    if (count == 4)
    {
        SvfRecurrence::stepFour(o, samples, y, a, b);
    }
    else
#endif
    {
        const float y1 = o.fromS1[0], y2 = o.fromS2[0], yIn = o.fromInput[0][0];
        for (int i = 0; i < count; ++i)
        {
            const float in = samples[i];
            y[i] = in * yIn + (a * y1 + b * y2);
            const float d1 = in * o.stepS1FromIn + (a * o.stepS1FromS1 + b * o.stepS1FromS2);
            const float d2 = in * o.stepS2FromIn + (a * o.stepS2FromS1 + b * o.stepS2FromS2);
            a += d1;
            b += d2;
        }
    }
    if (std::isfinite(a) && std::isfinite(b))
    {
        // The first apart: a loop of a few copies would otherwise become a library call.
        samples[0] = y[0];
        for (int i = 1; i < count; ++i)
            samples[i] = y[i];
        SvfRecurrence::flushTinyStates(a, b);
        s1 = a;
        s2 = b;
        return;
    }
    // A non-finite value met on the way (it leaves a non-finite state behind it, or came from one):
    // the block again, the careful way.
    using namespace SvfRecurrence;
    switch (response)
    {
        case highPass:  runShortCarefully<highPass>(samples, count, s1, s2, g, k, A, a1); break;
        case bandPass:  runShortCarefully<bandPass>(samples, count, s1, s2, g, k, A, a1); break;
        case notch:     runShortCarefully<notch>(samples, count, s1, s2, g, k, A, a1); break;
        case bell:      runShortCarefully<bell>(samples, count, s1, s2, g, k, A, a1); break;
        case lowShelf:  runShortCarefully<lowShelf>(samples, count, s1, s2, g, k, A, a1); break;
        case highShelf: runShortCarefully<highShelf>(samples, count, s1, s2, g, k, A, a1); break;
        case allPass:   runShortCarefully<allPass>(samples, count, s1, s2, g, k, A, a1); break;
        default:        runShortCarefully<lowPass>(samples, count, s1, s2, g, k, A, a1); break;
    }
}

void MultiModeSvf::process(float* samples, int count) noexcept
{
    // A module that runs a recurrence of its own around the filter calls it one sample at a time,
    // where the call costs more than the step: that step is built where it is called.
    if (count != 1 || samples == nullptr)
    {
        processBlock(samples, count);
        return;
    }
    float& x = *samples;
    if (passesUnchanged())
    {
        // Running, it would have turned a non-finite sample into 0 as well.
        x = std::isfinite(x) ? x : 0.0f;
        s1 = s2 = 0.0f;
        return;
    }
    switch (response)
    {
        case highPass:  x = SvfRecurrence::carefulStep<highPass>(x, s1, s2, g, k, A, a1); break;
        case bandPass:  x = SvfRecurrence::carefulStep<bandPass>(x, s1, s2, g, k, A, a1); break;
        case notch:     x = SvfRecurrence::carefulStep<notch>(x, s1, s2, g, k, A, a1); break;
        case bell:      x = SvfRecurrence::carefulStep<bell>(x, s1, s2, g, k, A, a1); break;
        case lowShelf:  x = SvfRecurrence::carefulStep<lowShelf>(x, s1, s2, g, k, A, a1); break;
        case highShelf: x = SvfRecurrence::carefulStep<highShelf>(x, s1, s2, g, k, A, a1); break;
        case allPass:   x = SvfRecurrence::carefulStep<allPass>(x, s1, s2, g, k, A, a1); break;
        default:        x = SvfRecurrence::carefulStep<lowPass>(x, s1, s2, g, k, A, a1); break;
    }
}

} // namespace Kordo::Engine

using Kordo::Engine::MultiModeSvf;
