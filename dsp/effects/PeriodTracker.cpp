#include "dsp/effects/PeriodTracker.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace Kordo::DSP
{
namespace
{
// Vertex of the parabola through (L-1, a), (L, b), (L+1, c).
float refineLag(int lag, float a, float b, float c) noexcept
{
    const float den = 2.0f * b - c - a;
    if (std::abs(den) > 1.0e-6f)
        return static_cast<float>(lag) + (c - a) / (2.0f * den);
    return static_cast<float>(lag);
}
} // namespace

// The products are nearly all of the tracker's cost. Both kernels work on four doubles at a time
// (two SSE2 registers each on the plain copy; eight for the products where the core has AVX-512);
// the wider copies are chosen by the CPU's features when the program loads (a check by CPU model,
// as a clone for "haswell" makes, leaves other vendors' cores on the plain copy). The products of
// float samples are exact in double precision and every copy adds them in the same order, so all
// copies give the same bits.
namespace
{
using FourDoubles = double __attribute__((vector_size(32)));

// How far ahead of the lags being summed a sink asks for its rows, in doubles: eight blocks of
// eight lags, enough to cover a miss to memory at the pace the products go.
constexpr int prefetchAhead = 64;

// Where a block of sums goes: stored as they are, or (a chunk moving through the window) added to
// the running sums less what the leaving chunk brought in, and kept for when this chunk leaves, in
// the same pass so the sums are not written out and read back. The leaving row may be the kept row:
// each lag is read before it is overwritten.
struct StoreSums
{
    double* acc;
    void prefetch(int) const noexcept {}
    template <typename Vector>
    [[gnu::always_inline]] void put(int t, const Vector& sums) const noexcept
    {
        __builtin_memcpy(acc + t, &sums, sizeof sums);
    }
};

struct AdvanceSums
{
    double* running;
    double* kept;
    const double* leaving;
    // The leaving row was written a whole window ago and has long left the nearer caches, and the
    // rest of the host block's work has usually pushed out the running sums: asked for ahead, they
    // come while the products are summed instead of holding up each block's update.
    [[gnu::always_inline]] void prefetch(int t) const noexcept
    {
        __builtin_prefetch(leaving + t + prefetchAhead, 1);
        __builtin_prefetch(running + t + prefetchAhead, 1);
    }
    template <typename Vector>
    [[gnu::always_inline]] void put(int t, const Vector& sums) const noexcept
    {
        Vector out, r;
        __builtin_memcpy(&out, leaving + t, sizeof out);
        __builtin_memcpy(&r, running + t, sizeof r);
        r += sums - out;
        __builtin_memcpy(running + t, &r, sizeof r);
        __builtin_memcpy(kept + t, &sums, sizeof sums);
    }
};

// A sink whose lags count from firstLag, for kernels that count from 0.
template <typename Sink>
struct ShiftedSink
{
    Sink sink;
    int firstLag;
    [[gnu::always_inline]] void prefetch(int t) const noexcept { sink.prefetch(t + firstLag); }
    template <typename Vector>
    [[gnu::always_inline]] void put(int t, const Vector& sums) const noexcept
    {
        sink.put(t + firstLag, sums);
    }
};

// Sums over a < count of h[a] h[a + t + ...] for lanes * Vectors lags: a block of lags held in
// registers while the samples stream past, one load per multiply-add. Every lag adds its products
// in the order of a whatever the vector width, so wider copies give the same bits.
template <typename Vector, int Vectors, typename Sink>
[[gnu::always_inline]] inline void laggedProductsBlock(const Sink& sink, const double* h, int t, int count) noexcept
{
    constexpr int lanes = static_cast<int>(sizeof(Vector) / sizeof(double));
    Vector s[Vectors] = {};
    for (int a = 0; a < count; ++a)
    {
        const double x = h[a];
        for (int v = 0; v < Vectors; ++v)
        {
            Vector y;
            __builtin_memcpy(&y, h + a + t + lanes * v, sizeof y);
            s[v] += x * y;
        }
    }
    for (int v = 0; v < Vectors; ++v)
        sink.put(t + lanes * v, s[v]);
}

template <int Vectors, typename Vector = FourDoubles, typename Sink>
[[gnu::always_inline]] inline void laggedProductsBody(const Sink& sink, const double* h, int firstLag, int endLag,
                                                      int count) noexcept
{
    constexpr int lanes = static_cast<int>(sizeof(Vector) / sizeof(double));
    int t = firstLag;
    for (; t + lanes * Vectors <= endLag; t += lanes * Vectors)
        laggedProductsBlock<Vector, Vectors>(sink, h, t, count);
    for (; t + 4 <= endLag; t += 4)
        laggedProductsBlock<FourDoubles, 1>(sink, h, t, count);
    for (; t < endLag; ++t)
    {
        double s = 0.0;
        for (int a = 0; a < count; ++a)
            s += h[a] * h[a + t];
        sink.put(t, s);
    }
}

// The sums over a < Phases * lanes of x[a] y[a + t] for lags t < lags, with the loads of y shared:
// a chunk's products (x and y the same run), or a few samples' (x those samples with zeros after
// them, whose products add nothing: +0 leaves every sum as it is). Lags go in blocks of one vector,
// and a block meets the samples a vector's width at a time, in Phases slices, one slice per step: at
// step s the Phases blocks in flight (block s - j taking slice j) all read the same run,
// y[s * lanes + i ...] for sample a = j * lanes + i, so one load feeds Phases multiply-adds where
// the plain kernel loads once per multiply-add. Pipes runs over separate parts of the lag range go
// side by side so that enough sums are in flight to hide the latency of the additions. Each lag
// still adds its products in the order of a, from zero: the same bits as the plain kernel. The
// runs' last steps read up to Pipes * lanes values of y beyond the last product.
template <typename Vector, int Phases, int Pipes, typename Sink>
[[gnu::always_inline]] inline void pipelinedProducts(const Sink& sink, const double* x, const double* y,
                                                     int lags) noexcept
{
    constexpr int lanes = static_cast<int>(sizeof(Vector) / sizeof(double));
    const int blocks = lags / lanes;
    const int perPipe = (blocks + Pipes - 1) / Pipes;
    Vector acc[Pipes][Phases] = {};
    // The lines the first steps read are asked for at once, each pipe's from its first lag; the
    // steps ask for the later ones as they go.
    constexpr int perLine = 8; // doubles to a cache line
    for (int p = 0; p < Pipes; ++p)
        for (int t = -prefetchAhead; t < 0; t += perLine)
            sink.prefetch(p * perPipe * lanes + t);
    for (int step = 0; step < perPipe + Phases - 1; ++step)
    {
        for (int p = 0; p < Pipes; ++p)
            sink.prefetch((p * perPipe + step) * lanes);
        // The samples are read from memory on every step: kept in registers they would crowd out
        // the sums.
        const double* samples = x;
        asm("" : "+r"(samples));
        for (int i = 0; i < lanes; ++i)
        {
            Vector run[Pipes];
            for (int p = 0; p < Pipes; ++p)
                __builtin_memcpy(&run[p], y + (p * perPipe + step) * lanes + i, sizeof(Vector));
            for (int j = 0; j < Phases; ++j)
                for (int p = 0; p < Pipes; ++p)
                    acc[p][j] += samples[j * lanes + i] * run[p];
        }
        for (int p = 0; p < Pipes; ++p)
        {
            const int block = p * perPipe + step - (Phases - 1);
            if (step >= Phases - 1 && block < std::min((p + 1) * perPipe, blocks))
                sink.put(block * lanes, acc[p][Phases - 1]);
            for (int j = Phases - 1; j > 0; --j)
                acc[p][j] = acc[p][j - 1];
            acc[p][0] = Vector {};
        }
    }
    for (int t = blocks * lanes; t < lags; ++t)
    {
        double sum = 0.0;
        for (int a = 0; a < Phases * lanes; ++a)
            sum += x[a] * y[a + t];
        sink.put(t, sum);
    }
}

// The same sums for a few lags over many samples: one dot product per lag, sixteen partial sums
// (lane k of the sixteen takes the products of samples a = k mod 16), four lags at a time so that
// they share the loads of the samples. Wider vectors hold the same sixteen lanes in fewer
// registers and the lanes are added in the same order, so every copy gives the same bits.
template <typename Vector, int Lags>
[[gnu::always_inline]] inline void laggedDotsGroup(double* acc, const double* h, int t, int count) noexcept
{
    constexpr int lanes = static_cast<int>(sizeof(Vector) / sizeof(double));
    constexpr int perLag = 16 / lanes;
    Vector s[Lags][perLag] = {};
    int a = 0;
    for (; a + 16 <= count; a += 16)
        for (int v = 0; v < perLag; ++v)
        {
            Vector x;
            __builtin_memcpy(&x, h + a + lanes * v, sizeof x);
            for (int l = 0; l < Lags; ++l)
            {
                Vector y;
                __builtin_memcpy(&y, h + a + t + l + lanes * v, sizeof y);
                s[l][v] += x * y;
            }
        }
    for (int l = 0; l < Lags; ++l)
    {
        FourDoubles q[4];
        __builtin_memcpy(q, s[l], sizeof q);
        const FourDoubles sum = (q[0] + q[1]) + (q[2] + q[3]);
        double total = (sum[0] + sum[1]) + (sum[2] + sum[3]);
        for (int b = a; b < count; ++b)
            total += h[b] * h[b + t + l];
        acc[t + l] = total;
    }
}

template <typename Vector = FourDoubles>
[[gnu::always_inline]] inline void laggedDotsBody(double* acc, const double* h, int firstLag, int endLag, int count) noexcept
{
    int t = firstLag;
    for (; t + 4 <= endLag; t += 4)
        laggedDotsGroup<Vector, 4>(acc, h, t, count);
    for (; t < endLag; ++t)
        laggedDotsGroup<Vector, 1>(acc, h, t, count);
}

using FourFloats = float __attribute__((vector_size(16)));
using FourInts = int __attribute__((vector_size(16)));

using LaneIndices = long long __attribute__((vector_size(32)));

// Four values [a, b, c, d] become their running sums as they are added one group of four at a time:
// [a, a + b, (a + b) + c, (a + b) + (c + d)], to be added to the carry. Adding -0 leaves every
// value as it is (also -0), so the lanes without a partner keep their value.
[[gnu::always_inline]] inline void toGroupSums(FourDoubles& v) noexcept
{
    const FourDoubles none = { -0.0, -0.0, -0.0, -0.0 };
    v += __builtin_shuffle(none, v, LaneIndices { 0, 4, 2, 6 });
    v += __builtin_shuffle(v, none, LaneIndices { 4, 5, 1, 1 });
}

// The carry, in every lane, moved on by a group's last running sum.
[[gnu::always_inline]] inline void carryOn(FourDoubles& carry, const FourDoubles& groupSums) noexcept
{
    carry += __builtin_shuffle(groupSums, LaneIndices { 3, 3, 3, 3 });
}

// d(tau) = E(0) + E(tau) - 2 r(tau), kept non-negative, for count lags, with E(tau) the running sum
// E(tau - 1) + arriving^2 - departing^2 from carry, added four at a time as a running chain of one
// addition per four lags (the same sums whatever the vector width). Returns the last E. The
// energies stay in registers: the differences are worked out as the sums come.
[[gnu::always_inline]] inline double shiftedDifferencesBody(float* d, const double* arriving, const double* departing,
                                                            const double* r, double frameEnergy, double carry,
                                                            int count) noexcept
{
    FourDoubles carries = carry + FourDoubles {};
    int k = 0;
    for (; k + 4 <= count; k += 4)
    {
        FourDoubles in, out, c;
        __builtin_memcpy(&in, arriving + k, sizeof in);
        __builtin_memcpy(&out, departing + k, sizeof out);
        __builtin_memcpy(&c, r + k, sizeof c);
        FourDoubles steps = in * in - out * out;
        toGroupSums(steps);
        const FourDoubles energy = carries + steps;
        carryOn(carries, steps);
        FourDoubles v = (frameEnergy + energy) - 2.0 * c;
        v = v < 0.0 ? FourDoubles {} : v;
        const auto narrowed = __builtin_convertvector(v, FourFloats);
        __builtin_memcpy(d + k, &narrowed, sizeof narrowed);
    }
    carry = carries[0];
    for (; k < count; ++k)
    {
        carry += arriving[k] * arriving[k] - departing[k] * departing[k];
        d[k] = static_cast<float>(std::max((frameEnergy + carry) - 2.0 * r[k], 0.0));
    }
    return carry;
}

// out[k] = carry + the running sum of d[0 ... k], four at a time as above.
[[gnu::always_inline]] inline void cumulativeSumsBody(double* out, const float* d, int count, double carry) noexcept
{
    FourDoubles carries = carry + FourDoubles {};
    int k = 0;
    for (; k + 4 <= count; k += 4)
    {
        FourFloats raw;
        __builtin_memcpy(&raw, d + k, sizeof raw);
        auto steps = __builtin_convertvector(raw, FourDoubles);
        toGroupSums(steps);
        const FourDoubles sums = carries + steps;
        carryOn(carries, steps);
        __builtin_memcpy(out + k, &sums, sizeof sums);
    }
    carry = carries[0];
    for (; k < count; ++k)
    {
        carry += static_cast<double>(d[k]);
        out[k] = carry;
    }
}

// The cumulative mean normalised difference t d(t) / S(t) of lags first ... end - 1, approximately:
// within a ten-thousandth, which is all the search needs to know which lags to work out exactly.
// Lags whose running sum S is not above silentSum are exactly 1, which never lowers the lowest
// value: they get a value no search looks at (silence would otherwise make every lag a candidate).
// Returns the lowest value, or 1 when none is lower.
constexpr float flatValue = 2.0f;

// The running sum S at or below which a lag counts as silence. The conditioned samples keep the
// input's level (the automatic gain rarely reaches them: the first-difference stage scales a note
// down by far more than its limit of 15 makes up), so this floor is an input level: 1e-10 lies
// between -90 and -80 dBFS (lower notes reach further), about an interface's own noise, and above
// the rounding that the running sums keep from a loud passage that has left the window. A floor of
// 1e-6 lay between -50 and -40 dBFS: it flattened a quiet note's first periods, so that the search
// crossed the threshold only at a multiple of the period, and a note fading out glided down
// through its sub-harmonics.
constexpr double silentSum = 1.0e-10;

[[gnu::always_inline]] inline float approximateNormalisedBody(float* out, const float* d, const double* sums, int first,
                                                              int end) noexcept
{
    const FourFloats steps = { 0.0f, 1.0f, 2.0f, 3.0f };
    const FourFloats ones = { 1.0f, 1.0f, 1.0f, 1.0f };
    FourFloats lowest[2] = { ones, ones };
    int t = first;
    for (; t + 8 <= end; t += 8)
        for (int v = 0; v < 2; ++v)
        {
            FourFloats raw;
            FourDoubles sum;
            __builtin_memcpy(&raw, d + t + 4 * v, sizeof raw);
            __builtin_memcpy(&sum, sums + t + 4 * v, sizeof sum);
            const auto usable = __builtin_convertvector(sum > silentSum, FourInts);
            const FourFloats safeSum = usable ? __builtin_convertvector(sum, FourFloats) : ones;
            FourFloats value = (static_cast<float>(t + 4 * v) + steps) * raw / safeSum;
            value = usable ? value : FourFloats { flatValue, flatValue, flatValue, flatValue };
            __builtin_memcpy(out + t + 4 * v, &value, sizeof value);
            lowest[v] = value < lowest[v] ? value : lowest[v];
        }
    float result = 1.0f;
    for (int v = 0; v < 2; ++v)
        for (int k = 0; k < 4; ++k)
            result = std::min(result, lowest[v][k]);
    for (; t < end; ++t)
    {
        out[t] = sums[t] > silentSum ? static_cast<float>(t) * d[t] / static_cast<float>(sums[t]) : flatValue;
        result = std::min(result, out[t]);
    }
    return result;
}

// The first t, first <= t < end, with values[t] <= bound; end when there is none.
[[gnu::always_inline]] inline int firstAtOrBelowBody(const float* values, int first, int end, float bound) noexcept
{
    int t = first;
    for (; t + 16 <= end; t += 16)
    {
        FourFloats v[4];
        __builtin_memcpy(v, values + t, sizeof v);
        const auto hit = ((v[0] <= bound) | (v[1] <= bound)) | ((v[2] <= bound) | (v[3] <= bound));
#if defined(__SSE__)
        // One move of the lanes' sign bits instead of taking the lanes apart one by one.
        if (__builtin_ia32_movmskps(__builtin_bit_cast(FourFloats, hit)) != 0)
            break;
#else
        if ((hit[0] | hit[1] | hit[2] | hit[3]) != 0)
            break;
#endif
    }
    for (; t < end; ++t)
        if (values[t] <= bound)
            return t;
    return end;
}

struct CorrelationKernels
{
    void (*laggedProducts)(double*, const double*, int, int, int) noexcept;
    void (*advanceChunk)(double*, double*, const double*, const double*, int, int, int) noexcept;
    void (*laggedDots)(double*, const double*, int, int, int) noexcept;
    double (*shiftedDifferences)(float*, const double*, const double*, const double*, double, double, int) noexcept;
    float (*normalisedSums)(double*, float*, const float*, int, int) noexcept;
};

double shiftedDifferencesPlain(float* d, const double* arriving, const double* departing, const double* r,
                               double frameEnergy, double carry, int count) noexcept
{
    return shiftedDifferencesBody(d, arriving, departing, r, frameEnergy, carry, count);
}

// sums[t] = d[1] + ... + d[t] for 0 < t < end, and the approximate normalised values of lags first ... end - 1
// into out; returns the lowest of those (see above).
float normalisedSumsPlain(double* sums, float* out, const float* d, int first, int end) noexcept
{
    cumulativeSumsBody(sums + 1, d + 1, end - 1, 0.0);
    return approximateNormalisedBody(out, d, sums, first, end);
}

void laggedProductsPlain(double* acc, const double* h, int firstLag, int endLag, int count) noexcept
{
    laggedProductsBody<4>(StoreSums { acc }, h, firstLag, endLag, count);
}

// running[t] += (the chunk's sums at t) - leaving[t] and kept[t] = the chunk's sums, for
// firstLag <= t < endLag, over a chunk of count samples from h.
void advanceChunkPlain(double* running, double* kept, const double* leaving, const double* h, int firstLag, int endLag,
                       int count) noexcept
{
    laggedProductsBody<4>(AdvanceSums { running, kept, leaving }, h, firstLag, endLag, count);
}

void laggedDotsPlain(double* acc, const double* h, int firstLag, int endLag, int count) noexcept
{
    laggedDotsBody(acc, h, firstLag, endLag, count);
}

#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__SANITIZE_THREAD__) && ! defined(__SANITIZE_ADDRESS__)
[[gnu::target("avx2,fma")]] void laggedProductsAvx2(double* acc, const double* h, int firstLag, int endLag, int count) noexcept
{
    laggedProductsBody<8>(StoreSums { acc }, h, firstLag, endLag, count);
}

[[gnu::target("avx2,fma")]] void advanceChunkAvx2(double* running, double* kept, const double* leaving, const double* h,
                                                  int firstLag, int endLag, int count) noexcept
{
    laggedProductsBody<8>(AdvanceSums { running, kept, leaving }, h, firstLag, endLag, count);
}

[[gnu::target("avx2,fma")]] void laggedDotsAvx2(double* acc, const double* h, int firstLag, int endLag, int count) noexcept
{
    laggedDotsBody(acc, h, firstLag, endLag, count);
}

[[gnu::target("avx2,fma")]] double shiftedDifferencesAvx2(float* d, const double* arriving, const double* departing,
                                                          const double* r, double frameEnergy, double carry,
                                                          int count) noexcept
{
    return shiftedDifferencesBody(d, arriving, departing, r, frameEnergy, carry, count);
}

[[gnu::target("avx2,fma")]] float normalisedSumsAvx2(double* sums, float* out, const float* d, int first,
                                                     int end) noexcept
{
    cumulativeSumsBody(sums + 1, d + 1, end - 1, 0.0);
    return approximateNormalisedBody(out, d, sums, first, end);
}

// Eight doubles to a register: twice the lags per instruction where the core has the full width.
using EightDoubles = double __attribute__((vector_size(64)));

// Eight samples from Shift samples further on: lanes Shift ... 7 of low, then lanes 0 ... Shift - 1 of
// high, the eight samples after low's.
template <int Shift>
[[gnu::target("avx512f,avx2,fma")]] [[gnu::always_inline]] inline EightDoubles
    shiftedRun(const EightDoubles& low, const EightDoubles& high) noexcept
{
    if constexpr (Shift == 0)
        return low;
    using EightWords = long long __attribute__((vector_size(64)));
    const EightWords moved = __builtin_ia32_alignq512_mask(__builtin_bit_cast(EightWords, high),
                                                           __builtin_bit_cast(EightWords, low), Shift, EightWords {},
                                                           static_cast<unsigned char>(0xff));
    return __builtin_bit_cast(EightDoubles, moved);
}

// laggedProductsBlock for 64 lags from t: sample a + 1 meets the runs sample a met moved on by one,
// so the next runs come from the last ones through register shifts and one new load, where each
// would otherwise be loaded again (most loads straddling two cache lines). Same sums, same order.
template <typename Sink>
[[gnu::target("avx512f,avx2,fma")]] [[gnu::always_inline]] inline void slidingProductsBlock(const Sink& sink,
                                                                                         const double* h, int t,
                                                                                         int count) noexcept
{
    EightDoubles s[8] = {};
    EightDoubles runs[9];
    __builtin_memcpy(runs, h + t, sizeof runs);
    for (int a = 0;;)
    {
        const double x = h[a];
        for (int v = 0; v < 8; ++v)
            s[v] += x * runs[v];
        if (++a == count)
            break;
        for (int v = 0; v < 8; ++v)
            runs[v] = shiftedRun<1>(runs[v], runs[v + 1]);
        __builtin_memcpy(&runs[8], h + a + t + 64, sizeof runs[8]);
    }
    for (int v = 0; v < 8; ++v)
        sink.put(t + 8 * v, s[v]);
}

template <typename Sink>
[[gnu::target("avx512f,avx2,fma")]] [[gnu::always_inline]] inline void
    laggedProductsWide(const Sink& outer, const double* h, int firstLag, int endLag, int count) noexcept
{
    // Twenty to thirty-two samples, or fifty-seven to sixty-four (the newest window's, or a chunk's
    // at rates whose chunk is not a whole number of slices) against many lags: the shared-load
    // kernel, the samples padded with zeros to a whole number of slices. With fewer the padding and
    // the shorter reuse cost more than the loads they save; those runs are shifted in registers
    // instead (which measured slower than the padded kernel from twenty samples on).
    const bool padded = (count >= 20 && count <= 32) || (count > 56 && count <= 64);
    if (count > 0 && count < 20 && endLag - firstLag >= 64)
    {
        int t = firstLag;
        for (; t + 64 <= endLag; t += 64)
            slidingProductsBlock(outer, h, t, count);
        return laggedProductsBody<8, EightDoubles>(outer, h, t, endLag, count);
    }
    if (! padded || endLag - firstLag < 64)
        return laggedProductsBody<8, EightDoubles>(outer, h, firstLag, endLag, count);
    alignas(64) double samples[64] = {};
    std::copy(h, h + count, samples);
    const ShiftedSink<Sink> sink { outer, firstLag };
    const double* y = h + firstLag;
    const int lags = endLag - firstLag;
    if (count <= 24)
        pipelinedProducts<EightDoubles, 3, 3>(sink, samples, y, lags);
    else if (count <= 32)
        pipelinedProducts<EightDoubles, 4, 2>(sink, samples, y, lags);
    else
        pipelinedProducts<EightDoubles, 8, 1>(sink, samples, y, lags);
}

[[gnu::target("avx512f,avx2,fma")]] void laggedProductsAvx512(double* acc, const double* h, int firstLag, int endLag,
                                                              int count) noexcept
{
    laggedProductsWide(StoreSums { acc }, h, firstLag, endLag, count);
}

[[gnu::target("avx512f,avx2,fma")]] void advanceChunkAvx512(double* running, double* kept, const double* leaving,
                                                            const double* h, int firstLag, int endLag, int count) noexcept
{
    const AdvanceSums sink { running, kept, leaving };
    const ShiftedSink<AdvanceSums> shifted { sink, firstLag };
    if (count == 32)
        pipelinedProducts<EightDoubles, 4, 2>(shifted, h, h + firstLag, endLag - firstLag);
    else if (count == 64)
        pipelinedProducts<EightDoubles, 8, 1>(shifted, h, h + firstLag, endLag - firstLag);
    else
        laggedProductsWide(sink, h, firstLag, endLag, count); // 44.1 kHz: 30-sample chunks, 88.2 kHz: 60
}

template <int... Shifts>
[[gnu::target("avx512f,avx2,fma")]] [[gnu::always_inline]] inline void
    addShiftedProducts(EightDoubles (&sums)[8][2], int v, const EightDoubles& x, const EightDoubles& low,
                       const EightDoubles& high, std::integer_sequence<int, Shifts...>) noexcept
{
    ((sums[Shifts][v] += x * shiftedRun<Shifts>(low, high)), ...);
}

// laggedDotsGroup for eight neighbouring lags t ... t + 7 at once, of which the first lags are
// stored: each lag's samples are its neighbour's moved by one, so one load of the run feeds all
// eight lags through register shifts, where loading each lag's run (most loads straddling two
// cache lines) held the products back. Each lag adds its products in the same lanes and order.
[[gnu::target("avx512f,avx2,fma")]] void laggedDotsShifted(double* acc, const double* h, int t, int lags,
                                                           int count) noexcept
{
    EightDoubles s[8][2] = {};
    EightDoubles low;
    __builtin_memcpy(&low, h + t, sizeof low);
    int a = 0;
    for (; a + 16 <= count; a += 16)
        for (int v = 0; v < 2; ++v)
        {
            EightDoubles x, high;
            __builtin_memcpy(&x, h + a + 8 * v, sizeof x);
            __builtin_memcpy(&high, h + a + t + 8 * v + 8, sizeof high);
            addShiftedProducts(s, v, x, low, high, std::make_integer_sequence<int, 8> {});
            low = high;
        }
    for (int l = 0; l < lags; ++l)
    {
        FourDoubles q[4];
        __builtin_memcpy(q, s[l], sizeof q);
        const FourDoubles sum = (q[0] + q[1]) + (q[2] + q[3]);
        double total = (sum[0] + sum[1]) + (sum[2] + sum[3]);
        for (int b = a; b < count; ++b)
            total += h[b] * h[b + t + l];
        acc[t + l] = total;
    }
}

[[gnu::target("avx512f,avx2,fma")]] void laggedDotsAvx512(double* acc, const double* h, int firstLag, int endLag,
                                                          int count) noexcept
{
    // A group costs as much as eight lags: fewer than six go one load per lag.
    int t = firstLag;
    for (; endLag - t >= 6; t += 8)
        laggedDotsShifted(acc, h, t, std::min(8, endLag - t), count);
    laggedDotsBody<EightDoubles>(acc, h, t, endLag, count);
}

using EightFloats = float __attribute__((vector_size(32)));

using EightIndices = long long __attribute__((vector_size(64)));

// Eight values become the running sums of their two groups of four, each as toGroupSums makes them.
[[gnu::target("avx512f,avx2,fma")]] [[gnu::always_inline]] inline void toGroupSums(EightDoubles& v) noexcept
{
    const EightDoubles none = EightDoubles {} - 0.0;
    v += __builtin_shuffle(none, v, EightIndices { 0, 8, 2, 10, 4, 12, 6, 14 });
    v += __builtin_shuffle(v, none, EightIndices { 8, 9, 1, 1, 12, 13, 5, 5 });
}

// The carry each lane of two groups' running sums adds (the carry, every lane of carries, for the
// first group; the carry moved on by the first group's last sum for the second), and carries moved
// on past both groups: one addition after another, as one group at a time adds them.
[[gnu::target("avx512f,avx2,fma")]] [[gnu::always_inline]] inline EightDoubles
    laneCarries(EightDoubles& carries, const EightDoubles& groupSums) noexcept
{
    const EightDoubles afterFirst = carries + __builtin_shuffle(groupSums, EightIndices { 3, 3, 3, 3, 3, 3, 3, 3 });
    const EightDoubles lanes = __builtin_ia32_blendmpd_512_mask(carries, afterFirst, 0xf0); // a blend, not a shuffle
    carries = afterFirst + __builtin_shuffle(groupSums, EightIndices { 7, 7, 7, 7, 7, 7, 7, 7 });
    return lanes;
}

[[gnu::target("avx512f,avx2,fma")]] double shiftedDifferencesAvx512(float* d, const double* arriving,
                                                                   const double* departing, const double* r,
                                                                   double frameEnergy, double carry, int count) noexcept
{
    EightDoubles carries = carry + EightDoubles {};
    int k = 0;
    for (; k + 8 <= count; k += 8)
    {
        EightDoubles in, out, c;
        __builtin_memcpy(&in, arriving + k, sizeof in);
        __builtin_memcpy(&out, departing + k, sizeof out);
        __builtin_memcpy(&c, r + k, sizeof c);
        EightDoubles steps = in * in - out * out;
        toGroupSums(steps);
        const EightDoubles energy = laneCarries(carries, steps) + steps;
        EightDoubles v = (frameEnergy + energy) - 2.0 * c;
        v = v < 0.0 ? EightDoubles {} : v;
        const auto narrowed = __builtin_convertvector(v, EightFloats);
        __builtin_memcpy(d + k, &narrowed, sizeof narrowed);
    }
    return shiftedDifferencesBody(d + k, arriving + k, departing + k, r + k, frameEnergy, carries[0], count - k);
}

// The running sums and the approximate values in one pass, with reciprocals good to fourteen bits
// instead of divisions.
[[gnu::target("avx512f,avx2,fma")]] float normalisedSumsAvx512(double* sums, float* out, const float* d, int first,
                                                              int end) noexcept
{
    const EightDoubles ones = EightDoubles {} + 1.0;
    EightDoubles lags = { 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0 };
    const double firstLag = first;
    EightDoubles lowest = ones;
    EightDoubles carries = {};
    int t = 1;
    for (; t + 8 <= end; t += 8)
    {
        EightFloats raw;
        __builtin_memcpy(&raw, d + t, sizeof raw);
        const EightDoubles values = __builtin_ia32_cvtps2pd512_mask(raw, EightDoubles {}, 0xff, 4); // in one step
        EightDoubles steps = values;
        toGroupSums(steps);
        const EightDoubles sum = laneCarries(carries, steps) + steps;
        __builtin_memcpy(sums + t, &sum, sizeof sum);
        const EightDoubles reciprocal = __builtin_ia32_rcp14pd512_mask(sum, ones, 0xff);
        EightDoubles value = lags * values * reciprocal;
        value = sum > silentSum ? value : EightDoubles {} + static_cast<double>(flatValue);
        value = lags >= firstLag ? value : EightDoubles {} + static_cast<double>(flatValue);
        const auto narrowed = __builtin_convertvector(value, EightFloats);
        __builtin_memcpy(out + t, &narrowed, sizeof narrowed);
        lowest = value < lowest ? value : lowest;
        lags += 8.0;
    }
    cumulativeSumsBody(sums + t, d + t, end - t, carries[0]);
    double result = 1.0;
    for (int k = 0; k < 8; ++k)
        result = std::min(result, lowest[k]);
    for (t = std::max(t, first); t < end; ++t)
    {
        out[t] = sums[t] > silentSum ? static_cast<float>(static_cast<double>(t) * static_cast<double>(d[t]) / sums[t])
                                     : flatValue;
        result = std::min(result, static_cast<double>(out[t]));
    }
    return static_cast<float>(result);
}

CorrelationKernels chooseKernels() noexcept
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return { laggedProductsAvx512, advanceChunkAvx512, laggedDotsAvx512, shiftedDifferencesAvx512,
                 normalisedSumsAvx512 };
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return { laggedProductsAvx2, advanceChunkAvx2, laggedDotsAvx2, shiftedDifferencesAvx2, normalisedSumsAvx2 };
    return { laggedProductsPlain, advanceChunkPlain, laggedDotsPlain, shiftedDifferencesPlain, normalisedSumsPlain };
}
#else
CorrelationKernels chooseKernels() noexcept
{
    return { laggedProductsPlain, advanceChunkPlain, laggedDotsPlain, shiftedDifferencesPlain, normalisedSumsPlain };
}
#endif

// Chosen once while the program loads, before any audio thread can run.
const CorrelationKernels fastestKernels = chooseKernels();
const CorrelationKernels plainKernels = { laggedProductsPlain, advanceChunkPlain, laggedDotsPlain,
                                          shiftedDifferencesPlain, normalisedSumsPlain };

const CorrelationKernels& kernelsFor(bool portable) noexcept
{
    return portable ? plainKernels : fastestKernels;
}

/** acc[t] = sum over a < count of h[a] h[a + t], for firstLag <= t < endLag. */
void sumLaggedProducts(const CorrelationKernels& kernels, double* acc, const double* h, int firstLag, int endLag,
                       int count) noexcept
{
    if (endLag - firstLag < 32)
        kernels.laggedDots(acc, h, firstLag, endLag, count);
    else
        kernels.laggedProducts(acc, h, firstLag, endLag, count);
}

/** The chunk length: the smallest divisor of maxLag that keeps the rows of chunk products to about
    fifty; where there is none short enough, that length itself (its rows are then not kept). */
int chunkLengthFor(int maxLag) noexcept
{
    const int shortest = std::max(8, (maxLag + 49) / 50);
    for (int g = shortest; g <= 256 && g < maxLag; ++g)
        if (maxLag % g == 0)
            return g;
    return shortest;
}

// A chunk's work is cut into slices, one on every fourth sample of the next chunk: small enough
// that three trackers on one sample stay a small share of a one-sample block's time, large enough
// that the kernels run whole blocks of lags.
constexpr int sliceStride = 4;

// On every eighth chunk each slice also sums one lag of its share exactly, so that rounding in
// the running sums cannot build up; each lag comes round again every few hundred chunks.
constexpr int exactEvery = 8;

/** Sum of h[i]^2 for i < n, in eight partial sums. */
double windowEnergy(const double* h, int n) noexcept
{
    double s[8] = {};
    int i = 0;
    for (; i + 8 <= n; i += 8)
        for (int k = 0; k < 8; ++k)
            s[k] += h[i + k] * h[i + k];
    double total = ((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7]));
    for (; i < n; ++i)
        total += h[i] * h[i];
    return total;
}
} // namespace

void PeriodTracker::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    maxLag = static_cast<int>(sampleRate / 30.0);
    minLag = static_cast<int>(sampleRate / 1500.0);
    if (minLag < 3)
        minLag = 2;
    ringSize = 3 * maxLag + 64;

    // New memory is all zero already; memory kept from before is cleared only if samples were
    // pushed into it since it last was.
    const bool wasWritten = written;
    written = false;
    if (! ring.resize(static_cast<size_t>(ringSize)) && wasWritten)
        ring.clear();
    if (! history.resize(static_cast<size_t>(2 * ringSize)) && wasWritten)
        history.clear();
    difference.assign(static_cast<size_t>(maxLag + 1), 0.0f);
    correlation.assign(static_cast<size_t>(maxLag), 0.0);
    leaving.assign(static_cast<size_t>(maxLag), 0.0);
    roughNormalised.assign(static_cast<size_t>(maxLag), 0.0f);
    chunkLength = chunkLengthFor(maxLag);
    chunkCount = maxLag % chunkLength == 0 ? maxLag / chunkLength : 0;
    slicePhase = std::min(phase, chunkLength - 1);
    slices = (chunkLength - slicePhase + sliceStride - 1) / sliceStride;
    searchPoint = slicePhase + sliceStride * (slices - 1);
    // The first chunks after this take a row marked -1 as holding the chunk before the first,
    // all zero: rows must hold zeros, not what an earlier run left.
    if (! chunkProducts.resize(static_cast<size_t>(chunkCount) * static_cast<size_t>(maxLag)) && wasWritten)
        chunkProducts.clear();
    chunkHeld.assign(static_cast<size_t>(chunkCount), -1);
    writeIndex = 0;
    historyTop = 0;
    pushedCount = 0;
    liveFrom = 0;

    const auto sr = static_cast<float>(sampleRate);
    highPassCoef = 1.0f / (1.0f + sr / 188.49556f);
    attackCoef = 1.0f - std::exp(-1.0f / (0.001f * sr));
    releaseCoef = 1.0f - std::exp(-1.0f / (0.25f * sr));
    lowPassACoef = 1.0f / (1.0f + sr / 3769.91138f);
    lowPassBCoef = 1.0f / (1.0f + sr / 11309.7334f);

    lowPassA = lowPassB = highPassState = previousInput = envelope = estimateHz = 0.0f;
    gain = 1.0f;
    requestWaiting = answerWaiting = false;
    answer = {};
    window = nullptr;
    differenceEnd = 0;
}

void PeriodTracker::reset() noexcept
{
    // Unwritten, they are zero (and may not be mapped yet: clearing them would map them here).
    if (written)
    {
        ring.clear();
        history.clear();
        written = false;
    }
    std::fill(difference.begin(), difference.end(), 0.0f);
    // An all-zero history has an all-zero correlation: the running sums stay in step with it. The
    // kept chunk products belong to samples that are gone, and the slices still to run for the
    // chunk that ended last would add those samples' products again: they are dropped.
    std::fill(correlation.begin(), correlation.end(), 0.0);
    std::fill(chunkHeld.begin(), chunkHeld.end(), -1);
    liveFrom = pushedCount;
    writeIndex = 0;
    lowPassA = lowPassB = highPassState = previousInput = envelope = estimateHz = 0.0f;
    gain = 1.0f;
    requestWaiting = answerWaiting = false;
    answer = {};
}

void PeriodTracker::mapMemory() const noexcept
{
    ring.mapNow();
    history.mapNow();
    chunkProducts.mapNow();
}

void PeriodTracker::requestSearch(const Search& search) noexcept
{
    requested = search;
    requestWaiting = true;
}

void PeriodTracker::setPhase(int newPhase) noexcept
{
    phase = std::clamp(newPhase, 0, sliceStride - 1);
}

void PeriodTracker::searchEvery(int chunks, const Search& search) noexcept
{
    standingEvery = std::max(chunks, 0);
    standing = search;
}

bool PeriodTracker::searchDue(long long windowChunks) const noexcept
{
    return requestWaiting || (standingEvery > 0 && windowChunks % standingEvery == 0);
}

int PeriodTracker::samplesUntilAnswer() const noexcept
{
    // Searches run on the chunk's search point: when pushedCount % chunkLength reaches it.
    if (ring.empty())
        return std::numeric_limits<int>::max();
    const int g = chunkLength;
    int ahead = (searchPoint - static_cast<int>(pushedCount % g) + g) % g;
    if (ahead == 0)
        ahead = g;
    if (requestWaiting)
        return ahead;
    if (standingEvery <= 0)
        return std::numeric_limits<int>::max();
    const long long windowChunks = (pushedCount + ahead - searchPoint) / g; // the chunks the window holds
    const long long more = (standingEvery - windowChunks % standingEvery) % standingEvery;
    return static_cast<int>(std::min<long long>(ahead + more * g, std::numeric_limits<int>::max()));
}

bool PeriodTracker::takeAnswer(Answer& taken) noexcept
{
    if (! answerWaiting)
        return false;
    taken = answer;
    answerWaiting = false;
    return true;
}

int PeriodTracker::sliceStart(int slice) const noexcept
{
    // Whole blocks of eight lags, the kernels' width, except where the window ends.
    if (slice >= slices)
        return maxLag;
    const auto lag = static_cast<long long>(slice) * maxLag / slices;
    return std::min(maxLag, static_cast<int>((lag + 7) / 8 * 8));
}

int PeriodTracker::nextStop() const noexcept
{
    // Samples to push up to the next search point, or to the end of the chunk (place g - 1): a
    // run never holds two chunks' work.
    const int g = chunkLength;
    const int place = static_cast<int>(pushedCount % g); // of the last sample pushed
    if (place < searchPoint)
        return searchPoint - place;
    if (place < g - 1)
        return g - 1 - place;
    return searchPoint + 1;
}

void PeriodTracker::afterPush(int count) noexcept
{
    // The samples pushed lie in one chunk (counted from the last sample of the chunk before) and
    // end at or before its search point, or lie after it.
    const int g = chunkLength;
    const int last = static_cast<int>(pushedCount % g); // the newest sample's place
    const int first = last - count + 1;
    const long long boundary = pushedCount - last; // where the chunk before ended
    if (boundary > liveFrom && last >= slicePhase)
    {
        // Slice k falls on place slicePhase + k * sliceStride; the slices of several samples run
        // as one, with the same sums lag by lag.
        const int firstSlice = std::max(0, (first - slicePhase + sliceStride - 1) / sliceStride);
        const int endSlice = std::min(slices, (last - slicePhase) / sliceStride + 1);
        if (firstSlice < endSlice)
            advanceSlices(boundary, last, firstSlice, endSlice);
    }
    if (last == searchPoint && searchDue(boundary / g))
    {
        const Search arguments = requestWaiting ? requested : standing;
        requestWaiting = false;
        search(arguments, last);
    }
}

void PeriodTracker::advanceSlices(long long boundary, int offset, int firstSlice, int endSlice) noexcept
{
    // The chunk that ended at boundary sits offset samples back in the history, newest first;
    // the chunk leaving with it sits maxLag further back and used the same row, which still holds
    // its products unless the sums were cleared since.
    const int W = maxLag;
    const int g = chunkLength;
    const auto& kernels = kernelsFor(portableKernels);
    const double* h = newestFirst() + offset;
    const long long chunk = boundary / g - 1;
    const int firstLag = sliceStart(firstSlice);
    const int endLag = sliceStart(endSlice);

    double* kept = leaving.data(); // without rows the chunk's own products are not needed again
    const double* out = nullptr;
    size_t row = 0;
    if (chunkCount > 0)
    {
        row = static_cast<size_t>(chunk % chunkCount);
        kept = chunkProducts.data() + row * static_cast<size_t>(W);
        if (chunkHeld[row] == chunk - chunkCount)
            out = kept; // each lag is read before it is overwritten
    }
    if (out == nullptr)
    {
        // The leaving products go into the scratch row, lag for lag before the kernel reads them;
        // without rows the kernel then writes the chunk's own products over them.
        sumLaggedProducts(kernels, leaving.data(), h + W, firstLag, endLag, g);
        out = leaving.data();
    }
    kernels.advanceChunk(correlation.data(), kept, out, h, firstLag, endLag, g);

    if (chunk % exactEvery == 0)
        for (int slice = firstSlice; slice < endSlice; ++slice)
        {
            const int from = sliceStart(slice), width = sliceStart(slice + 1) - from;
            if (width > 0)
            {
                const int lag = from + static_cast<int>((chunk / exactEvery) % width);
                sumLaggedProducts(kernels, correlation.data(), h, lag, lag + 1, W);
            }
        }

    if (chunkCount > 0 && endSlice == slices)
        chunkHeld[row] = chunk;
}

void PeriodTracker::search(const Search& arguments, int offset) noexcept
{
    Answer result;
    window = newestFirst() + offset;
    if (directSums)
        differenceByDirectSum();
    else
        startDifference();

    const int hintLag = arguments.hintLag, radius = arguments.radius;
    bool found = false;
    if (radius > 10 && hintLag >= minLag && hintLag < maxLag)
    {
        extendDifference(std::min(hintLag + radius, maxLag));
        found = localSearch(result.confidence, arguments.allowFallback, hintLag, radius, arguments.threshold);
        if (found)
            result.hz = estimateHz;
    }
    if (! found)
    {
        extendDifference(maxLag);
        result.hz = fullSearch(result.confidence, arguments.allowFallback, arguments.threshold);
    }
    answer = result;
    answerWaiting = true;
}

namespace
{
// The conditioning chain's state, held apart from the tracker so that a run of samples can keep it
// in registers.
struct Conditioning
{
    float highPassState, previousInput, envelope, gain, lowPassA, lowPassB;
};

// Referred to rather than copied: a copy reads both envelope coefficients up front, and the choice
// between them then waits on the comparison inside the envelope's loop-carried chain.
struct ConditioningCoefs
{
    const float& highPass;
    const float& attack;
    const float& release;
    const float& lowPassA;
    const float& lowPassB;
};

// One sample through the chain; State is Conditioning or the tracker itself (the same member names).
template <typename State>
[[gnu::always_inline]] inline void conditionOne(State& c, const ConditioningCoefs& k, float x) noexcept
{
    if (! std::isfinite(x))
        x = 0.0f;

    c.highPassState = (c.highPassState + x - c.previousInput) * k.highPass;
    c.previousInput = x;

    const float e = std::abs(c.highPassState);
    c.envelope += (e - c.envelope) * (e > c.envelope ? k.attack : k.release);

    float g = c.envelope > 1.0e-4f ? 0.6f / c.envelope : 1.0f;
    g = std::clamp(g, 0.1f, 15.0f);
    c.gain = g;

    c.lowPassA += (c.highPassState * g - c.lowPassA) * k.lowPassA;
    const float clipped = std::clamp(4.0f * c.lowPassA, -1.0f, 1.0f);
    c.lowPassB += (clipped - c.lowPassB) * k.lowPassB;
}
} // namespace

void PeriodTracker::pushSample(float x) noexcept
{
    if (ring.empty())
        return;
    written = true;
    // On the members themselves: copied out and back as a whole, the next call's loads would wait
    // for the stores to drain instead of taking their values straight from them.
    conditionOne(*this, { highPassCoef, attackCoef, releaseCoef, lowPassACoef, lowPassBCoef }, x);

    ring[static_cast<size_t>(writeIndex)] = lowPassB;
    if (++writeIndex >= ringSize)
        writeIndex = 0;
    historyTop = (historyTop == 0 ? ringSize : historyTop) - 1;
    history[static_cast<size_t>(historyTop)] = history[static_cast<size_t>(historyTop + ringSize)] = lowPassB;
    ++pushedCount;
    afterPush(1);
}

void PeriodTracker::pushSamples(const float* x, int count) noexcept
{
    if (ring.empty() || count <= 0)
        return;
    written = true;
    Conditioning c { highPassState, previousInput, envelope, gain, lowPassA, lowPassB };
    const float coefs[] = { highPassCoef, attackCoef, releaseCoef, lowPassACoef, lowPassBCoef };
    const ConditioningCoefs k { coefs[0], coefs[1], coefs[2], coefs[3], coefs[4] };
    float* const ringData = ring.data();
    double* const historyData = history.data();
    // Up to the next search point or chunk end at a time: the work then runs on the samples it
    // falls on.
    for (int done = 0; done < count;)
    {
        const int run = std::min(count - done, nextStop());
        int write = writeIndex;
        int top = historyTop;
        for (int i = done; i < done + run; ++i)
        {
            conditionOne(c, k, x[i]);
            ringData[write] = c.lowPassB;
            if (++write >= ringSize)
                write = 0;
            top = (top == 0 ? ringSize : top) - 1;
            historyData[top] = historyData[top + ringSize] = c.lowPassB;
        }
        writeIndex = write;
        historyTop = top;
        pushedCount += run;
        done += run;
        afterPush(run);
    }
    highPassState = c.highPassState;
    previousInput = c.previousInput;
    envelope = c.envelope;
    gain = c.gain;
    lowPassA = c.lowPassA;
    lowPassB = c.lowPassB;
}

void PeriodTracker::startDifference() noexcept
{
    // d(tau) = E(0) + E(tau) - 2 r(tau), with E(tau) the energy of the W samples from tau on.
    frameEnergy = windowEnergy(window, maxLag);
    shiftedEnergy = frameEnergy;
    difference[0] = 0.0f;
    differenceEnd = 1;
}

void PeriodTracker::extendDifference(int endLag) noexcept
{
    const int W = maxLag;
    const double* h = window;
    const int first = differenceEnd;
    const int count = endLag - first;
    if (count <= 0)
        return;

    // E(tau) = E(tau - 1) + h[tau + W - 1]^2 - h[tau - 1]^2.
    shiftedEnergy = kernelsFor(portableKernels)
                        .shiftedDifferences(difference.data() + first, h + first + W - 1, h + first - 1,
                                            correlation.data() + first, frameEnergy, shiftedEnergy, count);
    differenceEnd = endLag;
}

void PeriodTracker::differenceByDirectSum() noexcept
{
    const int W = maxLag;
    double* sums = leaving.data();
    const double* h = window;
    std::fill(sums, sums + W, 0.0);
    for (int i = 0; i < W; ++i)
    {
        const double x = h[i];
        const double* shifted = h + i;
        for (int t = 0; t < W; ++t)
        {
            const double diff = x - shifted[t];
            sums[t] += diff * diff;
        }
    }
    for (int t = 0; t < W; ++t)
        difference[static_cast<size_t>(t)] = static_cast<float>(sums[t]);
    frameEnergy = windowEnergy(h, W);
    differenceEnd = W;
}

bool PeriodTracker::localSearch(float& confidenceOut, bool allowFallback, int hintLag, int radius, float threshold) noexcept
{
    const int W = maxLag;
    const double energy = frameEnergy;
    if (energy <= 1.0e-4)
        return false;

    const int lo = std::max(hintLag - radius, minLag);
    const int hi = std::min(hintLag + radius, W);
    if (lo >= hi)
        return false;

    const auto scale = static_cast<float>(1.0 / (2.0 * energy));
    auto normalised = [&](int t) { return difference[static_cast<size_t>(t)] * scale; };

    float lowest = 1.0f;
    int lowestLag = -1;
    int firstBelow = -1;
    for (int t = lo; t < hi; ++t)
    {
        const float n = normalised(t);
        if (n < lowest)
        {
            lowest = n;
            lowestLag = t;
        }
        if (firstBelow < 0 && n < threshold)
            firstBelow = t;
    }

    int lag = -1;
    if (firstBelow >= 0)
    {
        lag = firstBelow;
        while (lag + 1 < hi && normalised(lag + 1) < normalised(lag))
            ++lag;
    }
    else if (allowFallback && lowest < 0.18f)
    {
        lag = lowestLag;
    }
    if (lag < 0 || ! (lowest < 0.18f))
        return false;

    lastLag = lag;
    confidenceOut = 1.0f - lowest;
    float period = static_cast<float>(lag);
    if (lo < lag && lag < hi - 1)
        period = refineLag(lag, difference[static_cast<size_t>(lag - 1)], difference[static_cast<size_t>(lag)],
                           difference[static_cast<size_t>(lag + 1)]);
    if (period <= 0.0f)
        return false;
    const float hz = static_cast<float>(sampleRate) / period;
    if (! (hz > 30.0f && hz < 1500.0f))
        return false;
    acceptPeriod(period);
    return true;
}

float PeriodTracker::fullSearch(float& confidenceOut, bool allowFallback, float threshold) noexcept
{
    const int W = maxLag;
    const float* raw = difference.data();
    if (minLag >= W)
        return 0.0f;

    // The cumulative mean normalised difference t d(t) / S(t), with S the running sum of d(1 ... t),
    // is worked out only at the lags whose value the search uses: a division per lag costs more than
    // the rest of the search after the differences.
    double* sums = leaving.data();
    float* approximate = roughNormalised.data();
    const float estimate = kernelsFor(portableKernels).normalisedSums(sums, approximate, raw, minLag, W);
    auto normalised = [&](int t)
    {
        if (t == 0)
            return 1.0f;
        const double sum = sums[t];
        return sum > silentSum ? static_cast<float>(static_cast<double>(t) / sum * static_cast<double>(raw[t])) : 1.0f;
    };
    // The approximate values lie within a ten-thousandth of the exact ones, and rounding to float
    // moves a value by less than a ten-millionth, so only lags whose approximate value lies within
    // a thousandth of the lowest can hold the lowest exact value, and only those within a
    // thousandth of the threshold can cross it: only those are worked out exactly, in order. The
    // result is the one every lag normalised would give, bit for bit.
    auto nextAtOrBelow = [&](int t, float bound) { return firstAtOrBelowBody(approximate, t, W, bound); };
    const float candidateBound = estimate * (1.0f + 1.0e-3f) + 1.0e-30f;
    float lowestOverall = 1.0f;
    int lowestLag = -1;
    for (int t = nextAtOrBelow(minLag, candidateBound); t < W; t = nextAtOrBelow(t + 1, candidateBound))
    {
        const float value = normalised(t);
        if (value < lowestOverall)
        {
            lowestOverall = value;
            lowestLag = t;
        }
    }
    confidenceOut = 1.0f - lowestOverall;

    // Where nothing lies below the threshold, the lowest value already says so: no scan for it.
    int lag = -1;
    if (lowestOverall < threshold)
    {
        // A threshold above 1 is crossed by the flat lags too.
        const float nearThreshold = threshold * (1.0f + 1.0e-3f);
        const float thresholdBound = threshold > 1.0f ? std::max(nearThreshold, flatValue) : nearThreshold;
        for (int u = nextAtOrBelow(minLag, thresholdBound); u < W; u = nextAtOrBelow(u + 1, thresholdBound))
            if (normalised(u) < threshold)
            {
                lag = u;
                while (lag + 1 < W && normalised(lag + 1) < normalised(lag))
                    ++lag;
                break;
            }
    }

    if (lag < 0)
    {
        // Without a crossing, the fallback is the first lag at the lowest value.
        if (! (allowFallback && lowestOverall < 0.18f))
            return 0.0f;
        // A fallback minimum an octave below the current estimate is far more often a missed
        // crossing than a real drop: keep the estimate.
        const float candidateHz = static_cast<float>(sampleRate) / static_cast<float>(lowestLag);
        if (estimateHz > 30.0f && std::abs(candidateHz / estimateHz - 0.5f) < 0.08f)
            return 0.0f;
        lag = lowestLag;
    }

    lastLag = lag;
    float period = static_cast<float>(lag);
    if (lag > 0 && lag < W - 1)
        period = refineLag(lag, normalised(lag - 1), normalised(lag), normalised(lag + 1));
    if (period > 0.0f)
    {
        const float hz = static_cast<float>(sampleRate) / period;
        if (hz > 30.0f && hz < 1500.0f)
            acceptPeriod(period);
    }
    return estimateHz;
}

void PeriodTracker::acceptPeriod(float period) noexcept
{
    const float hz = static_cast<float>(sampleRate) / period;
    if (estimateHz < 1.0f || std::abs(hz - estimateHz) / estimateHz > 0.005f)
        estimateHz = hz;
    else
        estimateHz = 0.15f * hz + 0.85f * estimateHz;
}
} // namespace Kordo::DSP
