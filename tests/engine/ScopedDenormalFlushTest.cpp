#include "engine/ScopedDenormalFlush.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// Through a volatile, so the compiler cannot fold the product at build time.
float halve(float x)
{
    volatile float half = 0.5f;
    return x * half;
}
} // namespace

TEST(ScopedDenormalFlush, FlushesInsideAndRestoresTheModeFoundOutsideAlsoWhenNested)
{
    const float smallest = std::numeric_limits<float>::min(); // halving it gives a denormal
    ASSERT_GT(halve(smallest), 0.0f);
    {
        const Kordo::Engine::ScopedDenormalFlush outer;
        EXPECT_EQ(halve(smallest), 0.0f);
        {
            const Kordo::Engine::ScopedDenormalFlush inner;
            EXPECT_EQ(halve(smallest), 0.0f);
        }
        EXPECT_EQ(halve(smallest), 0.0f); // the inner one found the mode on and left it on
        {
            const juce::ScopedNoDenormals framework;
            EXPECT_EQ(halve(smallest), 0.0f);
        }
    }
    EXPECT_GT(halve(smallest), 0.0f);
}
