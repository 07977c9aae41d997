#include "engine/PolyphaseResampler.h"

#include "engine/DotProduct.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <stdexcept>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

#if defined(__GNUC__) && defined(__x86_64__)
 #include <immintrin.h>
 #define VARN_RESAMPLER_AVX 1
#endif

namespace Kordo::Engine
{
namespace
{
#if VARN_RESAMPLER_AVX
// Eight-lane forms with fused multiply-adds, compiled for processors that have them and chosen at
// run time; the build itself keeps to the baseline instruction set.
/** The sum of dotEightLanes' four lanes of partial sums, in its order. */
__attribute__((target("avx2,fma"))) inline float sumEightLanes(__m256 sum0, __m256 sum1, __m256 sum2, __m256 sum3) noexcept
{
    const __m256 sum = _mm256_add_ps(_mm256_add_ps(sum0, sum1), _mm256_add_ps(sum2, sum3));
    __m128 half = _mm_add_ps(_mm256_castps256_ps128(sum), _mm256_extractf128_ps(sum, 1));
    half = _mm_add_ps(half, _mm_movehl_ps(half, half));
    half = _mm_add_ss(half, _mm_shuffle_ps(half, half, 1));
    return _mm_cvtss_f32(half);
}

__attribute__((target("avx2,fma"))) float dotEightLanes(const float* a, const float* b, int n) noexcept
{
    // n is a multiple of 32 (the whole prototype: 32 taps per branch times the factor).
    __m256 sum0 = _mm256_setzero_ps(), sum1 = _mm256_setzero_ps(), sum2 = _mm256_setzero_ps(), sum3 = _mm256_setzero_ps();
    for (int i = 0; i < n; i += 32)
    {
        sum0 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i), sum0);
        sum1 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i + 8), _mm256_loadu_ps(b + i + 8), sum1);
        sum2 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i + 16), _mm256_loadu_ps(b + i + 16), sum2);
        sum3 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i + 24), _mm256_loadu_ps(b + i + 24), sum3);
    }
    return sumEightLanes(sum0, sum1, sum2, sum3);
}

/** dotEightLanes over 32 x F samples whose newest, the first of the group just copied into the
    line, is read from the caller's group instead: the same products and sums in the same order.
    The line's copy was stored just before, and an eight-lane load across it would wait for that
    store to reach the cache; the last vector is built in registers from single reads instead. */
template <int F>
__attribute__((target("avx2,fma"))) float dotEightLanesWithGroup(const float* a, const float* b, const float* group) noexcept
{
    static_assert(F == 2 || F == 4 || F == 8);
    constexpr int n = PolyphaseResampler::tapsPerBranch * F;
    const __m128 high = _mm_setr_ps(a[n - 4], a[n - 3], a[n - 2], group[0]);
    const __m256 newest = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(a + n - 8)), high, 1);

    __m256 sum0 = _mm256_setzero_ps(), sum1 = _mm256_setzero_ps(), sum2 = _mm256_setzero_ps(), sum3 = _mm256_setzero_ps();
    for (int i = 0; i < n; i += 32)
    {
        sum0 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i), sum0);
        sum1 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i + 8), _mm256_loadu_ps(b + i + 8), sum1);
        sum2 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i + 16), _mm256_loadu_ps(b + i + 16), sum2);
        const __m256 last = i + 32 == n ? newest : _mm256_loadu_ps(a + i + 24);
        sum3 = _mm256_fmadd_ps(last, _mm256_loadu_ps(b + i + 24), sum3);
    }
    return sumEightLanes(sum0, sum1, sum2, sum3);
}

/** All eight branches of one up-sampled input at once (factor 8). */
__attribute__((target("avx2,fma"))) void eightBranches(const float* newest, const float* taps, int numPositions, float* output) noexcept
{
    __m256 even = _mm256_setzero_ps(), odd = _mm256_setzero_ps();
    for (int j = 0; j < numPositions; j += 2)
    {
        even = _mm256_fmadd_ps(_mm256_set1_ps(newest[j]), _mm256_loadu_ps(taps + 8 * j), even);
        odd = _mm256_fmadd_ps(_mm256_set1_ps(newest[j + 1]), _mm256_loadu_ps(taps + 8 * j + 8), odd);
    }
    _mm256_storeu_ps(output, _mm256_add_ps(even, odd));
}

/** The four branches of one up-sampled input (factor 4) as four dot products of the 32 newest
    samples with each branch's own taps: the samples load once for all four, each branch sums in
    two short chains of fused multiply-adds, and one horizontal tree finishes all four at once;
    stepping position by position instead would be sixteen dependent additions. */
__attribute__((target("avx2,fma"))) void fourBranchesOfLoaded(__m256 x0, __m256 x1, __m256 x2, __m256 x3, const float* byBranch, float* output) noexcept
{
    __m256 sums[4];
    for (int p = 0; p < 4; ++p)
    {
        const float* taps = byBranch + PolyphaseResampler::tapsPerBranch * p;
        __m256 even = _mm256_mul_ps(x0, _mm256_loadu_ps(taps));
        __m256 odd = _mm256_mul_ps(x1, _mm256_loadu_ps(taps + 8));
        even = _mm256_fmadd_ps(x2, _mm256_loadu_ps(taps + 16), even);
        odd = _mm256_fmadd_ps(x3, _mm256_loadu_ps(taps + 24), odd);
        sums[p] = _mm256_add_ps(even, odd);
    }
    // Lane pairs of branches 0 and 1, and of 2 and 3, then all four side by side in each half.
    const __m256 pairs = _mm256_hadd_ps(_mm256_hadd_ps(sums[0], sums[1]), _mm256_hadd_ps(sums[2], sums[3]));
    _mm_storeu_ps(output, _mm_add_ps(_mm256_castps256_ps128(pairs), _mm256_extractf128_ps(pairs, 1)));
}

__attribute__((target("avx2,fma"))) void fourBranches(const float* newest, const float* byBranch, float* output) noexcept
{
    fourBranchesOfLoaded(_mm256_loadu_ps(newest), _mm256_loadu_ps(newest + 8), _mm256_loadu_ps(newest + 16),
                         _mm256_loadu_ps(newest + 24), byBranch, output);
}

/** eightBranches for four consecutive inputs, each summed exactly as there: one input alone is
    two chains of dependent multiply-adds that keep the processor waiting, four side by side are
    eight chains, and each position's taps load once for all four. */
__attribute__((target("avx2,fma"))) void eightBranchesOfFour(const float* newest, const float* taps, float* output) noexcept
{
    __m256 even[4], odd[4];
    for (int q = 0; q < 4; ++q)
        even[q] = odd[q] = _mm256_setzero_ps();
    for (int j = 0; j < 32; j += 2)
    {
        const __m256 evenTaps = _mm256_loadu_ps(taps + 8 * j);
        const __m256 oddTaps = _mm256_loadu_ps(taps + 8 * j + 8);
        for (int q = 0; q < 4; ++q)
        {
            even[q] = _mm256_fmadd_ps(_mm256_broadcast_ss(newest + q + j), evenTaps, even[q]);
            odd[q] = _mm256_fmadd_ps(_mm256_broadcast_ss(newest + q + j + 1), oddTaps, odd[q]);
        }
    }
    for (int q = 0; q < 4; ++q)
        _mm256_storeu_ps(output + 8 * q, _mm256_add_ps(even[q], odd[q]));
}

/** dotEightLanes of the same taps with two stretches of samples, step apart, each summed exactly
    as there: the taps load once for both outputs, and the down-sampler's two neighbouring outputs
    read each other's samples (at factor 8 the second's stretch is the first's, one vector on). */
template <int Step>
__attribute__((target("avx2,fma"))) void dotEightLanesTwice(const float* a, const float* b, int n, float* output) noexcept
{
    __m256 first[4], second[4];
    for (int k = 0; k < 4; ++k)
        first[k] = second[k] = _mm256_setzero_ps();
    for (int i = 0; i < n; i += 32)
        for (int k = 0; k < 4; ++k)
        {
            const __m256 taps = _mm256_loadu_ps(b + i + 8 * k);
            first[k] = _mm256_fmadd_ps(_mm256_loadu_ps(a + i + 8 * k), taps, first[k]);
            second[k] = _mm256_fmadd_ps(_mm256_loadu_ps(a + Step + i + 8 * k), taps, second[k]);
        }
    output[0] = sumEightLanes(first[0], first[1], first[2], first[3]);
    output[1] = sumEightLanes(second[0], second[1], second[2], second[3]);
}

/** Eight consecutive inputs at once for factor 2 or 4: each branch's outputs for the eight
    inputs build up side by side in the lanes of its own sums, with one load of the samples per
    tap position shared by every branch, and are interleaved into output order at the end. */
template <int F>
__attribute__((target("avx2,fma"))) void eightInputs(const float* oldest, const float* taps, float* output) noexcept
{
    static_assert(F == 2 || F == 4);
    constexpr int split = 8 / F; // sums per branch, so that eight additions are on their way at once
    __m256 sums[F][split];
    for (int p = 0; p < F; ++p)
        for (int q = 0; q < split; ++q)
            sums[p][q] = _mm256_setzero_ps();

    for (int j = 0; j < 32; j += split)
        for (int q = 0; q < split; ++q)
        {
            const __m256 x = _mm256_loadu_ps(oldest + j + q);
            for (int p = 0; p < F; ++p)
                sums[p][q] = _mm256_fmadd_ps(_mm256_broadcast_ss(taps + (j + q) * F + p), x, sums[p][q]);
        }

    __m256 branch[F];
    for (int p = 0; p < F; ++p)
    {
        branch[p] = sums[p][0];
        for (int q = 1; q < split; ++q)
            branch[p] = _mm256_add_ps(branch[p], sums[p][q]);
    }

    if constexpr (F == 4)
    {
        for (int half = 0; half < 2; ++half)
        {
            __m128 r0 = half == 0 ? _mm256_castps256_ps128(branch[0]) : _mm256_extractf128_ps(branch[0], 1);
            __m128 r1 = half == 0 ? _mm256_castps256_ps128(branch[1]) : _mm256_extractf128_ps(branch[1], 1);
            __m128 r2 = half == 0 ? _mm256_castps256_ps128(branch[2]) : _mm256_extractf128_ps(branch[2], 1);
            __m128 r3 = half == 0 ? _mm256_castps256_ps128(branch[3]) : _mm256_extractf128_ps(branch[3], 1);
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            float* out = output + 16 * half;
            _mm_storeu_ps(out, r0);
            _mm_storeu_ps(out + 4, r1);
            _mm_storeu_ps(out + 8, r2);
            _mm_storeu_ps(out + 12, r3);
        }
    }
    else
    {
        const __m256 low = _mm256_unpacklo_ps(branch[0], branch[1]);  // inputs 0, 1 | 4, 5
        const __m256 high = _mm256_unpackhi_ps(branch[0], branch[1]); // inputs 2, 3 | 6, 7
        _mm256_storeu_ps(output, _mm256_permute2f128_ps(low, high, 0x20));
        _mm256_storeu_ps(output + 8, _mm256_permute2f128_ps(low, high, 0x31));
    }
}

bool resamplerCanUseEightLanes() noexcept
{
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

// Sixteen-lane forms of the down-sampler's sums, for processors with 512-bit vectors. Each vector
// holds two of the eight-lane forms' partial sums side by side (lanes 0-7 one, lanes 8-15 the
// next), so every partial sum takes the same fused multiply-adds in the same order, and the
// partial sums are added in the eight-lane order at the end: the same outputs, bit for bit, in
// half the instructions. A single output gains nothing from them (its sums are as long a chain
// either way, and the wider tree at the end is slower), so they serve whole blocks only.
#define VARN_SIXTEEN_LANES __attribute__((target("avx512f,avx512vl,avx2,fma")))

// Halves split as plain vectors: the library's casts and extracts read an undefined vector, which
// this compiler warns of.
typedef float SixteenFloats __attribute__((vector_size(64)));
typedef float EightFloats __attribute__((vector_size(32)));

VARN_SIXTEEN_LANES inline __m256 lowerEight(__m512 v) noexcept
{
    const auto lanes = static_cast<SixteenFloats>(v);
    return static_cast<__m256>(__builtin_shufflevector(lanes, lanes, 0, 1, 2, 3, 4, 5, 6, 7));
}

VARN_SIXTEEN_LANES inline __m256 upperEight(__m512 v) noexcept
{
    const auto lanes = static_cast<SixteenFloats>(v);
    return static_cast<__m256>(__builtin_shufflevector(lanes, lanes, 8, 9, 10, 11, 12, 13, 14, 15));
}

/** sumEightLanes of the partial sums 0 and 1 (in sum01) and 2 and 3 (in sum23). */
VARN_SIXTEEN_LANES inline float sumSixteenLanes(__m512 sum01, __m512 sum23) noexcept
{
    const __m256 low = _mm256_add_ps(lowerEight(sum01), upperEight(sum01));
    const __m256 high = _mm256_add_ps(lowerEight(sum23), upperEight(sum23));
    const __m256 sum = _mm256_add_ps(low, high);
    __m128 half = _mm_add_ps(_mm256_castps256_ps128(sum), _mm256_extractf128_ps(sum, 1));
    half = _mm_add_ps(half, _mm_movehl_ps(half, half));
    half = _mm_add_ss(half, _mm_shuffle_ps(half, half, 1));
    return _mm_cvtss_f32(half);
}

/** dotSixteenLanes of the same taps with four stretches of samples, step apart, each summed
    exactly as there: the taps load once for four outputs, and neighbouring outputs' stretches
    overlap, so at factor 8 six loads of samples serve eight multiply-adds. */
template <int Step>
VARN_SIXTEEN_LANES void dotSixteenLanesFourTimes(const float* a, const float* b, int n, float* output) noexcept
{
    // Named sums rather than an array, which would go through the stack before and after.
    __m512 first01 = _mm512_setzero_ps(), first23 = first01, second01 = first01, second23 = first01;
    __m512 third01 = first01, third23 = first01, fourth01 = first01, fourth23 = first01;
    for (int i = 0; i < n; i += 32)
    {
        const __m512 taps01 = _mm512_loadu_ps(b + i), taps23 = _mm512_loadu_ps(b + i + 16);
        const float* x = a + i;
        first01 = _mm512_fmadd_ps(_mm512_loadu_ps(x), taps01, first01);
        first23 = _mm512_fmadd_ps(_mm512_loadu_ps(x + 16), taps23, first23);
        second01 = _mm512_fmadd_ps(_mm512_loadu_ps(x + Step), taps01, second01);
        second23 = _mm512_fmadd_ps(_mm512_loadu_ps(x + Step + 16), taps23, second23);
        third01 = _mm512_fmadd_ps(_mm512_loadu_ps(x + 2 * Step), taps01, third01);
        third23 = _mm512_fmadd_ps(_mm512_loadu_ps(x + 2 * Step + 16), taps23, third23);
        fourth01 = _mm512_fmadd_ps(_mm512_loadu_ps(x + 3 * Step), taps01, fourth01);
        fourth23 = _mm512_fmadd_ps(_mm512_loadu_ps(x + 3 * Step + 16), taps23, fourth23);
    }
    output[0] = sumSixteenLanes(first01, first23);
    output[1] = sumSixteenLanes(second01, second23);
    output[2] = sumSixteenLanes(third01, third23);
    output[3] = sumSixteenLanes(fourth01, fourth23);
}

/** eightBranchesOfFour with each input's even and odd sums in one sixteen-lane vector, lanes
    interleaved (branch p's even sum in lane 2p, its odd sum in lane 2p + 1): a pair of neighbouring
    samples, broadcast as one 64-bit value, meets the pair of positions' taps (interleaved alike)
    in one fused multiply-add. Every lane takes the same multiply-adds in the same order as there,
    and each branch's two sums are added as there. */
VARN_SIXTEEN_LANES inline __m512 pairAt(const float* x) noexcept
{
    double pair;
    std::memcpy(&pair, x, sizeof pair);
    return _mm512_castpd_ps(_mm512_set1_pd(pair));
}

/** Each lane pair's sum in both its lanes. */
VARN_SIXTEEN_LANES inline __m512 pairSums(__m512 sums) noexcept
{
    const auto lanes = static_cast<SixteenFloats>(sums);
    return static_cast<__m512>(lanes + __builtin_shufflevector(lanes, lanes, 1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14));
}

VARN_SIXTEEN_LANES void eightBranchesOfFourWide(const float* newest, const float* tapsInPairs, float* output) noexcept
{
    __m512 first = _mm512_setzero_ps(), second = first, third = first, fourth = first;
    for (int j = 0; j < 32; j += 2)
    {
        const __m512 taps = _mm512_loadu_ps(tapsInPairs + 8 * j);
        first = _mm512_fmadd_ps(pairAt(newest + j), taps, first);
        second = _mm512_fmadd_ps(pairAt(newest + j + 1), taps, second);
        third = _mm512_fmadd_ps(pairAt(newest + j + 2), taps, third);
        fourth = _mm512_fmadd_ps(pairAt(newest + j + 3), taps, fourth);
    }
    // The even lanes of two inputs' sums side by side.
    const __m512i evenLanes = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    _mm512_storeu_ps(output, _mm512_permutex2var_ps(pairSums(first), evenLanes, pairSums(second)));
    _mm512_storeu_ps(output + 16, _mm512_permutex2var_ps(pairSums(third), evenLanes, pairSums(fourth)));
}

bool resamplerCanUseSixteenLanes() noexcept
{
    return resamplerCanUseEightLanes() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
}
#endif

constexpr double pi = 3.141592653589793;

/** Zeroth-order modified Bessel function of the first kind: 21 terms of its power series are
    plenty for the window's arguments (0 .. 5). */
double besselI0(double y)
{
    double sum = 0.0;
    double term = 1.0; // (y/2)^k / k!
    for (int k = 0; k <= 20; ++k)
    {
        if (k > 0)
            term *= (y * 0.5) / k;
        sum += term * term;
    }
    return sum;
}
} // namespace

/** The one-sample kernels: the portable ones go through the same dispatch as a longer block; the
    eight-lane ones call its kernels straight away, with the prototype's length known. */
struct OneSampleKernels
{
    static void portableBranches(const PolyphaseResampler& r, const float* newest, float, float* output) noexcept
    {
        r.branchOutputs(newest, output);
    }

    static float portableGroupOutput(const PolyphaseResampler& r, const float* oldest, const float*) noexcept
    {
        return r.filterAt(oldest, r.reversedPrototype.data(), PolyphaseResampler::tapsPerBranch * r.factor);
    }

#if VARN_RESAMPLER_AVX
    /** The newest eight samples from the seven before x, read singly, and x itself: the line's
        copy of x was stored just before (see dotEightLanesWithGroup). */
    __attribute__((target("avx2,fma"))) static void fourBranchesOf(const PolyphaseResampler& r, const float* newest, float x, float* output) noexcept
    {
        const __m256 x3 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(newest + 24)),
                                               _mm_setr_ps(newest[28], newest[29], newest[30], x), 1);
        fourBranchesOfLoaded(_mm256_loadu_ps(newest), _mm256_loadu_ps(newest + 8), _mm256_loadu_ps(newest + 16), x3,
                             r.tapsByBranch.data(), output);
    }

    // It reads the samples one at a time already.
    __attribute__((target("avx2,fma"))) static void eightBranchesOf(const PolyphaseResampler& r, const float* newest, float, float* output) noexcept
    {
        eightBranches(newest, r.tapsByPosition.data(), PolyphaseResampler::tapsPerBranch, output);
    }

    template <int F>
    __attribute__((target("avx2,fma"))) static float groupOutputOf(const PolyphaseResampler& r, const float* oldest, const float* group) noexcept
    {
        return dotEightLanesWithGroup<F>(oldest, r.reversedPrototype.data(), group);
    }
#endif

    static void choose(PolyphaseResampler& r) noexcept
    {
        r.oneInputBranches = portableBranches;
        r.oneGroupOutput = portableGroupOutput;
#if VARN_RESAMPLER_AVX
        if (! r.eightLanes)
            return;
        if (r.factor == 4)
            r.oneInputBranches = fourBranchesOf;
        else if (r.factor == 8)
            r.oneInputBranches = eightBranchesOf;
        if (r.factor == 2)
            r.oneGroupOutput = groupOutputOf<2>;
        else if (r.factor == 4)
            r.oneGroupOutput = groupOutputOf<4>;
        else if (r.factor == 8)
            r.oneGroupOutput = groupOutputOf<8>;
#endif
    }
};

void PolyphaseResampler::setFactor(int newFactor)
{
    if (newFactor != 1 && newFactor != 2 && newFactor != 4 && newFactor != 8)
        throw std::invalid_argument("Factor must be 1, 2, 4, or 8.");

    PolyphaseResampler designed;
    designed.factor = newFactor;
#if VARN_RESAMPLER_AVX
    designed.eightLanes = resamplerCanUseEightLanes();
    designed.sixteenLanes = resamplerCanUseSixteenLanes();
#endif
    if (newFactor > 1)
        designed.designFilter();
    OneSampleKernels::choose(designed);

    *this = std::move(designed);
}

void PolyphaseResampler::designFilter()
{
    const int f = factor;
    const int numTaps = tapsPerBranch * f;
    const double centre = 0.5 * numTaps;
    const double cutoff = 0.45 / f; // cycles per high-rate sample
    const double omega = 2.0 * pi * cutoff;
    const double windowNorm = besselI0(5.0);

    std::vector<double> h(static_cast<size_t>(numTaps));
    for (int i = 0; i < numTaps; ++i)
    {
        const double x = i - centre;
        // The centre tap takes the sinc's limit, so all branches see the same filter.
        const double sinc = std::abs(x) < 1.0e-12 ? 2.0 * cutoff : std::sin(omega * x) / (pi * x);
        const double t = 2.0 * i / (numTaps - 1) - 1.0;
        const double window = besselI0(5.0 * std::sqrt(std::max(1.0 - t * t, 0.0))) / windowNorm;
        h[static_cast<size_t>(i)] = window * sinc;
    }

    // Every branch gets a DC gain of exactly 1/f: the up-sampler (which scales by f) then passes a
    // constant without a ripple at the host rate, and the whole prototype sums to 1, so the
    // down-sampler has unity gain as well.
    for (int p = 0; p < f; ++p)
    {
        double branchSum = 0.0;
        for (int j = 0; j < tapsPerBranch; ++j)
            branchSum += h[static_cast<size_t>(p + j * f)];
        const double scale = 1.0 / (f * branchSum);
        for (int j = 0; j < tapsPerBranch; ++j)
            h[static_cast<size_t>(p + j * f)] *= scale;
    }

    phases.assign(static_cast<size_t>(f), std::vector<float>(tapsPerBranch));
    reversedPhases.assign(static_cast<size_t>(f), std::vector<float>(tapsPerBranch));
    for (int p = 0; p < f; ++p)
        for (int j = 0; j < tapsPerBranch; ++j)
        {
            const auto tap = static_cast<float>(h[static_cast<size_t>(p + j * f)]);
            phases[static_cast<size_t>(p)][static_cast<size_t>(j)] = tap;
            reversedPhases[static_cast<size_t>(p)][static_cast<size_t>(tapsPerBranch - 1 - j)] = tap;
        }

    tapsByPosition.resize(static_cast<size_t>(numTaps));
    for (int p = 0; p < f; ++p)
        for (int j = 0; j < tapsPerBranch; ++j)
            tapsByPosition[static_cast<size_t>(j * f + p)] = static_cast<float>(f) * reversedPhases[static_cast<size_t>(p)][static_cast<size_t>(j)];

    tapsInPairs.resize(static_cast<size_t>(numTaps));
    for (int j = 0; j < tapsPerBranch; ++j)
        for (int p = 0; p < f; ++p)
            tapsInPairs[static_cast<size_t>((j / 2) * 2 * f + 2 * p + j % 2)] = tapsByPosition[static_cast<size_t>(j * f + p)];

    tapsByBranch.resize(static_cast<size_t>(numTaps));
    for (int p = 0; p < f; ++p)
        for (int j = 0; j < tapsPerBranch; ++j)
            tapsByBranch[static_cast<size_t>(p * tapsPerBranch + j)] = static_cast<float>(f) * reversedPhases[static_cast<size_t>(p)][static_cast<size_t>(j)];

    reversedPrototype.resize(static_cast<size_t>(numTaps));
    for (int i = 0; i < numTaps; ++i)
        reversedPrototype[static_cast<size_t>(numTaps - 1 - i)] = static_cast<float>(h[static_cast<size_t>(i)]);

    highRateLine.assign(static_cast<size_t>(numTaps - 1 + linePieces * highRateChunk), 0.0f);
}

void PolyphaseResampler::reset() noexcept
{
    std::fill(line.begin(), line.end(), 0.0f);
    std::fill(highRateLine.begin(), highRateLine.end(), 0.0f);
    lineStart = 0;
    highRateLineStart = 0;
}

namespace
{
/** Where the next piece of m samples goes behind the kept history: the history moves back to
    the front of the line first when the piece would not fit behind it. */
float* resamplerLineFor(std::vector<float>& line, int& start, int kept, int m) noexcept
{
    if (start + kept + m > static_cast<int>(line.size()))
    {
        std::copy(line.data() + start, line.data() + start + kept, line.data());
        start = 0;
    }
    return line.data() + start;
}

/** Copies a piece of input behind the kept history. A few samples (small host blocks) go one by
    one: the library's copy costs more in its call and its dispatch on the length than they do. */
inline void copyPiece(const float* from, int m, float* to) noexcept
{
    if (m > 8)
    {
        std::copy(from, from + m, to);
        return;
    }
    to[0] = from[0];
    for (int i = 1; i < m; ++i)
        to[i] = from[i];
}
} // namespace

void PolyphaseResampler::rewindLine() noexcept
{
    resamplerLineFor(line, lineStart, tapsPerBranch - 1, 1);
}

void PolyphaseResampler::rewindHighRateLine() noexcept
{
    resamplerLineFor(highRateLine, highRateLineStart, tapsPerBranch * factor - 1, factor);
}

void PolyphaseResampler::upsample(const float* input, int n, float* output) noexcept
{
    if (n <= 0)
        return;

    if (factor == 1)
    {
        if (input != output)
            std::copy(input, input + n, output);
        return;
    }

    // A piece of input goes behind the last 31 samples in one straight line and is filtered from
    // there: no ring index to wrap, and no vector load of a sample stored the moment before.
    constexpr int kept = tapsPerBranch - 1;
    if (n == 1)
    {
        // One host sample (1-sample host blocks): straight to its branches, without the pieces'
        // book-keeping, which would cost more than the branches.
        upsampleOne(input[0], output);
        return;
    }
    for (int start = 0; start < n; start += lineChunk)
    {
        const int m = std::min(lineChunk, n - start);
        float* samples = resamplerLineFor(line, lineStart, kept, m);
        copyPiece(input + start, m, samples + kept);
        int i = 0;
#if VARN_RESAMPLER_AVX
        if (eightLanes && (factor == 2 || factor == 4))
        {
            const float* taps = tapsByPosition.data();
            for (; i + 8 <= m; i += 8)
            {
                if (factor == 4)
                    eightInputs<4>(samples + i, taps, output);
                else
                    eightInputs<2>(samples + i, taps, output);
                output += 8 * factor;
            }
        }
        if (sixteenLanes && factor == 8)
        {
            for (; i + 4 <= m; i += 4)
            {
                eightBranchesOfFourWide(samples + i, tapsInPairs.data(), output);
                output += 4 * 8;
            }
        }
        if (eightLanes && factor == 8)
        {
            for (; i + 4 <= m; i += 4)
            {
                eightBranchesOfFour(samples + i, tapsByPosition.data(), output);
                output += 4 * 8;
            }
        }
#endif
        for (; i < m; ++i)
        {
            // The 32 newest samples, oldest first.
            branchOutputs(samples + i, output);
            output += factor;
        }
        lineStart += m;
    }
}

void PolyphaseResampler::branchOutputs(const float* newest, float* output) const noexcept
{
    const float* taps = tapsByPosition.data();
#if VARN_RESAMPLER_AVX
    if (eightLanes && factor == 8)
    {
        eightBranches(newest, taps, tapsPerBranch, output);
        return;
    }
    if (eightLanes && factor == 4)
    {
        fourBranches(newest, tapsByBranch.data(), output);
        return;
    }
#endif
#if defined(__SSE2__)
    if (factor == 4 || factor == 8)
    {
        for (int v = 0; v < factor / 4; ++v)
        {
            // Even and odd positions in separate sums, so the additions overlap.
            __m128 even = _mm_setzero_ps();
            __m128 odd = _mm_setzero_ps();
            const float* column = taps + 4 * v;
            for (int j = 0; j < tapsPerBranch; j += 2)
            {
                even = _mm_add_ps(even, _mm_mul_ps(_mm_set1_ps(newest[j]), _mm_loadu_ps(column + j * factor)));
                odd = _mm_add_ps(odd, _mm_mul_ps(_mm_set1_ps(newest[j + 1]), _mm_loadu_ps(column + (j + 1) * factor)));
            }
            _mm_storeu_ps(output + 4 * v, _mm_add_ps(even, odd));
        }
        return;
    }
#endif
    const auto fScale = static_cast<float>(factor);
    for (int p = 0; p < factor; ++p)
        output[p] = fScale * dot(newest, reversedPhases[static_cast<size_t>(p)].data(), tapsPerBranch);
}

float PolyphaseResampler::filterAt(const float* oldest, const float* taps, int numTaps) const noexcept
{
#if VARN_RESAMPLER_AVX
    if (eightLanes)
        return dotEightLanes(oldest, taps, numTaps);
#endif
    return dot(oldest, taps, numTaps);
}

int PolyphaseResampler::downsample(const float* input, int numInput, float* output) noexcept
{
    if (numInput <= 0)
        return 0;

    if (factor == 1)
    {
        if (input != output)
            std::copy(input, input + numInput, output);
        return numInput;
    }

    // As the up-sampler: each piece of input follows the last numTaps - 1 samples in a line. The
    // pieces are whole groups of factor samples, and only the first sample of each group is
    // kept, so only there is the filter evaluated.
    const int numTaps = tapsPerBranch * factor;
    const int kept = numTaps - 1;
    const float* taps = reversedPrototype.data();
    if (numInput == factor)
    {
        // One host sample's group (1-sample host blocks): its one output straight away.
        output[0] = downsampleOne(input);
        return 1;
    }
    int written = 0;
    for (int start = 0; start < numInput; start += highRateChunk)
    {
        const int m = std::min(highRateChunk, numInput - start);
        float* samples = resamplerLineFor(highRateLine, highRateLineStart, kept, m);
        copyPiece(input + start, m, samples + kept);
        int i = 0;
#if VARN_RESAMPLER_AVX
        if (sixteenLanes)
        {
            for (; i + 4 * factor <= m; i += 4 * factor, written += 4)
            {
                if (factor == 8)
                    dotSixteenLanesFourTimes<8>(samples + i, taps, numTaps, output + written);
                else if (factor == 4)
                    dotSixteenLanesFourTimes<4>(samples + i, taps, numTaps, output + written);
                else
                    dotSixteenLanesFourTimes<2>(samples + i, taps, numTaps, output + written);
            }
        }
        if (eightLanes)
        {
            for (; i + 2 * factor <= m; i += 2 * factor, written += 2)
            {
                if (factor == 8)
                    dotEightLanesTwice<8>(samples + i, taps, numTaps, output + written);
                else if (factor == 4)
                    dotEightLanesTwice<4>(samples + i, taps, numTaps, output + written);
                else
                    dotEightLanesTwice<2>(samples + i, taps, numTaps, output + written);
            }
        }
#endif
        for (; i < m; i += factor)
            output[written++] = filterAt(samples + i, taps, numTaps);
        highRateLineStart += m;
    }
    return written;
}
} // namespace Kordo::Engine
