#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dsp/effects/WetCutFilter.h"
#include "engine/VectorClones.h"
#include "engine/ZeroedStorage.h"

namespace Kordo::DSP
{
/** The building blocks of the reverb's spaces: damped, modulated feedback lines and series
    all-passes. The spaces' lengths are times (their sample counts at 44.1 kHz, scaled to the
    rate), and every buffer holds what its longest use needs at 192 kHz whatever its length, so
    neither a size change nor a sample rate ever needs a reallocation. */
namespace ReverbTank
{
/** The rate at which the spaces' lengths are given in samples. */
constexpr double designRate = 44100.0;

/** The early reflections' buffer, and the most a clear takes in one piece. */
constexpr int bufferLength = 32768;
constexpr int indexMask = bufferLength - 1;

/** The all-passes' buffers: the longest all-pass of any space at 192 kHz is under 9000 samples. */
constexpr int allPassLength = 16384;

/** Samples a space works out together. Shorter than the shortest line delay (120 samples), so
    every read of a chunk lies in what earlier chunks wrote: all reads of a chunk can come before
    its writes, and each stage runs over the whole chunk in one loop instead of once per sample. */
constexpr int chunkLength = 64;
using Chunk = std::array<float, chunkLength>;

struct Wet
{
    float left = 0.0f;
    float right = 0.0f;
};

/** What the frame hands a space for one sample besides the tank input. */
struct Inputs
{
    float sizeFactor = 1.0f;
    float decay = 0.92f;
    float damping = 0.0f;
    float depth = 0.0f;    // modulation depth in samples at the rate
    float lfoPhase = 0.0f; // the frame's shared LFO, radians
    float shimmer = 0.0f;
    float timeScale = 1.0f; // the rate over designRate: samples at the rate per design sample
};

/** A length given in samples at designRate, in samples at the rate. */
inline float scaledTime(float designSamples, const Inputs& in) noexcept
{
    return designSamples * in.timeScale;
}

/** A one-pole damping coefficient given at designRate, for the rate: the same corner frequency,
    so a tail loses its highs at the same pace at any rate. Worked out again only when the
    coefficient or the rate moves: a space asks for it on every chunk. */
struct RateDamping
{
    float coefficient = 0.0f;
    float timeScale = 1.0f;
    float value = 0.0f;

    float at(float designCoefficient, const Inputs& in) noexcept
    {
        if (designCoefficient != coefficient || in.timeScale != timeScale)
        {
            coefficient = designCoefficient;
            timeScale = in.timeScale;
            value = timeScale == 1.0f || ! (coefficient > 0.0f) ? coefficient : std::pow(coefficient, 1.0f / timeScale);
        }
        return value;
    }
};

/** A damped, modulated feedback line of Length samples (a power of two). */
template <int Length>
struct LineOf
{
    static constexpr int length = Length;
    static constexpr int mask = Length - 1;
    /** Pieces of at most bufferLength samples a spread clear takes the line in. */
    static constexpr int clearSlices = Length / bufferLength;
    static_assert(Length % bufferLength == 0 && (Length & (Length - 1)) == 0);

    LineOf() noexcept { Engine::zeroUnlessFreshlyZeroed(this, damping, writeIndex, used); }

    Engine::ZeroedArray<float, Length> buffer;
    float damping;
    int writeIndex;
    // Slots at the start of the buffer written since the last clear: the line writes from slot 0
    // on after a clear, so a clear reaches only as far as that, and a space that ran briefly
    // touches no more of its memory when it is reset than it did while it ran.
    int used;

    void clear() noexcept
    {
        std::fill_n(buffer.begin(), used, 0.0f);
        used = 0;
        damping = 0.0f;
        writeIndex = 0;
    }

    /** Slice `slice` of a spread clear (the part of it written since the last clear); the first
        also drops the running state, the last forgets what was written. */
    void clearSlice(int slice) noexcept
    {
        const int begin = slice * bufferLength;
        const int end = std::min(used, begin + bufferLength);
        if (end > begin)
            std::fill(buffer.begin() + begin, buffer.begin() + end, 0.0f);
        if (slice == 0)
        {
            damping = 0.0f;
            writeIndex = 0;
        }
        if (slice == clearSlices - 1)
            used = 0;
    }

    /** Asks for the chunkLength slots from `slot` on ahead of their use: the slots a line writes
        were last touched a whole buffer ago, and between two chunks the rest of the rig runs, so
        neither they nor the slots read next are left in the cache. */
    VARN_INLINE_INTO_CLONES void prefetchChunk(int slot, bool forWriting) const noexcept
    {
        constexpr int slotsPerCacheLine = 16;
        for (int i = 0; i <= chunkLength; i += slotsPerCacheLine)
        {
            const float* address = buffer.data() + ((slot + i) & mask);
            if (forWriting)
                __builtin_prefetch(address, 1);
            else
                __builtin_prefetch(address, 0);
        }
    }

    /** A read delay as the line takes it: at least 120 (longer than a chunk) and short of the
        buffer, 1000 when it is not a number. Written as selections of constants, which the
        compiler turns into vector blends. */
    VARN_INLINE_INTO_CLONES static float limitedDelay(float delay) noexcept
    {
        constexpr float longest = static_cast<float>(Length - 120);
        const float above = delay < 120.0f ? 120.0f : delay;
        const float limited = above > longest ? longest : above;
        return std::isfinite(delay) ? limited : 1000.0f;
    }

    /** Where a read d samples behind `slot` falls in the buffer, before the wrap and after it. */
    VARN_INLINE_INTO_CLONES static float unwrappedPosition(int slot, float d) noexcept
    {
        return static_cast<float>(slot) - d;
    }
    VARN_INLINE_INTO_CLONES static float wrappedPosition(float unwrapped) noexcept
    {
        return unwrapped + (unwrapped < 0.0f ? static_cast<float>(Length) : 0.0f);
    }

    /** Reads delays[i] samples back (linear interpolation; at least 120, so never into the chunk
        being written) for each of the next n (at most chunkLength) samples; nothing changes until
        the bank writes back. `held` says every delay equals the first. The positions are one loop
        and the loads another, so the arithmetic runs in vector lanes even where the loads cannot. */
    VARN_INLINE_INTO_CLONES void readChunk(const float* delays, float* reads, int n, bool held = false) const noexcept
    {
        if (held && readHeldChunk(delays[0], reads, n))
            return;
        std::array<int, chunkLength> wholes;
        Chunk fractions;
        for (int i = 0; i < n; ++i)
        {
            const float d = limitedDelay(delays[i]);
            const float position = wrappedPosition(unwrappedPosition((writeIndex + i) & mask, d));
            const int whole = static_cast<int>(position);
            wholes[static_cast<size_t>(i)] = whole;
            fractions[static_cast<size_t>(i)] = position - static_cast<float>(whole);
        }
        // A delay that holds still over the chunk (no modulation, or a slow swing between two
        // whole samples) reads consecutive slots: plain vector loads, unless the run crosses the
        // end of the buffer.
        const int first = wholes[0];
        prefetchChunk(first + n, false);
        int strays = 0; // an or of the differences, which a loop sums up in vector lanes
        for (int i = 0; i < n; ++i)
            strays |= wholes[static_cast<size_t>(i)] - (first + i);
        if (strays == 0 && first + n < Length)
        {
            const float* slots = buffer.data() + first;
            for (int i = 0; i < n; ++i)
                reads[i] = slots[i] + fractions[static_cast<size_t>(i)] * (slots[i + 1] - slots[i]);
            return;
        }
        for (int i = 0; i < n; ++i)
        {
            // A position a hair below 0 rounds up to exactly Length after the wrap: the mask folds it.
            const int whole = wholes[static_cast<size_t>(i)];
            const float older = buffer[static_cast<size_t>(whole & mask)];
            const float newer = buffer[static_cast<size_t>((whole + 1) & mask)];
            reads[i] = older + fractions[static_cast<size_t>(i)] * (newer - older);
        }
    }

    /** readChunk of a delay that holds over the chunk, its positions worked out once: false, with
        nothing read, where that could differ from each sample's own. The positions of a held delay
        are the exact ones shifted by whole samples, each rounded to the spacing of its power of
        two; that spacing divides a sample, so rounding to it commutes with whole shifts (even a
        tie goes the same way). While the first and last sample's positions share sign and power
        of two before and after the wrap, and the write index does not wrap inside the chunk, every
        sample's position is the first one's moved on by its index: one fraction, consecutive
        slots. */
    VARN_INLINE_INTO_CLONES bool readHeldChunk(float delay, float* reads, int n) const noexcept
    {
        const int last = n - 1;
        if (n <= 0 || writeIndex + last > mask)
            return false;
        const float d = limitedDelay(delay);
        const float firstUnwrapped = unwrappedPosition(writeIndex, d);
        const float lastUnwrapped = unwrappedPosition(writeIndex + last, d);
        const float firstPosition = wrappedPosition(firstUnwrapped);
        const float lastPosition = wrappedPosition(lastUnwrapped);
        const auto signAndPower = [](float x) {
            std::uint32_t bits;
            std::memcpy(&bits, &x, sizeof(bits));
            return bits >> 23;
        };
        if (signAndPower(firstUnwrapped) != signAndPower(lastUnwrapped)
            || signAndPower(firstPosition) != signAndPower(lastPosition))
            return false;
        const int first = static_cast<int>(firstPosition);
        if (first + n >= Length)
            return false;
        const float fraction = firstPosition - static_cast<float>(first);
        prefetchChunk(first + n, false);
        const float* slots = buffer.data() + first;
        for (int i = 0; i < n; ++i)
            reads[i] = slots[i] + fraction * (slots[i + 1] - slots[i]);
        return true;
    }
};

/** The line of the spaces whose lines stay under 32768 samples at 192 kHz, and the one of those
    whose longest lines reach past it there. */
using Line = LineOf<bufferLength>;
using LongLine = LineOf<2 * bufferLength>;

/** True when every value is finite; worked out on the bits, in vector lanes. */
template <std::size_t M>
VARN_INLINE_INTO_CLONES bool allFinite(const std::array<float, M>& values) noexcept
{
    constexpr std::uint32_t exponent = 0x7f800000u;
    std::uint32_t strays = 0;
    for (const float value : values)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        strays |= (bits & exponent) == exponent ? 1u : 0u;
    }
    return strays == 0;
}

/** Eight lines' damping in vector lanes, one lane per line: ReverbTank keeps a chunk per line, so
    eight samples of eight lines go through an 8x8 transpose on the way in and on the way out. The
    types and shuffles are the compiler's own, so each build of a caller rounds as its scalar chains
    would (fused multiply-adds where it fuses them). */
namespace Lanes
{
using Vector = float __attribute__((vector_size(32)));
using Indices = std::int32_t __attribute__((vector_size(32)));
/** A vector's load or store at any float's address (a copy into a vector variable would go
    through two half-width moves and the stack). */
using Unaligned = float __attribute__((vector_size(32), aligned(4), may_alias));

/** Rows (one line's eight samples each) to columns (one sample's eight lines) and back. */
VARN_INLINE_INTO_CLONES void transpose(std::array<Vector, 8>& v) noexcept
{
    constexpr Indices low { 0, 8, 1, 9, 4, 12, 5, 13 }, high { 2, 10, 3, 11, 6, 14, 7, 15 };
    constexpr Indices evenPairs { 0, 1, 8, 9, 4, 5, 12, 13 }, oddPairs { 2, 3, 10, 11, 6, 7, 14, 15 };
    constexpr Indices lowHalves { 0, 1, 2, 3, 8, 9, 10, 11 }, highHalves { 4, 5, 6, 7, 12, 13, 14, 15 };
    std::array<Vector, 8> t, u;
    for (std::size_t k = 0; k < 8; k += 2)
    {
        t[k] = __builtin_shuffle(v[k], v[k + 1], low);
        t[k + 1] = __builtin_shuffle(v[k], v[k + 1], high);
    }
    for (std::size_t k = 0; k < 8; k += 4)
    {
        u[k] = __builtin_shuffle(t[k], t[k + 2], evenPairs);
        u[k + 1] = __builtin_shuffle(t[k], t[k + 2], oddPairs);
        u[k + 2] = __builtin_shuffle(t[k + 1], t[k + 3], evenPairs);
        u[k + 3] = __builtin_shuffle(t[k + 1], t[k + 3], oddPairs);
    }
    for (std::size_t k = 0; k < 4; ++k)
    {
        v[k] = __builtin_shuffle(u[k], u[k + 4], lowHalves);
        v[k + 4] = __builtin_shuffle(u[k], u[k + 4], highHalves);
    }
}

/** The first whole eights of samples of the first whole eights of lines (damped[j] from reads[j],
    each chain from z[j]); returns the samples done. Only where the processor has eight-lane
    vectors: elsewhere the compiler would take the shuffles apart into single moves, slower than
    the scalar chains. */
template <std::size_t L>
VARN_INLINE_INTO_CLONES int damp(const std::array<const float*, L>& reads, std::array<Chunk, L>& damped,
                                 std::array<float, L>& z, float a, int n) noexcept
{
    constexpr std::size_t groups = L / 8;
    if (groups == 0 || ! __builtin_cpu_supports("avx2"))
        return 0;
    const int samples = n & ~7;
    const Vector gain { a, a, a, a, a, a, a, a };
    std::array<Vector, groups> state;
    std::memcpy(state.data(), z.data(), sizeof(state));
    for (int s = 0; s < samples; s += 8)
        for (std::size_t g = 0; g < groups; ++g)
        {
            std::array<Vector, 8> v;
            for (std::size_t l = 0; l < 8; ++l)
                v[l] = *reinterpret_cast<const Unaligned*>(reads[8 * g + l] + s);
            transpose(v);
            for (Vector& r : v)
            {
                state[g] = r + gain * (state[g] - r);
                r = state[g];
            }
            transpose(v);
            for (std::size_t l = 0; l < 8; ++l)
                *reinterpret_cast<Unaligned*>(damped[8 * g + l].data() + s) = v[l];
        }
    std::memcpy(z.data(), state.data(), sizeof(state));
    return samples;
}
} // namespace Lanes

/** The damped write-back of a bank of lines after their reads of a chunk: each read is damped by
    the one-pole `a` and written back times the loop gain `c` plus the input u[i] (the spaces sum
    the undamped reads). Only the damping is a recurrence along the chunk: the lines run it side
    by side, in vector lanes where they fill them and otherwise sample by sample, so their chains
    overlap instead of each line waiting on its own; the writes then go line by line over
    consecutive slots, in vector lanes up to the wrap. */
template <std::size_t N, typename BankLine>
VARN_INLINE_INTO_CLONES void writeBank(std::array<BankLine, 2 * N>& lines, const std::array<Chunk, N>& readsLeft,
                                       const std::array<Chunk, N>& readsRight, float a, float c, const float* u,
                                       int n) noexcept
{
    constexpr std::size_t laneLines = 2 * N / 8 * 8;
    std::array<Chunk, 2 * N> damped;
    std::array<float, 2 * N> z;
    std::array<const float*, 2 * N> reads;
    for (std::size_t j = 0; j < 2 * N; ++j)
        reads[j] = j < N ? readsLeft[j].data() : readsRight[j - N].data();
    // The chains without their finiteness test first: on every line it sat on the chain and took
    // the value through the integer unit and back each sample. A value that is not finite stays so
    // along the rest of its chain (r + a (z - r) is not finite for any r and finite a once z is
    // not), so one look at where the chains end finds whether the test had work; only then does
    // the chunk go again with it (one sample at a time).
    for (bool careful : { false, true })
    {
        for (std::size_t j = 0; j < 2 * N; ++j)
            z[j] = lines[j].damping;
        const auto chain = [&](std::size_t j, int i) {
            const auto k = static_cast<size_t>(i);
            const float r = reads[j][k];
            const float next = r + a * (z[j] - r);
            z[j] = careful ? finiteOrZero(next) : next;
            damped[j][k] = z[j];
        };
        const int laneSamples = careful ? 0 : Lanes::damp(reads, damped, z, a, n);
        for (int i = laneSamples; i < n; ++i)
        {
#pragma GCC unroll 16
            for (std::size_t j = 0; j < laneLines; ++j)
                chain(j, i);
        }
        for (int i = 0; i < n; ++i)
        {
#pragma GCC unroll 16
            for (std::size_t j = laneLines; j < 2 * N; ++j)
                chain(j, i);
        }
        if (careful || allFinite(z))
            break;
    }
    for (std::size_t j = 0; j < 2 * N; ++j)
    {
        BankLine& line = lines[j];
        line.damping = z[j];
        const float* s = damped[j].data();
        for (int done = 0; done < n;)
        {
            const int span = std::min(n - done, BankLine::length - line.writeIndex);
            float* slots = line.buffer.data() + line.writeIndex;
            for (int i = 0; i < span; ++i)
                slots[i] = s[done + i] * c + u[done + i];
            line.used = std::max(line.used, line.writeIndex + span);
            line.writeIndex = (line.writeIndex + span) & BankLine::mask;
            done += span;
        }
        line.prefetchChunk(line.writeIndex, true);
    }
}

struct AllPass
{
    AllPass() noexcept { Engine::zeroUnlessFreshlyZeroed(this, index, used); }

    Engine::ZeroedArray<float, allPassLength> buffer;
    int index;
    int used; // slots at the start written since the last clear (the index starts at 0 after it)

    void clear() noexcept
    {
        std::fill_n(buffer.begin(), used, 0.0f);
        used = 0;
        index = 0;
    }

    /** n samples in place through an all-pass of `length` samples and gain `g`; a length of 0 or
        less passes them unchanged, one that shrank since the last sample wraps the index at once.
        Runs of slots up to the wrap are each one loop: within a run no slot is read after it was
        written, so any n and length give what one sample at a time would. */
    VARN_INLINE_INTO_CLONES void processChunk(int length, float g, float* x, int n) noexcept
    {
        if (length <= 0)
            return;
        length = std::min(length, allPassLength - 1);
        for (int k = 0; k < n;)
        {
            // An index past a length that shrank plays its one slot, then wraps.
            const int span = index >= length ? 1 : std::min(n - k, length - index);
            float* slots = buffer.data() + index;
            float* samples = x + k;
            for (int i = 0; i < span; ++i)
            {
                // Selections rather than branches, so the run goes through vector lanes.
                const float in = finiteOrZeroInLanes(samples[i]);
                const float t = slots[i];
                const float v = finiteOrZeroInLanes(g * t + in);
                slots[i] = v;
                samples[i] = t - g * v;
            }
            index += span;
            used = std::max(used, index);
            if (index >= length)
                index = 0;
            k += span;
        }
    }
};

/** The sine's argument reduced to -pi ... pi (for the phases the spaces keep, from -pi up to two
    turns), and the sine of one already folded into [-pi/2, pi/2] (Taylor series to the 11th
    power: below 6e-8 there). */
inline float reducedTurn(float x) noexcept
{
    constexpr float twoPi = 6.283185307f;
    const float turns = static_cast<float>(static_cast<int>(x * (1.0f / twoPi) + 0.5f));
    return x - turns * twoPi;
}

inline float foldedSine(float r) noexcept
{
    const float r2 = r * r;
    return r * (1.0f + r2 * (-1.0f / 6.0f + r2 * (1.0f / 120.0f + r2 * (-1.0f / 5040.0f + r2 * (1.0f / 362880.0f
                                                                                          + r2 * (-1.0f / 39916800.0f))))));
}

/** sin(x) within 1e-6 for the LFO phases the spaces keep, in plain arithmetic; the library's sine
    is a call per line and sample. The fold takes branches, the cheapest for one sample at a time. */
inline float lfoSine(float x) noexcept
{
    constexpr float pi = 3.14159265f;
    constexpr float halfPi = 1.57079633f;
    float r = reducedTurn(x);
    r = r > halfPi ? pi - r : r;
    r = r < -halfPi ? -pi - r : r;
    return foldedSine(r);
}

/** lfoSine, the same value, folded with min and max so that a loop runs it in vector lanes (pi is
    exactly twice halfPi in single precision: at the fold point both sides agree). */
inline float lfoSineInLanes(float x) noexcept
{
    constexpr float pi = 3.14159265f;
    float r = reducedTurn(x);
    r = std::min(r, pi - r);
    r = std::max(r, -pi - r);
    return foldedSine(r);
}

/** Per-sample phase steps of a bank of LFOs given in radians per second, worked out again only
    when the rate changes: a division per line and sample otherwise. A rate of 0 or less keeps
    the phases still. */
template <std::size_t N>
struct LfoSteps
{
    std::array<float, N> steps {};
    double rate = 0.0;

    const std::array<float, N>& at(const std::array<float, N>& radiansPerSecond, double sampleRate) noexcept
    {
        if (sampleRate != rate)
        {
            rate = sampleRate;
            for (std::size_t j = 0; j < N; ++j)
                steps[j] = sampleRate > 0.0 ? static_cast<float>(radiansPerSecond[j] / sampleRate) : 0.0f;
        }
        return steps;
    }
};

/** trunc(base × factor) for all-pass lengths (factor: the size factor and the time scale, or
    the time scale alone); 0 (a skipped stage) for a factor that is not finite or not positive. */
inline int scaledLength(int base, float factor) noexcept
{
    const float length = static_cast<float>(base) * factor;
    return std::isfinite(length) && length > 0.0f ? static_cast<int>(std::min(length, float(allPassLength - 1))) : 0;
}

/** The pieces of a spread clear of N lines of type L and M all-passes: each line in slices, each
    all-pass whole. */
template <typename L, std::size_t N, std::size_t M>
constexpr int clearPiecesOf = static_cast<int>(N) * L::clearSlices + static_cast<int>(M);

/** Clears piece `piece` of a space whose pieces are its lines' slices, then its all-passes, then
    what else it holds; returns true for a piece past the lines and all-passes, which the space
    clears itself. */
template <typename L, std::size_t N, std::size_t M>
bool clearPieceOf(int piece, std::array<L, N>& lines, std::array<AllPass, M>& allPasses) noexcept
{
    const auto p = static_cast<std::size_t>(piece);
    constexpr auto slices = static_cast<std::size_t>(L::clearSlices);
    constexpr auto lineSlices = N * slices;
    if (p < lineSlices)
        lines[p / slices].clearSlice(static_cast<int>(p % slices));
    else if (p < lineSlices + M)
        allPasses[p - lineSlices].clear();
    return p >= lineSlices + M;
}

template <typename Space>
void clearEveryPiece(Space& space) noexcept
{
    for (int piece = 0; piece < Space::clearPieces; ++piece)
        space.clearPiece(piece);
}
} // namespace ReverbTank
} // namespace Kordo::DSP
