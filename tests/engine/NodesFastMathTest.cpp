#include "engine/FastMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using Kordo::Engine::anyNonFinite;
using Kordo::Engine::expNonPositive;
using Kordo::Engine::replaceNonFinite;
using Kordo::Engine::tanhFast;

TEST(NodesFastMath, TanhStaysWithinItsErrorBoundOverTheWholeRange)
{
    double worst = 0.0;
    float worstAt = 0.0f;
    // Dense near 0 and across the curve, then out to huge arguments.
    for (float x = -20.0f; x <= 20.0f; x += 1.0e-4f)
    {
        const double error = std::abs(static_cast<double>(tanhFast(x)) - std::tanh(static_cast<double>(x)));
        if (error > worst)
        {
            worst = error;
            worstAt = x;
        }
    }
    EXPECT_LT(worst, 2.5e-7) << "worst at " << worstAt;

    for (const float x : { 1.0e-30f, -1.0e-30f, 0.0f, -0.0f, 1.0e6f, -1.0e6f, std::numeric_limits<float>::max() })
        EXPECT_NEAR(tanhFast(x), std::tanh(x), 2.5e-7f) << x;
    EXPECT_EQ(tanhFast(std::numeric_limits<float>::infinity()), 1.0f);
    EXPECT_EQ(tanhFast(-std::numeric_limits<float>::infinity()), -1.0f);
    EXPECT_TRUE(std::isnan(tanhFast(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE(std::signbit(tanhFast(-1.0e-30f)));
}

#if defined(__GNUC__)
TEST(NodesFastMath, TanhInVectorLanesIsTheScalarTanhToTheBit)
{
    using Kordo::Engine::FourFloats;
    std::vector<float> xs;
    for (float x = -20.0f; x <= 20.0f; x += 1.0e-4f)
        xs.push_back(x);
    const float inf = std::numeric_limits<float>::infinity();
    for (const float x : { 0.0f, -0.0f, 1.0e-40f, -1.0e-40f, 1.0e-30f, 10.0f, -10.0f, 10.000001f, 1.0e6f,
                           std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), inf, -inf })
        xs.push_back(x);
    while (xs.size() % 4 != 0)
        xs.push_back(0.5f);

    for (size_t i = 0; i < xs.size(); i += 4)
    {
        const FourFloats lanes = Kordo::Engine::tanhFastLanes(Kordo::Engine::loadFour(xs.data() + i));
        for (int j = 0; j < 4; ++j)
        {
            const float scalar = tanhFast(xs[i + static_cast<size_t>(j)]);
            ASSERT_EQ(std::memcmp(&scalar, &lanes[j], sizeof scalar), 0) << xs[i + static_cast<size_t>(j)];
        }
    }

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const FourFloats withNan = Kordo::Engine::tanhFastLanes(FourFloats { nan, 1.0f, -nan, -1.0f });
    EXPECT_TRUE(std::isnan(withNan[0]));
    EXPECT_TRUE(std::isnan(withNan[2]));
    EXPECT_EQ(withNan[1], tanhFast(1.0f));
}
#endif

TEST(NodesFastMath, ExpOfNonPositiveArgumentsIsRelativelyAccurate)
{
    double worst = 0.0;
    for (float x = -87.0f; x <= 0.0f; x += 1.0e-3f)
    {
        const double exact = std::exp(static_cast<double>(x));
        worst = std::max(worst, std::abs(static_cast<double>(expNonPositive(x)) - exact) / exact);
    }
    EXPECT_LT(worst, 2.5e-7);
    EXPECT_EQ(expNonPositive(0.0f), 1.0f);
    EXPECT_GE(expNonPositive(-1000.0f), 0.0f);
    EXPECT_LT(expNonPositive(-1000.0f), 1.0e-37f);
}

TEST(NodesFastMath, NonFiniteSamplesAreFoundAnywhereAndOnlyThemReplaced)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float largest = std::numeric_limits<float>::max();
    const float tiny = std::numeric_limits<float>::denorm_min();
    // Lengths that end inside and outside a vector's width, values in the last odd sample.
    for (const int length : { 1, 3, 4, 7, 64, 131 })
        for (const float bad : { nan, inf, -inf })
            for (const int at : { 0, length / 2, length - 1 })
            {
                std::vector<float> x(static_cast<size_t>(length), 0.25f);
                x[0] = largest;
                if (length > 1)
                    x[1] = -tiny;
                EXPECT_FALSE(anyNonFinite(x.data(), length));
                const auto clean = x;
                x[static_cast<size_t>(at)] = bad;
                EXPECT_TRUE(anyNonFinite(x.data(), length)) << length << " " << at;
                EXPECT_TRUE(replaceNonFinite(x.data(), length));
                for (int i = 0; i < length; ++i)
                    ASSERT_EQ(x[static_cast<size_t>(i)], i == at ? 0.0f : clean[static_cast<size_t>(i)]) << length << " " << at;
                EXPECT_FALSE(replaceNonFinite(x.data(), length));
            }
}

TEST(NodesFastMath, LogarithmStaysWithinItsErrorBound)
{
    double worstNearOne = 0.0, worstRelative = 0.0;
    // Every float exponent, dense mantissas: absolute error near 1 (where ln passes 0), relative
    // error elsewhere.
    for (float x = std::numeric_limits<float>::min(); x < std::numeric_limits<float>::max(); x *= 1.0003f)
    {
        const double exact = std::log(static_cast<double>(x));
        const double error = std::abs(static_cast<double>(Kordo::Engine::lnPositive(x)) - exact);
        if (x >= 0.5f && x <= 2.0f)
            worstNearOne = std::max(worstNearOne, error);
        else
            worstRelative = std::max(worstRelative, error / std::abs(exact));
    }
    EXPECT_LT(worstNearOne, 1.0e-7);
    EXPECT_LT(worstRelative, 2.0e-7);
    EXPECT_EQ(Kordo::Engine::lnPositive(1.0f), 0.0f);
}

TEST(NodesFastMath, AttackReleaseStepFollowsAsTheCompareAndSelectForm)
{
    // Attack faster than release, slower, and both equal; a signal that rises and falls past the
    // follower all the time, so that every sample picks anew.
    struct Speeds
    {
        float rise, fall;
    };
    for (const auto [rise, fall] : { Speeds { 0.2f, 0.001f }, Speeds { 0.001f, 0.2f }, Speeds { 0.05f, 0.05f } })
    {
        SCOPED_TRACE(::testing::Message() << "rise " << rise << ", fall " << fall);
        const auto step = Kordo::Engine::AttackReleaseStep::fromCoefficients(rise, fall);
        const auto byKeep = Kordo::Engine::AttackReleaseStep::fromKeep(1.0f - rise, 1.0f - fall);
        double reference = 0.0;
        float followed = 0.0f, followedByKeep = 0.0f;
        for (int i = 0; i < 20000; ++i)
        {
            const float input = std::abs(static_cast<float>(std::sin(0.013 * i) * (1.0 + 0.5 * std::sin(0.0007 * i))));
            reference += (input - reference) * (reference < input ? rise : fall);
            followed = step(followed, input);
            followedByKeep = byKeep(followedByKeep, input);
            ASSERT_NEAR(followed, reference, 1.0e-5) << i;
            ASSERT_NEAR(followedByKeep, reference, 1.0e-5) << i;
        }
    }
}
