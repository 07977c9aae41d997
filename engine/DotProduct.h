#pragma once

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace Kordo::Engine
{
/** Dot product of two runs. Partial sums let the multiply-adds overlap: four or two four-lane
    SIMD sums where the processor has them (runs whose length is a multiple of 16 or of 8), else
    four plain ones. */
inline float dot(const float* a, const float* b, int n) noexcept
{
#if defined(__SSE2__)
    if (n % 16 == 0)
    {
        // Long runs (the down-sampler's whole prototype): four sums hide the addition latency.
        __m128 sum0 = _mm_setzero_ps();
        __m128 sum1 = _mm_setzero_ps();
        __m128 sum2 = _mm_setzero_ps();
        __m128 sum3 = _mm_setzero_ps();
        for (int i = 0; i < n; i += 16)
        {
            sum0 = _mm_add_ps(sum0, _mm_mul_ps(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i)));
            sum1 = _mm_add_ps(sum1, _mm_mul_ps(_mm_loadu_ps(a + i + 4), _mm_loadu_ps(b + i + 4)));
            sum2 = _mm_add_ps(sum2, _mm_mul_ps(_mm_loadu_ps(a + i + 8), _mm_loadu_ps(b + i + 8)));
            sum3 = _mm_add_ps(sum3, _mm_mul_ps(_mm_loadu_ps(a + i + 12), _mm_loadu_ps(b + i + 12)));
        }
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, _mm_add_ps(_mm_add_ps(sum0, sum1), _mm_add_ps(sum2, sum3)));
        return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    }
    if (n % 8 == 0)
    {
        __m128 sum0 = _mm_setzero_ps();
        __m128 sum1 = _mm_setzero_ps();
        for (int i = 0; i < n; i += 8)
        {
            sum0 = _mm_add_ps(sum0, _mm_mul_ps(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i)));
            sum1 = _mm_add_ps(sum1, _mm_mul_ps(_mm_loadu_ps(a + i + 4), _mm_loadu_ps(b + i + 4)));
        }
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, _mm_add_ps(sum0, sum1));
        return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    }
#endif
    float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
    int i = 0;
    for (; i + 3 < n; i += 4)
    {
        s0 += a[i] * b[i];
        s1 += a[i + 1] * b[i + 1];
        s2 += a[i + 2] * b[i + 2];
        s3 += a[i + 3] * b[i + 3];
    }
    for (; i < n; ++i)
        s0 += a[i] * b[i];
    return (s0 + s1) + (s2 + s3);
}
} // namespace Kordo::Engine
