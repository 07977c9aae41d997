#pragma once

#include <cstdint>
#include <cstring>

namespace Kordo::Engine
{
/** Whether two floats are the same bits. A NaN, or a 0 against a -0, counts as different: what
    running one channel for two needs, since only the same bits in give the same bits out. */
inline bool sameBits(float a, float b) noexcept
{
    std::uint32_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

/** Whether two runs of n samples are the same bits, as sameBits compares them, without a branch
    per sample. */
inline bool sameSampleBits(const float* a, const float* b, int n) noexcept
{
    std::uint32_t differs = 0;
    for (int i = 0; i < n; ++i)
    {
        std::uint32_t x, y;
        std::memcpy(&x, a + i, sizeof x);
        std::memcpy(&y, b + i, sizeof y);
        differs |= x ^ y;
    }
    return differs == 0;
}
} // namespace Kordo::Engine
