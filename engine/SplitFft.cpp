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

    if (inIm != nullptr)
        firstTwoStages<true>(inRe, inIm, stride, order, size, re, im, sign);
    else
        firstTwoStages<false>(inRe, inIm, stride, order, size, re, im, sign);

    const float* twiddlesIm = sign > 0.0f ? twiddleIm.data() : conjugateTwiddleIm.data();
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
    // Even samples as the real part, odd ones as the imaginary part of a half-size signal z;
    // its transform Z holds both halves' spectra E and O, untangled bin pair by bin pair.
    const int m = size / 2;
    half.transform(x, x + 1, 2, re, im, 1.0f);
    const float z0r = re[0], z0i = im[0];
    re[0] = z0r + z0i;
    im[0] = 0.0f;
    re[m] = z0r - z0i;
    im[m] = 0.0f;
    int k = 1;
#if defined(__SSE2__)
    // Four bin pairs at once: bins k .. k + 3 upwards with their partners m - k .. m - k - 3
    // downwards (reversed in the register). The last group may meet its partner at bin m / 2,
    // which then takes the partner's value, as in the plain loop.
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
