#include "engine/DotProduct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using Kordo::Engine::dot;

namespace
{
/** The summation order callers rely on for repeatable results, spelt out one product at a time:
    product i goes to lane i % 4 of stream (i / 4) % streams, the streams are added pairwise, then
    the lanes; products past the last whole step of four are added to lane 0 (one stream only). */
float referenceDot(const float* a, const float* b, int n)
{
    const int streams = n % 16 == 0 ? 4 : n % 8 == 0 ? 2 : 1;
    float sums[4][4] = {};
    const int whole = n - n % 4;
    for (int i = 0; i < whole; ++i)
        sums[(i / 4) % streams][i % 4] += a[i] * b[i];
    float lanes[4];
    for (int lane = 0; lane < 4; ++lane)
        lanes[lane] = streams == 4 ? (sums[0][lane] + sums[1][lane]) + (sums[2][lane] + sums[3][lane])
                    : streams == 2 ? sums[0][lane] + sums[1][lane]
                                   : sums[0][lane];
    for (int i = whole; i < n; ++i)
        lanes[0] += a[i] * b[i];
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}

bool sameBits(float x, float y)
{
    return std::memcmp(&x, &y, sizeof x) == 0;
}
} // namespace

TEST(NodesDotProduct, EveryLengthKeepsTheBitsOfItsSummationOrder)
{
    // Values spanning several octaves so that a different order of additions rounds differently.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
    std::uniform_int_distribution<int> octave(-12, 12);
    std::vector<float> a(1100), b(1100);
    for (size_t i = 0; i < a.size(); ++i)
    {
        a[i] = std::ldexp(mantissa(random), octave(random));
        b[i] = std::ldexp(mantissa(random), octave(random));
    }

    std::vector<int> lengths;
    for (int n = 0; n <= 40; ++n)
        lengths.push_back(n);
    for (int n : { 63, 64, 127, 239, 240, 255, 256, 257, 1021, 1024 })
        lengths.push_back(n);

    for (int n : lengths)
        for (int offset : { 0, 1, 3 }) // unaligned starts, as history and template runs have
        {
            const float got = dot(a.data() + offset, b.data() + 2 * offset, n);
            const float expected = referenceDot(a.data() + offset, b.data() + 2 * offset, n);
            EXPECT_TRUE(sameBits(got, expected)) << "length " << n << " offset " << offset << ": " << got
                                                 << " instead of " << expected;
        }
}
