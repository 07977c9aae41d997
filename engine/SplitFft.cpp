#include "engine/SplitFft.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

#if defined(__GNUC__) && defined(__x86_64__)
 #include <immintrin.h>
 #define VARN_FFT_AVX 1
#endif

namespace Kordo::Engine
{
#if defined(__SSE2__)
namespace
{
inline __m128 reversed(__m128 v) noexcept
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3));
}
} // namespace
#endif

namespace
{
#if VARN_FFT_AVX
/** One stage of butterflies spanning half samples (a multiple of eight), eight at a time, for
    processors that have eight lanes (chosen at run time): each butterfly is computed exactly as in
    the four-lane loop, without fused multiply-adds, so the spectra are the same. */
__attribute__((target("avx"))) void butterflyStageEightLanes(float* re, float* im, const float* wr, const float* wi,
                                                            int half, int size) noexcept
{
    for (int start = 0; start < size; start += 2 * half)
    {
        float* aRe = re + start;
        float* aIm = im + start;
        float* bRe = re + start + half;
        float* bIm = im + start + half;
        for (int j = 0; j < half; j += 8)
        {
            const __m256 cr = _mm256_loadu_ps(wr + j), ci = _mm256_loadu_ps(wi + j);
            const __m256 xr = _mm256_loadu_ps(bRe + j), xi = _mm256_loadu_ps(bIm + j);
            const __m256 tr = _mm256_sub_ps(_mm256_mul_ps(cr, xr), _mm256_mul_ps(ci, xi));
            const __m256 ti = _mm256_add_ps(_mm256_mul_ps(cr, xi), _mm256_mul_ps(ci, xr));
            const __m256 yr = _mm256_loadu_ps(aRe + j), yi = _mm256_loadu_ps(aIm + j);
            _mm256_storeu_ps(bRe + j, _mm256_sub_ps(yr, tr));
            _mm256_storeu_ps(bIm + j, _mm256_sub_ps(yi, ti));
            _mm256_storeu_ps(aRe + j, _mm256_add_ps(yr, tr));
            _mm256_storeu_ps(aIm + j, _mm256_add_ps(yi, ti));
        }
    }
}

bool fftHasEightLanes() noexcept
{
    return __builtin_cpu_supports("avx");
}

bool fftHasLanePermutes() noexcept
{
    return __builtin_cpu_supports("avx2");
}

__attribute__((target("avx2"), always_inline)) inline __m256 reversedEight(__m256 v) noexcept
{
    return _mm256_permutevar8x32_ps(v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
}

/** The real forward transform's untangling of bin pairs k .. k + 7 and m - k .. m - k - 7 while
    both groups lie within bins 1 .. m / 2, as the four-lane loop does it; returns the next k. */
__attribute__((target("avx2"))) int untangleForwardEight(float* re, float* im, const float* c, const float* s, int m,
                                                        int k) noexcept
{
    const __m256 halves = _mm256_set1_ps(0.5f);
    for (; k + 7 <= m / 2; k += 8)
    {
        const int j = m - k - 7;
        const __m256 ar = _mm256_loadu_ps(re + k), ai = _mm256_loadu_ps(im + k);
        const __m256 br = reversedEight(_mm256_loadu_ps(re + j)), bi = reversedEight(_mm256_loadu_ps(im + j));
        const __m256 er = _mm256_mul_ps(halves, _mm256_add_ps(ar, br)), ei = _mm256_mul_ps(halves, _mm256_sub_ps(ai, bi));
        const __m256 orr = _mm256_mul_ps(halves, _mm256_add_ps(ai, bi)), oi = _mm256_mul_ps(halves, _mm256_sub_ps(br, ar));
        const __m256 cr = _mm256_loadu_ps(c + k), sn = _mm256_loadu_ps(s + k);
        const __m256 wor = _mm256_sub_ps(_mm256_mul_ps(cr, orr), _mm256_mul_ps(sn, oi));
        const __m256 woi = _mm256_add_ps(_mm256_mul_ps(cr, oi), _mm256_mul_ps(sn, orr));
        _mm256_storeu_ps(re + k, _mm256_add_ps(er, wor));
        _mm256_storeu_ps(im + k, _mm256_add_ps(ei, woi));
        _mm256_storeu_ps(re + j, reversedEight(_mm256_sub_ps(er, wor)));
        _mm256_storeu_ps(im + j, reversedEight(_mm256_sub_ps(woi, ei)));
    }
    return k;
}

/** The real inverse's bin pairs eight at a time, as the four-lane loop does them. */
__attribute__((target("avx2"))) int untangleInverseEight(float* re, float* im, const float* c, const float* s, int m,
                                                        int k) noexcept
{
    for (; k + 7 <= m / 2; k += 8)
    {
        const int j = m - k - 7;
        const __m256 ar = _mm256_loadu_ps(re + k), ai = _mm256_loadu_ps(im + k);
        const __m256 br = reversedEight(_mm256_loadu_ps(re + j)), bi = reversedEight(_mm256_loadu_ps(im + j));
        const __m256 cr = _mm256_loadu_ps(c + k), sn = _mm256_loadu_ps(s + k);
        const __m256 ekr = _mm256_add_ps(ar, br), eki = _mm256_sub_ps(ai, bi);
        const __m256 dkr = _mm256_sub_ps(ar, br), dki = _mm256_add_ps(ai, bi);
        const __m256 okr = _mm256_add_ps(_mm256_mul_ps(dkr, cr), _mm256_mul_ps(dki, sn));
        const __m256 oki = _mm256_sub_ps(_mm256_mul_ps(dki, cr), _mm256_mul_ps(dkr, sn));
        _mm256_storeu_ps(re + k, _mm256_sub_ps(ekr, oki));
        _mm256_storeu_ps(im + k, _mm256_add_ps(eki, okr));
        _mm256_storeu_ps(re + j, reversedEight(_mm256_add_ps(ekr, oki)));
        _mm256_storeu_ps(im + j, reversedEight(_mm256_sub_ps(okr, eki)));
    }
    return k;
}

/** firstTwoStages for a complex input, eight groups of four at a time where the processor gathers
    (sizes that are multiples of 32): each group's arithmetic is the plain loop's, so the outputs
    are the same, and a gather replaces eight scattered loads. groupedOrder holds, for each run
    of 32 outputs, the input of output start + 4 l + j at start + 8 j + l. */
__attribute__((target("avx2"))) void firstTwoStagesGathered(const float* inRe, const float* inIm, int stride,
                                                           const int* groupedOrder, int size, float* re, float* im,
                                                           float sign) noexcept
{
    const __m256 plusSign = _mm256_set1_ps(sign), minusSign = _mm256_set1_ps(-sign);
    const __m256i strides = _mm256_set1_epi32(stride);
    for (int start = 0; start < size; start += 32)
    {
        __m256 xr[4], xi[4];
        for (int j = 0; j < 4; ++j)
        {
            const __m256i from = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(groupedOrder + start + 8 * j));
            const __m256i at = _mm256_mullo_epi32(from, strides);
            xr[j] = _mm256_i32gather_ps(inRe, at, 4);
            xi[j] = _mm256_i32gather_ps(inIm, at, 4);
        }
        const __m256 s0r = _mm256_add_ps(xr[0], xr[1]), s0i = _mm256_add_ps(xi[0], xi[1]);
        const __m256 d0r = _mm256_sub_ps(xr[0], xr[1]), d0i = _mm256_sub_ps(xi[0], xi[1]);
        const __m256 s1r = _mm256_add_ps(xr[2], xr[3]), s1i = _mm256_add_ps(xi[2], xi[3]);
        const __m256 d1r = _mm256_sub_ps(xr[2], xr[3]), d1i = _mm256_sub_ps(xi[2], xi[3]);
        const __m256 t1r = _mm256_mul_ps(plusSign, d1i), t1i = _mm256_mul_ps(minusSign, d1r);
        const __m256 outputs[2][4] { { _mm256_add_ps(s0r, s1r), _mm256_add_ps(d0r, t1r), _mm256_sub_ps(s0r, s1r),
                                       _mm256_sub_ps(d0r, t1r) },
                                     { _mm256_add_ps(s0i, s1i), _mm256_add_ps(d0i, t1i), _mm256_sub_ps(s0i, s1i),
                                       _mm256_sub_ps(d0i, t1i) } };
        float* const destinations[2] { re + start, im + start };
        for (int part = 0; part < 2; ++part)
        {
            // Output j of group l is lane l of outputs[j]: a four-by-four transpose in each half
            // gives groups l and l + 4 side by side.
            const __m256* r = outputs[part];
            const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpacklo_ps(r[2], r[3]);
            const __m256 t2 = _mm256_unpackhi_ps(r[0], r[1]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
            const __m256 g04 = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
            const __m256 g15 = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
            const __m256 g26 = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
            const __m256 g37 = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
            float* d = destinations[part];
            _mm256_storeu_ps(d, _mm256_permute2f128_ps(g04, g15, 0x20));
            _mm256_storeu_ps(d + 8, _mm256_permute2f128_ps(g26, g37, 0x20));
            _mm256_storeu_ps(d + 16, _mm256_permute2f128_ps(g04, g15, 0x31));
            _mm256_storeu_ps(d + 24, _mm256_permute2f128_ps(g26, g37, 0x31));
        }
    }
}

/** One radix-2 butterfly of the later stages on eight lanes, with the loops' arithmetic (the
    target has no fused multiply-adds, so none is formed): y + w x to y, y - w x to x. */
__attribute__((target("avx2"), always_inline)) inline void butterfly(__m256& yr, __m256& yi, __m256& xr, __m256& xi,
                                                                    __m256 cr, __m256 ci) noexcept
{
    const __m256 tr = _mm256_sub_ps(_mm256_mul_ps(cr, xr), _mm256_mul_ps(ci, xi));
    const __m256 ti = _mm256_add_ps(_mm256_mul_ps(cr, xi), _mm256_mul_ps(ci, xr));
    xr = _mm256_sub_ps(yr, tr);
    xi = _mm256_sub_ps(yi, ti);
    yr = _mm256_add_ps(yr, tr);
    yi = _mm256_add_ps(yi, ti);
}

__attribute__((target("avx2"), always_inline)) inline void transposeEight(__m256 (&r)[8]) noexcept
{
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
    const __m256 s0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0)), s1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0)), s3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0)), s5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0)), s7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
    r[0] = _mm256_permute2f128_ps(s0, s4, 0x20);
    r[1] = _mm256_permute2f128_ps(s1, s5, 0x20);
    r[2] = _mm256_permute2f128_ps(s2, s6, 0x20);
    r[3] = _mm256_permute2f128_ps(s3, s7, 0x20);
    r[4] = _mm256_permute2f128_ps(s0, s4, 0x31);
    r[5] = _mm256_permute2f128_ps(s1, s5, 0x31);
    r[6] = _mm256_permute2f128_ps(s2, s6, 0x31);
    r[7] = _mm256_permute2f128_ps(s3, s7, 0x31);
}

/** The whole 64-point transform in registers (the convolution's partitions), with the stages'
    own arithmetic, so the spectrum is the same bit for bit; it saves the scattered reads of the
    bit-reversed order and the passes over memory between stages. Output 8 a + b comes from input
    8 rev(b) + rev(a) (rev reverses three bits): so vector b, whose lane a holds output 8 a + b,
    is input row rev(b) with its lanes permuted, and the first three stages, which pair outputs
    differing only in b, pair whole vectors with one twiddle each. A transpose then gives rows of
    eight outputs for the last three stages. Input i is at inRe[i * stride] and inIm[i * stride];
    stride 2 with inIm one past inRe (interleaved pairs, the real transform's case) or stride 1.
    With im null, output k goes to re[2 k] and re[2 k + 1] instead (pairs, as the real inverse
    hands its samples out). */
__attribute__((target("avx2"))) void transformSixtyFour(const float* inRe, const float* inIm, int stride, float* re,
                                                       float* im, const float* wr, const float* wi, float sign) noexcept
{
    constexpr int reversed[8] { 0, 4, 2, 6, 1, 5, 3, 7 };
    __m256 vr[8], vi[8];
    if (stride == 1)
    {
        const __m256i lanes = _mm256_setr_epi32(0, 4, 2, 6, 1, 5, 3, 7);
        for (int b = 0; b < 8; ++b)
        {
            vr[b] = _mm256_permutevar8x32_ps(_mm256_loadu_ps(inRe + 8 * reversed[b]), lanes);
            vi[b] = _mm256_permutevar8x32_ps(_mm256_loadu_ps(inIm + 8 * reversed[b]), lanes);
        }
    }
    else
    {
        // A row's pairs span two loads: the even lanes of the row come from the first, the odd
        // ones from the second.
        const __m256i reals = _mm256_setr_epi32(0, 0, 4, 4, 2, 2, 6, 6), imaginaries = _mm256_setr_epi32(1, 1, 5, 5, 3, 3, 7, 7);
        for (int b = 0; b < 8; ++b)
        {
            const float* row = inRe + 16 * reversed[b];
            const __m256 first = _mm256_loadu_ps(row), second = _mm256_loadu_ps(row + 8);
            vr[b] = _mm256_blend_ps(_mm256_permutevar8x32_ps(first, reals), _mm256_permutevar8x32_ps(second, reals), 0xAA);
            vi[b] = _mm256_blend_ps(_mm256_permutevar8x32_ps(first, imaginaries),
                                    _mm256_permutevar8x32_ps(second, imaginaries), 0xAA);
        }
    }

    // The first two stages as firstTwoStages does them.
    const __m256 plusSign = _mm256_set1_ps(sign), minusSign = _mm256_set1_ps(-sign);
    for (int g = 0; g < 8; g += 4)
    {
        const __m256 s0r = _mm256_add_ps(vr[g], vr[g + 1]), s0i = _mm256_add_ps(vi[g], vi[g + 1]);
        const __m256 d0r = _mm256_sub_ps(vr[g], vr[g + 1]), d0i = _mm256_sub_ps(vi[g], vi[g + 1]);
        const __m256 s1r = _mm256_add_ps(vr[g + 2], vr[g + 3]), s1i = _mm256_add_ps(vi[g + 2], vi[g + 3]);
        const __m256 d1r = _mm256_sub_ps(vr[g + 2], vr[g + 3]), d1i = _mm256_sub_ps(vi[g + 2], vi[g + 3]);
        const __m256 t1r = _mm256_mul_ps(plusSign, d1i), t1i = _mm256_mul_ps(minusSign, d1r);
        vr[g] = _mm256_add_ps(s0r, s1r);
        vr[g + 1] = _mm256_add_ps(d0r, t1r);
        vr[g + 2] = _mm256_sub_ps(s0r, s1r);
        vr[g + 3] = _mm256_sub_ps(d0r, t1r);
        vi[g] = _mm256_add_ps(s0i, s1i);
        vi[g + 1] = _mm256_add_ps(d0i, t1i);
        vi[g + 2] = _mm256_sub_ps(s0i, s1i);
        vi[g + 3] = _mm256_sub_ps(d0i, t1i);
    }
    // Butterflies spanning 4: outputs b and b + 4, twiddle b.
    for (int b = 0; b < 4; ++b)
        butterfly(vr[b], vi[b], vr[b + 4], vi[b + 4], _mm256_broadcast_ss(wr + 3 + b), _mm256_broadcast_ss(wi + 3 + b));

    transposeEight(vr);
    transposeEight(vi);
    // Rows from here: vr[a] holds outputs 8 a .. 8 a + 7. Spanning 8: rows 2 g and 2 g + 1.
    {
        const __m256 cr = _mm256_loadu_ps(wr + 7), ci = _mm256_loadu_ps(wi + 7);
        for (int a = 0; a < 8; a += 2)
            butterfly(vr[a], vi[a], vr[a + 1], vi[a + 1], cr, ci);
    }
    // Spanning 16: rows a and a + 2 of each four, the second row of a pair with twiddles 8 .. 15.
    for (int h = 0; h < 2; ++h)
    {
        const __m256 cr = _mm256_loadu_ps(wr + 15 + 8 * h), ci = _mm256_loadu_ps(wi + 15 + 8 * h);
        butterfly(vr[h], vi[h], vr[h + 2], vi[h + 2], cr, ci);
        butterfly(vr[h + 4], vi[h + 4], vr[h + 6], vi[h + 6], cr, ci);
    }
    // Spanning 32: rows a and a + 4.
    for (int a = 0; a < 4; ++a)
        butterfly(vr[a], vi[a], vr[a + 4], vi[a + 4], _mm256_loadu_ps(wr + 31 + 8 * a), _mm256_loadu_ps(wi + 31 + 8 * a));

    if (im == nullptr)
    {
        for (int a = 0; a < 8; ++a)
        {
            const __m256 low = _mm256_unpacklo_ps(vr[a], vi[a]), high = _mm256_unpackhi_ps(vr[a], vi[a]);
            _mm256_storeu_ps(re + 16 * a, _mm256_permute2f128_ps(low, high, 0x20));
            _mm256_storeu_ps(re + 16 * a + 8, _mm256_permute2f128_ps(low, high, 0x31));
        }
        return;
    }
    for (int a = 0; a < 8; ++a)
    {
        _mm256_storeu_ps(re + 8 * a, vr[a]);
        _mm256_storeu_ps(im + 8 * a, vi[a]);
    }
}
#endif

/** The input in bit-reversed order and the first two stages at once, as radix-4 butterflies:
    their twiddles are 1 and -i (+i for the inverse), so they need no multiplication, the loops of
    two- and four-wide butterflies that vectorise badly are gone, and each group of four is read
    from the input straight into its butterfly rather than reordered in a pass of its own. */
template <bool complexInput>
inline void firstTwoStages(const float* inRe, const float* inIm, int stride, const int* order, int size, float* re,
                           float* im, float sign) noexcept
{
    int start = 0;
#if defined(__SSE2__)
    // Four groups side by side, one per lane, each with exactly the arithmetic of the plain loop
    // below; a transpose then puts every group's four outputs back in place.
    const __m128 plusSign = _mm_set1_ps(sign), minusSign = _mm_set1_ps(-sign);
    for (; start + 16 <= size; start += 16)
    {
        const int* from = order + start;
        const auto gather = [from, stride](const float* in, int j) noexcept
        {
            return _mm_set_ps(in[from[12 + j] * stride], in[from[8 + j] * stride], in[from[4 + j] * stride],
                              in[from[j] * stride]);
        };
        const __m128 x0r = gather(inRe, 0), x1r = gather(inRe, 1), x2r = gather(inRe, 2), x3r = gather(inRe, 3);
        const __m128 x0i = complexInput ? gather(inIm, 0) : _mm_setzero_ps();
        const __m128 x1i = complexInput ? gather(inIm, 1) : _mm_setzero_ps();
        const __m128 x2i = complexInput ? gather(inIm, 2) : _mm_setzero_ps();
        const __m128 x3i = complexInput ? gather(inIm, 3) : _mm_setzero_ps();
        const __m128 s0r = _mm_add_ps(x0r, x1r), s0i = _mm_add_ps(x0i, x1i);
        const __m128 d0r = _mm_sub_ps(x0r, x1r), d0i = _mm_sub_ps(x0i, x1i);
        const __m128 s1r = _mm_add_ps(x2r, x3r), s1i = _mm_add_ps(x2i, x3i);
        const __m128 d1r = _mm_sub_ps(x2r, x3r), d1i = _mm_sub_ps(x2i, x3i);
        const __m128 t1r = _mm_mul_ps(plusSign, d1i), t1i = _mm_mul_ps(minusSign, d1r);
        __m128 r0 = _mm_add_ps(s0r, s1r), r1 = _mm_add_ps(d0r, t1r), r2 = _mm_sub_ps(s0r, s1r), r3 = _mm_sub_ps(d0r, t1r);
        __m128 m0 = _mm_add_ps(s0i, s1i), m1 = _mm_add_ps(d0i, t1i), m2 = _mm_sub_ps(s0i, s1i), m3 = _mm_sub_ps(d0i, t1i);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        _MM_TRANSPOSE4_PS(m0, m1, m2, m3);
        _mm_storeu_ps(re + start, r0);
        _mm_storeu_ps(re + start + 4, r1);
        _mm_storeu_ps(re + start + 8, r2);
        _mm_storeu_ps(re + start + 12, r3);
        _mm_storeu_ps(im + start, m0);
        _mm_storeu_ps(im + start + 4, m1);
        _mm_storeu_ps(im + start + 8, m2);
        _mm_storeu_ps(im + start + 12, m3);
    }
#endif
    for (; start < size; start += 4)
    {
        const int* from = order + start;
        const float x0r = inRe[from[0] * stride], x1r = inRe[from[1] * stride];
        const float x2r = inRe[from[2] * stride], x3r = inRe[from[3] * stride];
        const float x0i = complexInput ? inIm[from[0] * stride] : 0.0f, x1i = complexInput ? inIm[from[1] * stride] : 0.0f;
        const float x2i = complexInput ? inIm[from[2] * stride] : 0.0f, x3i = complexInput ? inIm[from[3] * stride] : 0.0f;
        const float s0r = x0r + x1r, s0i = x0i + x1i;
        const float d0r = x0r - x1r, d0i = x0i - x1i;
        const float s1r = x2r + x3r, s1i = x2i + x3i;
        const float d1r = x2r - x3r, d1i = x2i - x3i;
        // d1 times -i (forward) or +i (inverse).
        const float t1r = sign * d1i, t1i = -sign * d1r;
        float* r = re + start;
        float* m = im + start;
        r[0] = s0r + s1r;
        m[0] = s0i + s1i;
        r[2] = s0r - s1r;
        m[2] = s0i - s1i;
        r[1] = d0r + t1r;
        m[1] = d0i + t1i;
        r[3] = d0r - t1r;
        m[3] = d0i - t1i;
    }
}
} // namespace

SplitFft::SplitFft(int order) : size(1 << order)
{
#if VARN_FFT_AVX
    eightLanes = fftHasEightLanes();
    lanePermutes = fftHasLanePermutes();
#endif
    if (order < 1 || order > 20)
        throw std::invalid_argument("FFT order must be 1 to 20.");

    bitReversed.resize(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i)
    {
        int reversed = 0;
        for (int bit = 0; bit < order; ++bit)
            reversed |= ((i >> bit) & 1) << (order - 1 - bit);
        bitReversed[static_cast<size_t>(i)] = reversed;
    }

    if (lanePermutes && size % 32 == 0)
    {
        groupedOrder.resize(static_cast<size_t>(size));
        for (int start = 0; start < size; start += 32)
            for (int j = 0; j < 4; ++j)
                for (int l = 0; l < 8; ++l)
                    groupedOrder[static_cast<size_t>(start + 8 * j + l)] = bitReversed[static_cast<size_t>(start + 4 * l + j)];
    }

    twiddleRe.resize(static_cast<size_t>(size - 1));
    twiddleIm.resize(static_cast<size_t>(size - 1));
    const double pi = 3.141592653589793238;
    for (int half = 1; half < size; half <<= 1)
        for (int j = 0; j < half; ++j)
        {
            const double angle = -pi * j / half;
            twiddleRe[static_cast<size_t>(half - 1 + j)] = static_cast<float>(std::cos(angle));
            twiddleIm[static_cast<size_t>(half - 1 + j)] = static_cast<float>(std::sin(angle));
        }
    conjugateTwiddleIm.resize(twiddleIm.size());
    std::transform(twiddleIm.begin(), twiddleIm.end(), conjugateTwiddleIm.begin(), [](float v) { return -v; });
}

void SplitFft::forward(const float* inRe, const float* inIm, float* outRe, float* outIm) const noexcept
{
    transform(inRe, inIm, 1, outRe, outIm, 1.0f);
}

void SplitFft::inverse(const float* inRe, const float* inIm, float* outRe, float* outIm) const noexcept
{
    transform(inRe, inIm, 1, outRe, outIm, -1.0f);
}

bool SplitFft::transformToPairs(const float* inRe, const float* inIm, float* pairs, float sign) const noexcept
{
#if VARN_FFT_AVX
    if (size == 64 && lanePermutes)
    {
        transformSixtyFour(inRe, inIm, 1, pairs, nullptr, twiddleRe.data(),
                           sign > 0.0f ? twiddleIm.data() : conjugateTwiddleIm.data(), sign);
        return true;
    }
#endif
    static_cast<void>(inRe);
    static_cast<void>(inIm);
    static_cast<void>(pairs);
    static_cast<void>(sign);
    return false;
}

void SplitFft::transform(const float* inRe, const float* inIm, int stride, float* re, float* im, float sign) const noexcept
{
    const int* order = bitReversed.data();
    if (size == 2)
    {
        const float ar = inRe[0], br = inRe[stride];
        const float ai = inIm != nullptr ? inIm[0] : 0.0f, bi = inIm != nullptr ? inIm[stride] : 0.0f;
        re[0] = ar + br;
        im[0] = ai + bi;
        re[1] = ar - br;
        im[1] = ai - bi;
        return;
    }

    const float* twiddlesIm = sign > 0.0f ? twiddleIm.data() : conjugateTwiddleIm.data();
#if VARN_FFT_AVX
    if (size == 64 && lanePermutes && inIm != nullptr && (stride == 1 || (stride == 2 && inIm == inRe + 1)))
    {
        transformSixtyFour(inRe, inIm, stride, re, im, twiddleRe.data(), twiddlesIm, sign);
        return;
    }
#endif

    if (inIm != nullptr)
    {
#if VARN_FFT_AVX
        if (! groupedOrder.empty())
            firstTwoStagesGathered(inRe, inIm, stride, groupedOrder.data(), size, re, im, sign);
        else
#endif
            firstTwoStages<true>(inRe, inIm, stride, order, size, re, im, sign);
    }
    else
        firstTwoStages<false>(inRe, inIm, stride, order, size, re, im, sign);

    for (int half = 4; half < size; half <<= 1)
    {
        const float* wr = twiddleRe.data() + (half - 1);
        const float* wi = twiddlesIm + (half - 1);
#if VARN_FFT_AVX
        if (eightLanes && half >= 8)
        {
            butterflyStageEightLanes(re, im, wr, wi, half, size);
            continue;
        }
#endif
        for (int start = 0; start < size; start += 2 * half)
        {
            float* aRe = re + start;
            float* aIm = im + start;
            float* bRe = re + start + half;
            float* bIm = im + start + half;
            // half is a multiple of four: whole SIMD vectors, no remainder.
#if defined(__SSE2__)
            for (int j = 0; j < half; j += 4)
            {
                const __m128 cr = _mm_loadu_ps(wr + j), ci = _mm_loadu_ps(wi + j);
                const __m128 xr = _mm_loadu_ps(bRe + j), xi = _mm_loadu_ps(bIm + j);
                const __m128 tr = _mm_sub_ps(_mm_mul_ps(cr, xr), _mm_mul_ps(ci, xi));
                const __m128 ti = _mm_add_ps(_mm_mul_ps(cr, xi), _mm_mul_ps(ci, xr));
                const __m128 yr = _mm_loadu_ps(aRe + j), yi = _mm_loadu_ps(aIm + j);
                _mm_storeu_ps(bRe + j, _mm_sub_ps(yr, tr));
                _mm_storeu_ps(bIm + j, _mm_sub_ps(yi, ti));
                _mm_storeu_ps(aRe + j, _mm_add_ps(yr, tr));
                _mm_storeu_ps(aIm + j, _mm_add_ps(yi, ti));
            }
#else
            for (int j = 0; j < half; ++j)
            {
                const float tr = wr[j] * bRe[j] - wi[j] * bIm[j];
                const float ti = wr[j] * bIm[j] + wi[j] * bRe[j];
                bRe[j] = aRe[j] - tr;
                bIm[j] = aIm[j] - ti;
                aRe[j] += tr;
                aIm[j] += ti;
            }
#endif
        }
    }
}

RealFft::RealFft(int order) : size(1 << order), half(order - 1)
{
    const int m = size / 2;
    rotationRe.resize(static_cast<size_t>(m + 1));
    rotationIm.resize(static_cast<size_t>(m + 1));
    const double pi = 3.141592653589793238;
    for (int k = 0; k <= m; ++k)
    {
        rotationRe[static_cast<size_t>(k)] = static_cast<float>(std::cos(-2.0 * pi * k / size));
        rotationIm[static_cast<size_t>(k)] = static_cast<float>(std::sin(-2.0 * pi * k / size));
    }
}

void RealFft::forward(const float* x, float* re, float* im) const noexcept
{
    forward(x, re, im, false);
}

void RealFft::forwardPacked(const float* x, float* spectrum) const noexcept
{
    forward(x, spectrum, spectrum + size / 2, true);
}

void RealFft::inversePacked(float* spectrum, float* x) const noexcept
{
    // inverse reads the Nyquist bin's real part as re[N/2], which here is im[0]; it reads it and
    // the DC bin before writing either, and never reads im[N/2].
    inverse(spectrum, spectrum + size / 2, x);
}

void RealFft::forward(const float* x, float* re, float* im, bool packed) const noexcept
{
    // Even samples as the real part, odd ones as the imaginary part of a half-size signal z;
    // its transform Z holds both halves' spectra E and O, untangled bin pair by bin pair.
    const int m = size / 2;
    half.transform(x, x + 1, 2, re, im, 1.0f);
    const float z0r = re[0], z0i = im[0];
    re[0] = z0r + z0i;
    if (packed)
    {
        im[0] = z0r - z0i;
    }
    else
    {
        im[0] = 0.0f;
        re[m] = z0r - z0i;
        im[m] = 0.0f;
    }
    // The bin pairs below never reach bin 0 or bin m.
    int k = 1;
#if defined(__SSE2__)
    // Four bin pairs at once: bins k .. k + 3 upwards with their partners m - k .. m - k - 3
    // downwards (reversed in the register). The last group may meet its partner at bin m / 2,
    // which then takes the partner's value, as in the plain loop.
#if VARN_FFT_AVX
    if (half.hasLanePermutes())
        k = untangleForwardEight(re, im, rotationRe.data(), rotationIm.data(), m, k);
#endif
    const __m128 halves = _mm_set1_ps(0.5f);
    for (; k + 3 <= m / 2; k += 4)
    {
        const int j = m - k - 3;
        const __m128 ar = _mm_loadu_ps(re + k), ai = _mm_loadu_ps(im + k);
        const __m128 br = reversed(_mm_loadu_ps(re + j)), bi = reversed(_mm_loadu_ps(im + j));
        const __m128 er = _mm_mul_ps(halves, _mm_add_ps(ar, br)), ei = _mm_mul_ps(halves, _mm_sub_ps(ai, bi));
        const __m128 orr = _mm_mul_ps(halves, _mm_add_ps(ai, bi)), oi = _mm_mul_ps(halves, _mm_sub_ps(br, ar));
        const __m128 c = _mm_loadu_ps(rotationRe.data() + k), sn = _mm_loadu_ps(rotationIm.data() + k);
        const __m128 wor = _mm_sub_ps(_mm_mul_ps(c, orr), _mm_mul_ps(sn, oi));
        const __m128 woi = _mm_add_ps(_mm_mul_ps(c, oi), _mm_mul_ps(sn, orr));
        _mm_storeu_ps(re + k, _mm_add_ps(er, wor));
        _mm_storeu_ps(im + k, _mm_add_ps(ei, woi));
        _mm_storeu_ps(re + j, reversed(_mm_sub_ps(er, wor)));
        _mm_storeu_ps(im + j, reversed(_mm_sub_ps(woi, ei)));
    }
#endif
    for (; k <= m / 2; ++k)
    {
        const int j = m - k;
        const float ar = re[k], ai = im[k], br = re[j], bi = im[j];
        const float er = 0.5f * (ar + br), ei = 0.5f * (ai - bi); // E[k]
        const float orr = 0.5f * (ai + bi), oi = -0.5f * (ar - br); // O[k]
        const float c = rotationRe[static_cast<size_t>(k)], s = rotationIm[static_cast<size_t>(k)];
        // X[k] = E[k] + W^k O[k]; X[m - k] = conj(E[k]) + W^(m - k) conj(O[k]), W^(m - k) = -conj(W^k),
        // which comes to conj(E[k]) - conj(W^k O[k]).
        const float wor = c * orr - s * oi, woi = c * oi + s * orr;
        re[k] = er + wor;
        im[k] = ei + woi;
        re[j] = er - wor;
        im[j] = woi - ei;
    }
}

void RealFft::inverse(float* re, float* im, float* x) const noexcept
{
    // Back to Z = 2 (E + i O) with E = X[k] + conj(X[m - k]) and O = (X[k] - conj(X[m - k])) conj(W^k)
    // (each twice its value), so the unscaled half-size inverse gives N times the signal.
    const int m = size / 2;
    {
        const float x0 = re[0], xm = re[m];
        re[0] = x0 + xm;
        im[0] = x0 - xm;
    }
    int k = 1;
#if defined(__SSE2__)
#if VARN_FFT_AVX
    if (half.hasLanePermutes())
        k = untangleInverseEight(re, im, rotationRe.data(), rotationIm.data(), m, k);
#endif
    // Four bin pairs at once, as in forward.
    for (; k + 3 <= m / 2; k += 4)
    {
        const int j = m - k - 3;
        const __m128 ar = _mm_loadu_ps(re + k), ai = _mm_loadu_ps(im + k);
        const __m128 br = reversed(_mm_loadu_ps(re + j)), bi = reversed(_mm_loadu_ps(im + j));
        const __m128 c = _mm_loadu_ps(rotationRe.data() + k), sn = _mm_loadu_ps(rotationIm.data() + k);
        const __m128 ekr = _mm_add_ps(ar, br), eki = _mm_sub_ps(ai, bi);
        const __m128 dkr = _mm_sub_ps(ar, br), dki = _mm_add_ps(ai, bi);
        const __m128 okr = _mm_add_ps(_mm_mul_ps(dkr, c), _mm_mul_ps(dki, sn));
        const __m128 oki = _mm_sub_ps(_mm_mul_ps(dki, c), _mm_mul_ps(dkr, sn));
        _mm_storeu_ps(re + k, _mm_sub_ps(ekr, oki));
        _mm_storeu_ps(im + k, _mm_add_ps(eki, okr));
        _mm_storeu_ps(re + j, reversed(_mm_add_ps(ekr, oki)));
        _mm_storeu_ps(im + j, reversed(_mm_sub_ps(okr, eki)));
    }
#endif
    for (; k <= m / 2; ++k)
    {
        const int j = m - k;
        const float ar = re[k], ai = im[k], br = re[j], bi = im[j];
        const float c = rotationRe[static_cast<size_t>(k)], s = rotationIm[static_cast<size_t>(k)];
        // Bin k.
        const float ekr = ar + br, eki = ai - bi;
        const float dkr = ar - br, dki = ai + bi;
        const float okr = dkr * c + dki * s, oki = dki * c - dkr * s; // D conj(W^k)
        // Bin j: E[j] = conj(E[k]); D[j] = X[j] - conj(X[k]) = -conj(D[k]); conj(W^j) = -W^k, so
        // its O is conj(D) W^k = conj(O[k]).
        re[k] = ekr - oki;
        im[k] = eki + okr;
        re[j] = ekr + oki;
        im[j] = okr - eki;
    }
    if (half.transformToPairs(re, im, x, -1.0f))
        return;
    float* outRe = x;
    float* outIm = x + m;
    half.transform(re, im, 1, outRe, outIm, -1.0f);
    std::copy(outRe, outRe + m, re);
    std::copy(outIm, outIm + m, im);
    for (int n = 0; n < m; ++n)
    {
        x[2 * n] = re[n];
        x[2 * n + 1] = im[n];
    }
}
} // namespace Kordo::Engine
