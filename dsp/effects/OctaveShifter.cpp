#include "dsp/effects/OctaveShifter.h"

#include "dsp/effects/HannWindow.h"
#include "engine/VectorClones.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace Kordo::DSP
{
namespace
{
constexpr int mask = OctaveShifter::bufferLength - 1;

/** Four-point Catmull-Rom interpolation between p1 and p2, at t in 0 .. 1. */
inline __attribute__((always_inline)) float catmullRom(float p0, float p1, float p2, float p3, float t) noexcept
{
    return p1 + t * (0.5f * p2 - 0.5f * p0) + t * t * (p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3)
           + t * t * t * (-0.5f * p0 + 1.5f * p1 - 1.5f * p2 + 0.5f * p3);
}

/** A Catmull-Rom read of the history at a position in 0 .. bufferLength. */
inline __attribute__((always_inline)) float readCatmullRom(const std::array<float, OctaveShifter::bufferLength>& buffer, float position) noexcept
{
    const int i = static_cast<int>(position);
    return catmullRom(buffer[static_cast<size_t>((i - 1) & mask)], buffer[static_cast<size_t>(i & mask)],
                      buffer[static_cast<size_t>((i + 1) & mask)], buffer[static_cast<size_t>((i + 2) & mask)],
                      position - static_cast<float>(i));
}

/** 1 when the four slots a read from slot `whole` takes (whole - 1 .. whole + 2) include one of
    the `later` slots after `write`, which a piece writes before its reads but one sample at a
    time would write after this one. */
int readsLater(int whole, int write, int later) noexcept
{
    int hit = 0;
    for (int m = -1; m <= 2; ++m)
        hit |= static_cast<int>(static_cast<unsigned>(((whole + m - write) & mask) - 1) < static_cast<unsigned>(later));
    return hit;
}

/** How many slots after `write` the nearest of the four slots a read from slot `whole` takes lies
    (1 .. bufferLength - 1); bufferLength when none lies after it but the write's own slot. */
int nearestLater(int whole, int write) noexcept
{
    int nearest = OctaveShifter::bufferLength;
    for (int m = -1; m <= 2; ++m)
    {
        const int ahead = (whole + m - write) & mask;
        nearest = std::min(nearest, ahead == 0 ? OctaveShifter::bufferLength : ahead);
    }
    return nearest;
}

using Points = std::array<std::array<float, OctaveShifter::chunkLength>, 4>;

/** The four points (slots whole - 1 .. whole + 2) of a grain's reads at wholes[0 .. n - 1]. A grain
    plays the history at twice its speed, so eight reads in a row mostly start two slots apart:
    their points are then the even and odd slots of two runs, four vector loads sorted by two
    shuffles each instead of 32 single loads. Other runs, and runs that meet the ends of the
    history, load one slot at a time. */
VARN_INLINE_INTO_CLONES void loadPoints(const std::array<float, OctaveShifter::bufferLength>& buffer,
                                        const std::array<int, OctaveShifter::chunkLength>& wholes, Points& points,
                                        int n) noexcept
{
    using ReverbTank::Lanes::Indices;
    using ReverbTank::Lanes::Unaligned;
    using ReverbTank::Lanes::Vector;
    constexpr Indices evens { 0, 2, 4, 6, 8, 10, 12, 14 }, odds { 1, 3, 5, 7, 9, 11, 13, 15 };
    const auto loadOne = [&](int k) {
        const auto j = static_cast<size_t>(k);
        for (std::size_t m = 0; m < 4; ++m)
            points[m][j] = buffer[static_cast<size_t>((wholes[j] - 1 + static_cast<int>(m)) & mask)];
    };
    int k = 0;
    for (; k + 8 <= n; k += 8)
    {
        const int first = wholes[static_cast<size_t>(k)];
        int strays = 0;
        for (int j = 1; j < 8; ++j)
            strays |= wholes[static_cast<size_t>(k + j)] - (first + 2 * j);
        if (strays != 0 || first < 1 || first + 17 > OctaveShifter::bufferLength)
        {
            for (int j = k; j < k + 8; ++j)
                loadOne(j);
            continue;
        }
        const float* slots = buffer.data() + (first - 1);
        const Vector low = *reinterpret_cast<const Unaligned*>(slots);
        const Vector high = *reinterpret_cast<const Unaligned*>(slots + 8);
        const Vector lowOn = *reinterpret_cast<const Unaligned*>(slots + 2);
        const Vector highOn = *reinterpret_cast<const Unaligned*>(slots + 10);
        *reinterpret_cast<Unaligned*>(points[0].data() + k) = __builtin_shuffle(low, high, evens);
        *reinterpret_cast<Unaligned*>(points[1].data() + k) = __builtin_shuffle(low, high, odds);
        *reinterpret_cast<Unaligned*>(points[2].data() + k) = __builtin_shuffle(lowOn, highOn, evens);
        *reinterpret_cast<Unaligned*>(points[3].data() + k) = __builtin_shuffle(lowOn, highOn, odds);
    }
    for (; k < n; ++k)
        loadOne(k);
}

/** A grain's phase one sample on, as process() steps it. */
inline float nextPhase(float phase, float step) noexcept
{
    phase += step;
    return phase >= 1.0f ? phase - 1.0f : phase;
}

/** phases[k] = the phase k steps on from phase, for k < n; returns the phase n steps on. */
float phasesOneByOne(float phase, float step, int n, float* phases) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        phases[k] = phase;
        phase = nextPhase(phase, step);
    }
    return phase;
}

/** phasesOneByOne with the same bits, in vector lanes where it can be: every float of one binade
    [2^(e-1), 2^e) is a whole multiple of that binade's spacing u, so phase + step rounds to
    phase + d for one d = step rounded to a multiple of u, the same for all of them (unless step's
    part beyond a multiple of u is exactly half of u, where the rounding goes by the last bit).
    While the phases stay inside the binade and below 1 (no turn-over), the k-th is phase + k d,
    and that sum is exact. Returns false, with nothing written, where they do not. */
VARN_INLINE_INTO_CLONES bool phasesInLanes(float phase, float step, int n, float* phases, float& end) noexcept
{
    // Far below any grain's phase, a small binade's spacing would fall among the denormals.
    if (! (phase >= 0x1p-60f && phase < 1.0f && step > 0.0f && step < 1.0f))
        return false;
    // The binade and its spacing from the exponent's bits (both powers of two, normal here).
    std::uint32_t bits;
    std::memcpy(&bits, &phase, sizeof bits);
    const std::uint32_t exponent = bits >> 23;
    const std::uint32_t spacingBits = (exponent - 23u) << 23, topBits = (exponent + 1u) << 23;
    float spacing, top;
    std::memcpy(&spacing, &spacingBits, sizeof spacing);
    std::memcpy(&top, &topBits, sizeof top);
    top = std::min(top, 1.0f);
    const float inSpacings = step / spacing; // exact: a power of two apart
    if (inSpacings - std::floor(inSpacings) == 0.5f)
        return false;
    const float d = (phase + step) - phase; // exact: the rounded sum lies within twice phase
    if (! (static_cast<double>(phase) + static_cast<double>(n) * static_cast<double>(d) < static_cast<double>(top)))
        return false;
    // Every k d is a multiple of u below 2^e, and so exact, as is its sum with phase.
    for (int k = 0; k < n; ++k)
        phases[k] = phase + static_cast<float>(k) * d;
    end = phase + static_cast<float>(n) * d;
    return true;
}

/** A grain's position brought into 0 .. bufferLength: it starts at most one buffer below 0 and
    below bufferLength. A hair below 0 rounds up to exactly bufferLength, which the reads' masks
    fold onto slot 0 with a fraction of 0, as a wrap down would. */
float wrapPosition(float position) noexcept
{
    constexpr auto length = static_cast<float>(OctaveShifter::bufferLength);
    return position + (position < 0.0f ? length : 0.0f);
}
} // namespace

void OctaveShifter::prepare(double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    grainLength = newSampleRate > 0.0 ? std::clamp(static_cast<int>(0.093f * newSampleRate), 512, bufferLength) : 4096;
    phaseStep = 1.0f / static_cast<float>(grainLength);
    reset();
}

void OctaveShifter::reset() noexcept
{
    std::fill_n(buffer.begin(), used, 0.0f);
    used = 0;
    writeIndex = 0;
    phaseA = 0.0f;
    phaseB = 0.5f;
}

float OctaveShifter::process(float input) noexcept
{
    buffer[static_cast<size_t>(writeIndex)] = input;

    // Each grain lags the write by c (1 - phase): the lag shrinks by one sample per sample, so the
    // grain plays the history at twice its speed and fades out before it reaches the write.
    const auto c = static_cast<float>(grainLength);
    const float start = static_cast<float>(writeIndex) - c;
    const float valueA = readCatmullRom(buffer, wrapPosition(start + phaseA * c));
    const float valueB = readCatmullRom(buffer, wrapPosition(start + phaseB * c));
    const float output = hannWindow(phaseA) * valueA + hannWindow(phaseB) * valueB;

    phaseA = nextPhase(phaseA, phaseStep);
    phaseB = nextPhase(phaseB, phaseStep);

    used = std::max(used, writeIndex + 1);
    writeIndex = (writeIndex + 1) & mask;
    return output;
}

void OctaveShifter::processChunk(const float* input, float* output, int n) noexcept
{
    for (int start = 0; start < n;)
        start += processPiece(input + start, output + start, std::min(chunkLength, n - start), true);
}

// Built for eight-lane vectors too, but without fused multiply-adds: a piece that meets its own
// writes goes one sample at a time through process, built for the baseline, and both ways must
// round alike.
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC push_options
 #pragma GCC optimize("fp-contract=off")
#endif
VARN_VECTOR_CLONES
int OctaveShifter::processPiece(const float* input, float* output, int n, bool mayShorten) noexcept
{
    // Phases, windows and positions of the piece first, then its writes, then its reads: the
    // arithmetic runs in vector lanes. A read that would meet a slot the piece writes after its
    // own sample (a grain in its last sample, or a grain as long as the buffer) would see the new
    // sample where one at a time sees the old: such a piece goes one sample at a time.
    std::array<float, chunkLength> phasesA, phasesB, windowsA, windowsB, fractionsA, fractionsB;
    std::array<int, chunkLength> wholesA, wholesB;
    const auto c = static_cast<float>(grainLength);
    float a = phaseA;
    float b = phaseB;
    const bool aInLanes = phasesInLanes(phaseA, phaseStep, n, phasesA.data(), a);
    const bool bInLanes = phasesInLanes(phaseB, phaseStep, n, phasesB.data(), b);
    if (! aInLanes && ! bInLanes)
    {
        for (int k = 0; k < n; ++k)
        {
            phasesA[static_cast<size_t>(k)] = a;
            phasesB[static_cast<size_t>(k)] = b;
            a = nextPhase(a, phaseStep);
            b = nextPhase(b, phaseStep);
        }
    }
    else if (! aInLanes)
        a = phasesOneByOne(phaseA, phaseStep, n, phasesA.data());
    else if (! bInLanes)
        b = phasesOneByOne(phaseB, phaseStep, n, phasesB.data());

    for (int k = 0; k < n; ++k)
    {
        const auto j = static_cast<size_t>(k);
        const float begin = static_cast<float>((writeIndex + k) & mask) - c;
        const float positionA = wrapPosition(begin + phasesA[j] * c);
        const float positionB = wrapPosition(begin + phasesB[j] * c);
        const int wholeA = static_cast<int>(positionA);
        const int wholeB = static_cast<int>(positionB);
        wholesA[j] = wholeA;
        wholesB[j] = wholeB;
        fractionsA[j] = positionA - static_cast<float>(wholeA);
        fractionsB[j] = positionB - static_cast<float>(wholeB);
    }
    for (int k = 0; k < n; ++k)
    {
        const auto j = static_cast<size_t>(k);
        windowsA[j] = hannWindowInLanes(phasesA[j]);
        windowsB[j] = hannWindowInLanes(phasesB[j]);
    }
    int clash = 0;
    for (int k = 0; k < n; ++k)
    {
        const auto j = static_cast<size_t>(k);
        const int w = (writeIndex + k) & mask;
        clash |= readsLater(wholesA[j], w, n - 1 - k) | readsLater(wholesB[j], w, n - 1 - k);
    }
    if (clash != 0)
    {
        // A grain at the end of its cycle reads just ahead of the write once per cycle. The piece
        // up to the first sample whose reads would meet a slot written after it is free of that
        // and runs in lanes; the rest of the piece goes round again.
        int clear = n;
        for (int k = 0; k < n; ++k)
        {
            const int w = (writeIndex + k) & mask;
            clear = std::min(clear, k + std::min(nearestLater(wholesA[static_cast<size_t>(k)], w),
                                                 nearestLater(wholesB[static_cast<size_t>(k)], w)));
        }
        if (mayShorten && clear < n)
            return processPiece(input, output, clear, false);
        for (int k = 0; k < n; ++k)
            output[k] = process(input[k]);
        return n;
    }

    if (writeIndex + n <= bufferLength)
    {
        // One run of slots: a plain copy, in vector lanes.
        float* const slots = buffer.data() + writeIndex;
        for (int k = 0; k < n; ++k)
            slots[k] = input[k];
    }
    else
        for (int k = 0; k < n; ++k)
            buffer[static_cast<size_t>((writeIndex + k) & mask)] = input[k];
    // The loads of the four points of each grain, then the interpolation in lanes.
    Points pointsA, pointsB;
    loadPoints(buffer, wholesA, pointsA, n);
    loadPoints(buffer, wholesB, pointsB, n);
    for (int k = 0; k < n; ++k)
    {
        const auto j = static_cast<size_t>(k);
        const float valueA = catmullRom(pointsA[0][j], pointsA[1][j], pointsA[2][j], pointsA[3][j], fractionsA[j]);
        const float valueB = catmullRom(pointsB[0][j], pointsB[1][j], pointsB[2][j], pointsB[3][j], fractionsB[j]);
        output[k] = windowsA[j] * valueA + windowsB[j] * valueB;
    }
    phaseA = a;
    phaseB = b;
    used = std::min(bufferLength, std::max(used, writeIndex + n));
    writeIndex = (writeIndex + n) & mask;
    return n;
}
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC pop_options
#endif
} // namespace Kordo::DSP
