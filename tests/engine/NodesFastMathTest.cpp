/*
 * Measures the engine's approximate maths helpers against the standard library or a plainly
 * written reference. The accuracy tests sweep a range, keep the worst error and compare it with a
 * bound at the end. Both tanh tests walk the same table, so a form added there gets the range test
 * and, where vector lanes exist, the lane test too. The lanes are held to the scalar's exact bits
 * rather than to an error bound, so a result does not depend on which of the two computed it.
 */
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

namespace
{
/** The two fast tanh forms, each with its error bound and its vector-lane form. */
struct TanhForm
{
    const char* name;
    float (*scalar)(float);
#if defined(__GNUC__)
    // Present under the same condition as the matching entries of the table, which is filled by
    // position; the two guards have to change together.
    Kordo::Engine::FourFloats (*lanes)(Kordo::Engine::FourFloats);
#endif
    // Largest allowed absolute error.
    double bound;
};

// Lambdas without captures convert to the plain function pointers that the struct stores.
const TanhForm tanhForms[] = {
    { "tanhFast", [](float x) { return tanhFast(x); },
#if defined(__GNUC__)
      [](Kordo::Engine::FourFloats x) { return Kordo::Engine::tanhFastLanes(x); },
#endif
      2.5e-7 },
    { "tanhRational", [](float x) { return Kordo::Engine::tanhRational(x); },
#if defined(__GNUC__)
      [](Kordo::Engine::FourFloats x) { return Kordo::Engine::tanhRationalLanes(x); },
#endif
      4.0e-7 },
};
} // namespace

TEST(NodesFastMath, TanhStaysWithinItsErrorBoundOverTheWholeRange)
{
    for (const auto& form : tanhForms)
    {
        SCOPED_TRACE(form.name);
        double worst = 0.0;
        float worstAt = 0.0f;
        // Dense near 0 and across the curve, then out to huge arguments.
        for (float x = -20.0f; x <= 20.0f; x += 1.0e-4f)
        {
            // The reference is computed in double, so its own rounding does not count as error.
            // Adding 1.0e-4f repeatedly drifts off the exact grid, which does no harm because both
            // sides use the x actually reached.
            const float y = form.scalar(x);
            const double error = std::abs(static_cast<double>(y) - std::tanh(static_cast<double>(x)));
            if (error > worst)
            {
                worst = error;
                worstAt = x;
            }
            ASSERT_LE(std::abs(y), 1.0f) << x;
            // The function must be exactly odd, without any tolerance.
            ASSERT_EQ(form.scalar(-x), -y) << x;
        }
        EXPECT_LT(worst, form.bound) << "worst at " << worstAt;

        // Squaring the largest float overflows to infinity, so a form that did not limit its
        // argument could end in infinity divided by infinity. The resulting NaN fails EXPECT_NEAR.
        const float largest = std::numeric_limits<float>::max();
        for (const float x : { 1.0e-30f, -1.0e-30f, 0.0f, -0.0f, 1.0e6f, -1.0e6f, largest, -largest })
            EXPECT_NEAR(form.scalar(x), std::tanh(x), form.bound) << x;
        const float inf = std::numeric_limits<float>::infinity();
        EXPECT_NEAR(form.scalar(inf), 1.0f, form.bound);
        // EXPECT_NEAR alone would accept a value slightly above 1.
        EXPECT_LE(form.scalar(inf), 1.0f);
        EXPECT_NEAR(form.scalar(-inf), -1.0f, form.bound);
        // NaN has to come out as NaN and must not be turned into a limit value.
        EXPECT_TRUE(std::isnan(form.scalar(std::numeric_limits<float>::quiet_NaN())));
        // The sign needs its own check, since plain zero would lie within the bound for so small
        // an argument.
        EXPECT_TRUE(std::signbit(form.scalar(-1.0e-30f)));
        EXPECT_EQ(form.scalar(0.0f), 0.0f);
    }
    // Only tanhFast has to reach exactly 1 and -1; tanhRational is held to its bound at infinity.
    EXPECT_EQ(tanhFast(std::numeric_limits<float>::infinity()), 1.0f);
    EXPECT_EQ(tanhFast(-std::numeric_limits<float>::infinity()), -1.0f);
}

#if defined(__GNUC__)
TEST(NodesFastMath, TanhInVectorLanesIsTheScalarTanhToTheBit)
{
    using Kordo::Engine::FourFloats;
    std::vector<float> xs;
    for (float x = -20.0f; x <= 20.0f; x += 1.0e-4f)
        xs.push_back(x);
    const float inf = std::numeric_limits<float>::infinity();
    // Adds both zeros, subnormal values, the points 8 and 10 with the next float above each, and
    // the extremes.
    for (const float x : { 0.0f, -0.0f, 1.0e-40f, -1.0e-40f, 1.0e-30f, 8.0f, -8.0f, 8.000001f, 10.0f, -10.0f, 10.000001f,
                           1.0e6f, std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), inf, -inf })
        xs.push_back(x);
    // loadFour reads four floats at a time, so the count is filled up to a multiple of four.
    // Otherwise the last load would run past the end of the vector.
    while (xs.size() % 4 != 0)
        xs.push_back(0.5f);

    for (const auto& form : tanhForms)
    {
        SCOPED_TRACE(form.name);
        for (size_t i = 0; i < xs.size(); i += 4)
        {
            const FourFloats lanes = form.lanes(Kordo::Engine::loadFour(xs.data() + i));
            for (int j = 0; j < 4; ++j)
            {
                const float scalar = form.scalar(xs[i + static_cast<size_t>(j)]);
                // Compares bytes because == would take 0.0 and -0.0 for equal.
                ASSERT_EQ(std::memcmp(&scalar, &lanes[j], sizeof scalar), 0) << xs[i + static_cast<size_t>(j)];
            }
        }

        const float nan = std::numeric_limits<float>::quiet_NaN();
        // A NaN may differ in its bits, so those lanes are only tested for being NaN. Lane 1 shows
        // that a NaN neighbour does not disturb an ordinary value.
        const FourFloats withNan = form.lanes(FourFloats { nan, 1.0f, -nan, -1.0f });
        EXPECT_TRUE(std::isnan(withNan[0]));
        EXPECT_TRUE(std::isnan(withNan[2]));
        EXPECT_EQ(withNan[1], form.scalar(1.0f));
    }
}
#endif

TEST(NodesFastMath, ExpOfNonPositiveArgumentsIsRelativelyAccurate)
{
    double worst = 0.0;
    for (float x = -87.0f; x <= 0.0f; x += 1.0e-3f)
    {
        const double exact = std::exp(static_cast<double>(x));
        // The error is taken relative to the result: exp(-87) is about 1.6e-38, so an absolute
        // bound would be met even by returning 0.
        worst = std::max(worst, std::abs(static_cast<double>(expNonPositive(x)) - exact) / exact);
    }
    EXPECT_LT(worst, 2.5e-7);
    EXPECT_EQ(expNonPositive(0.0f), 1.0f);
    // The true value is too small for a float. Zero or a tiny positive number is accepted, a
    // negative one is not.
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
                // The largest finite and the smallest negative subnormal value must not be
                // mistaken for non-finite ones.
                x[0] = largest;
                if (length > 1)
                    x[1] = -tiny;
                EXPECT_FALSE(anyNonFinite(x.data(), length));
                // Taken before the bad value goes in, to prove that every other sample keeps its
                // value.
                const auto clean = x;
                x[static_cast<size_t>(at)] = bad;
                EXPECT_TRUE(anyNonFinite(x.data(), length)) << length << " " << at;
                EXPECT_TRUE(replaceNonFinite(x.data(), length));
                for (int i = 0; i < length; ++i)
                    ASSERT_EQ(x[static_cast<size_t>(i)], i == at ? 0.0f : clean[static_cast<size_t>(i)]) << length << " " << at;
                // The return value tells whether anything was replaced, so a second pass over the
                // same samples reports false.
                EXPECT_FALSE(replaceNonFinite(x.data(), length));
            }
}

TEST(NodesFastMath, LogarithmStaysWithinItsErrorBound)
{
    // Each factor of 1.0003 gives about 2300 points per octave. The loop ends when x reaches the
    // largest float or overflows to infinity, as neither is below the maximum.
    double worstNearOne = 0.0, worstRelative = 0.0;
    // Every float exponent, dense mantissas: absolute error near 1 (where ln passes 0), relative
    // error elsewhere.
    for (float x = std::numeric_limits<float>::min(); x < std::numeric_limits<float>::max(); x *= 1.0003f)
    {
        const double exact = std::log(static_cast<double>(x));
        const double error = std::abs(static_cast<double>(Kordo::Engine::lnPositive(x)) - exact);
        // Near 1 the logarithm approaches 0, and dividing by it would inflate a tiny error without
        // limit. Outside 0.5 to 2 its size is at least 0.69, so the relative error is meaningful.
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
        // fromKeep takes the share of the old value that remains: a rise of 0.2 is a keep of 0.8.
        const auto byKeep = Kordo::Engine::AttackReleaseStep::fromKeep(1.0f - rise, 1.0f - fall);
        double reference = 0.0;
        float followed = 0.0f, followedByKeep = 0.0f;
        for (int i = 0; i < 20000; ++i)
        {
            // Humps of about 242 samples whose height swings slowly between 0.5 and 1.5.
            const float input = std::abs(static_cast<float>(std::sin(0.013 * i) * (1.0 + 0.5 * std::sin(0.0007 * i))));
            // With rise 0.2 and fall 0.001, a follower at 0.5 goes to 0.6 for an input of 1 and to
            // 0.4995 for an input of 0. When both are equal the difference is 0 and the choice has
            // no effect. The sum is kept in double so that rounding does not build up in the
            // reference.
            reference += (input - reference) * (reference < input ? rise : fall);
            followed = step(followed, input);
            followedByKeep = byKeep(followedByKeep, input);
            ASSERT_NEAR(followed, reference, 1.0e-5) << i;
            ASSERT_NEAR(followedByKeep, reference, 1.0e-5) << i;
        }
    }
}
