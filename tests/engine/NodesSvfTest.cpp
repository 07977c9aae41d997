#include "engine/MultiModeSvf.h"
#include "engine/SampleBits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr double pi = 3.141592653589793;

std::vector<float> sine(double frequency, int n, float amplitude = 0.5f)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] = amplitude * static_cast<float>(std::sin(2.0 * pi * frequency * i / rate));
    return x;
}

/** Peak of the second half of the filtered sine: the steady-state magnitude. */
float steadyPeak(MultiModeSvf filter, double frequency)
{
    auto x = sine(frequency, 48000, 1.0f);
    filter.process(x.data(), static_cast<int>(x.size()));
    float peak = 0.0f;
    for (size_t i = x.size() / 2; i < x.size(); ++i)
        peak = std::max(peak, std::abs(x[i]));
    return peak;
}
} // namespace

TEST(NodesSvf, NeverSetUpLowAndBandPassAreSilentOthersPassThrough)
{
    const auto x = sine(440.0, 256);
    for (int response = -1; response <= 8; ++response)
    {
        SCOPED_TRACE(response);
        MultiModeSvf filter;
        filter.response = response;
        auto y = x;
        filter.process(y.data(), static_cast<int>(y.size()));
        const bool silent = response == MultiModeSvf::lowPass || response == MultiModeSvf::bandPass || response < 0 || response > 7;
        for (size_t i = 0; i < y.size(); ++i)
            ASSERT_EQ(y[i], silent ? 0.0f : x[i]) << i;
    }
}

TEST(NodesSvf, ResponsesOutsideTheTableActAsLowPass)
{
    const auto x = sine(3000.0, 512);
    MultiModeSvf reference;
    reference.setup(MultiModeSvf::lowPass, 1000.0, 0.707, 0.0, rate);
    auto expected = x;
    reference.process(expected.data(), 512);

    for (int response : { 8, -1, 42 })
    {
        MultiModeSvf filter;
        filter.setup(response, 1000.0, 0.707, 0.0, rate);
        auto y = x;
        filter.process(y.data(), 512);
        EXPECT_EQ(y, expected) << response;
    }
}

TEST(NodesSvf, SteadyStateResponses)
{
    struct Case
    {
        const char* name;
        int response;
        double gainDb;
        double probeHz;
        float expected;
        float tolerance;
    };
    const std::vector<Case> cases {
        { "bell at 0 dB is flat", MultiModeSvf::bell, 0.0, 1000.0, 1.0f, 1.0e-4f },
        { "low shelf at 0 dB is flat", MultiModeSvf::lowShelf, 0.0, 300.0, 1.0f, 1.0e-4f },
        { "high shelf at 0 dB is flat", MultiModeSvf::highShelf, 0.0, 5000.0, 1.0f, 1.0e-4f },
        { "+6 dB bell peaks at A", MultiModeSvf::bell, 6.0, 1000.0, 1.9953f, 2.0e-3f },
        { "all-pass keeps the magnitude", MultiModeSvf::allPass, 0.0, 1000.0, 1.0f, 1.0e-3f },
        { "all-pass keeps the magnitude off centre", MultiModeSvf::allPass, 0.0, 7000.0, 1.0f, 1.0e-3f },
        { "notch removes its frequency", MultiModeSvf::notch, 0.0, 1000.0, 0.0f, 5.0e-3f },
        { "+12 dB low shelf at DC", MultiModeSvf::lowShelf, 12.0, 10.0, 3.981f, 0.05f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MultiModeSvf filter;
        filter.setup(c.response, 1000.0, 0.707, c.gainDb, rate);
        EXPECT_NEAR(steadyPeak(filter, c.probeHz), c.expected, c.tolerance);
    }
}

TEST(NodesSvf, FrequencyIsLimitedToOneHertzAndBelowNyquist)
{
    struct Case
    {
        double requested, used;
    };
    for (const auto& c : { Case { 0.0, 1.0 }, Case { -50.0, 1.0 }, Case { 0.5, 1.0 }, Case { 30000.0, 0.49 * rate }, Case { 1000.0, 1000.0 } })
    {
        MultiModeSvf filter;
        filter.setup(MultiModeSvf::lowPass, c.requested, 0.707, 0.0, rate);
        EXPECT_FLOAT_EQ(filter.g, static_cast<float>(std::tan(pi * c.used / rate))) << c.requested;
        EXPECT_TRUE(std::isfinite(filter.a1));
    }
    MultiModeSvf filter;
    filter.setup(MultiModeSvf::lowPass, 1000.0, 0.707, 0.0, rate);
    EXPECT_FLOAT_EQ(filter.k, 1.4144272f);
}

TEST(NodesSvf, NonFiniteInputGivesZeroAndRestartsFromSilence)
{
    MultiModeSvf filter;
    filter.setup(MultiModeSvf::lowPass, 2000.0, 0.707, 0.0, rate);
    auto x = sine(500.0, 200);
    filter.process(x.data(), 100);
    ASSERT_NE(filter.s1, 0.0f);

    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        auto y = sine(500.0, 200);
        y[100] = bad;
        MultiModeSvf running = filter;
        running.process(y.data() + 100, 100);
        EXPECT_EQ(y[100], 0.0f);

        // A short block (small host blocks; four samples take a path of their own) with the bad
        // value inside: as sample by sample.
        for (const int length : { 4, 5 })
        {
            MultiModeSvf shortRun = filter, stepped = filter;
            auto a = sine(500.0, length);
            a[2] = bad;
            auto b = a;
            shortRun.process(a.data(), length);
            for (auto& sample : b)
                stepped.process(&sample, 1);
            EXPECT_EQ(a, b) << length;
            EXPECT_EQ(shortRun.s1, stepped.s1) << length;
            EXPECT_EQ(shortRun.s2, stepped.s2) << length;
        }

        MultiModeSvf single = filter;
        float one = bad;
        single.process(&one, 1);
        EXPECT_EQ(one, 0.0f);
        EXPECT_EQ(single.s1, 0.0f);
        EXPECT_EQ(single.s2, 0.0f);

        // The finite samples after it are filtered from silence (up to rounding: the two runs
        // group their samples differently).
        MultiModeSvf fresh = filter;
        fresh.reset();
        auto z = sine(500.0, 200);
        fresh.process(z.data() + 101, 99);
        for (int i = 101; i < 200; ++i)
            ASSERT_NEAR(y[static_cast<size_t>(i)], z[static_cast<size_t>(i)], 1.0e-6f) << i;
    }
}

TEST(NodesSvf, SettingUpTheSameSettingsAgainKeepsTheFilterAndRestoresChangedCoefficients)
{
    // A running filter set up again with the settings it has plays on exactly as one left alone.
    MultiModeSvf again, alone;
    for (auto* f : { &again, &alone })
        f->setup(MultiModeSvf::bell, 700.0, 2.0, 5.0, rate);
    auto a = sine(300.0, 400), b = a;
    again.process(a.data(), 200);
    alone.process(b.data(), 200);
    again.setup(MultiModeSvf::bell, 700.0, 2.0, 5.0, rate);
    again.process(a.data() + 200, 200);
    alone.process(b.data() + 200, 200);
    EXPECT_EQ(a, b);

    // A coefficient a module moved itself (the cabinet's gliding thump gain) is set back, and
    // every setting takes part in the comparison.
    again.A = 3.0f;
    again.setup(MultiModeSvf::bell, 700.0, 2.0, 5.0, rate);
    EXPECT_EQ(again.A, alone.A);
    again.setup(MultiModeSvf::bell, 700.0, 2.0, 5.0, 2.0 * rate);
    EXPECT_NE(again.g, alone.g);
    EXPECT_EQ(again.sampleRate, 2.0 * rate);
    for (const auto& [response, hz, q, db] : { std::tuple { MultiModeSvf::lowShelf, 700.0, 2.0, 5.0 }, { MultiModeSvf::bell, 701.0, 2.0, 5.0 },
                                             { MultiModeSvf::bell, 700.0, 2.5, 5.0 }, { MultiModeSvf::bell, 700.0, 2.0, 6.0 } })
    {
        MultiModeSvf moved = alone, fresh;
        moved.setup(response, hz, q, db, rate);
        fresh.setup(response, hz, q, db, rate);
        EXPECT_EQ(moved.response, fresh.response);
        EXPECT_EQ(moved.g, fresh.g);
        EXPECT_EQ(moved.k, fresh.k);
        EXPECT_EQ(moved.A, fresh.A);
    }
}

TEST(NodesSvf, RetuningARunningFilterRescalesItsStates)
{
    MultiModeSvf filter;
    filter.setup(MultiModeSvf::lowPass, 1000.0, 0.707, 0.0, rate);
    auto x = sine(200.0, 300);
    filter.process(x.data(), 300);
    const float s1 = filter.s1, s2 = filter.s2, gOld = filter.g;

    filter.setup(MultiModeSvf::lowPass, 2000.0, 0.707, 0.0, rate);
    const float ratio = filter.g / gOld;
    EXPECT_FLOAT_EQ(filter.s1, s1 * ratio);
    EXPECT_FLOAT_EQ(filter.s2, s2 * ratio);

    // Reset clears the states and keeps the design; count 0 or less does nothing.
    filter.reset();
    EXPECT_EQ(filter.s1, 0.0f);
    EXPECT_EQ(filter.s2, 0.0f);
    EXPECT_EQ(filter.g, static_cast<float>(std::tan(pi * 2000.0 / rate)));
    float sample = 1.0f;
    filter.process(&sample, 0);
    filter.process(&sample, -3);
    EXPECT_EQ(sample, 1.0f);
    EXPECT_EQ(filter.s1, 0.0f);
}

TEST(NodesSvf, ALongBlockMatchesTheSameSamplesOneByOneForEveryResponse)
{
    // The block loop runs in pieces and only re-checks a piece that met a non-finite value; one
    // sample per call takes the per-sample path. Both must agree, with a NaN and an infinity
    // landing mid-piece and on a piece boundary, for every response.
    for (int response = 0; response <= 7; ++response)
    {
        MultiModeSvf block;
        block.setup(response, 1500.0, 2.0, 6.0, rate);
        MultiModeSvf single = block;

        auto x = sine(700.0, 300);
        x[37] = std::numeric_limits<float>::quiet_NaN();
        x[128] = std::numeric_limits<float>::infinity();
        auto y = x;

        block.process(x.data(), static_cast<int>(x.size()));
        for (auto& sample : y)
            single.process(&sample, 1);

        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(x[i], y[i], 1.0e-6f) << "response " << response << ", sample " << i;
        EXPECT_EQ(x[37], 0.0f) << response;
        EXPECT_EQ(x[128], 0.0f) << response;
    }
}

TEST(NodesSvf, ZeroDbBellsAndShelvesPassTheSignalAndStillScrubNonFinite)
{
    for (const int response : { MultiModeSvf::bell, MultiModeSvf::lowShelf, MultiModeSvf::highShelf })
    {
        MultiModeSvf filter;
        filter.setup(response, 800.0, 0.707, 0.0, rate);
        ASSERT_TRUE(filter.passesUnchanged());
        auto x = sine(300.0, 100);
        x[50] = std::numeric_limits<float>::quiet_NaN();
        const auto original = x;
        filter.process(x.data(), static_cast<int>(x.size()));
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ(x[i], i == 50 ? 0.0f : original[i]) << response << ", sample " << i;

        // Off 0 dB it filters again, starting from silence.
        filter.setup(response, 800.0, 0.707, 6.0, rate);
        EXPECT_FALSE(filter.passesUnchanged());
        auto z = sine(800.0, 4800);
        filter.process(z.data(), static_cast<int>(z.size()));
        float peak = 0.0f;
        for (size_t i = 2400; i < z.size(); ++i)
            peak = std::max(peak, std::abs(z[i]));
        EXPECT_GT(peak, 0.6f) << response; // the sine of 0.5 is lifted by the bell or shelf
    }
}

namespace
{
/** The recurrence in double, sample by sample: what every block length must reproduce. */
struct SvfInDouble
{
    double s1 = 0.0, s2 = 0.0;

    double step(const MultiModeSvf& f, double x)
    {
        const double g = f.g, k = f.k, A = f.A;
        const double a1 = 1.0 / ((k + g) * g + 1.0);
        const double bp = ((x - s2) * g + s1) * a1;
        const double lp = g * bp + s2;
        const double high = x - k * bp - lp;
        s1 = 2.0 * bp - s1;
        s2 = 2.0 * lp - s2;
        switch (f.response)
        {
            case MultiModeSvf::highPass:  return high;
            case MultiModeSvf::bandPass:  return bp;
            case MultiModeSvf::notch:     return high + lp;
            case MultiModeSvf::bell:      return high + lp + A * k * bp;
            case MultiModeSvf::lowShelf:  return A * lp + k * bp + high;
            case MultiModeSvf::highShelf: return A * high + k * bp + lp;
            case MultiModeSvf::allPass:   return high + lp - k * bp;
            default:                      return lp;
        }
    }
};
} // namespace

TEST(NodesSvf, EveryBlockLengthStaysCloseToTheRecurrenceInDouble)
{
    // Slow filters at high rates (states that change by tiny steps), sharp ones, and ones near
    // the top of the band; blocks of odd lengths so that groups of samples start anywhere, and a
    // retune between blocks so that the block coefficients are worked out again mid-stream.
    struct Case
    {
        int response;
        double hz, q, db, rate;
    };
    const Case cases[] = {
        { MultiModeSvf::lowPass, 20.0, 0.707, 0.0, 384000.0 },    { MultiModeSvf::highPass, 30.0, 0.707, 0.0, 384000.0 },
        { MultiModeSvf::bandPass, 1000.0, 12.0, 0.0, 192000.0 },  { MultiModeSvf::notch, 3000.0, 0.5, 0.0, 48000.0 },
        { MultiModeSvf::bell, 500.0, 8.0, 12.0, 96000.0 },        { MultiModeSvf::lowShelf, 60.0, 0.707, -9.0, 192000.0 },
        { MultiModeSvf::highShelf, 20000.0, 0.707, 6.0, 44100.0 }, { MultiModeSvf::allPass, 23000.0, 0.707, 0.0, 48000.0 },
    };
    const int blocks[] = { 1, 3, 4, 7, 8, 9, 64, 100, 511 };

    for (const auto& c : cases)
        for (const int block : blocks)
        {
            SCOPED_TRACE(::testing::Message() << "response " << c.response << " at " << c.hz << " Hz, blocks of " << block);
            MultiModeSvf filter;
            filter.setup(c.response, c.hz, c.q, c.db, c.rate);
            SvfInDouble reference;

            std::vector<float> x(6000);
            for (size_t i = 0; i < x.size(); ++i)
                x[i] = 0.5f * static_cast<float>(std::sin(0.0021 * double(i)) + 0.4 * std::sin(0.37 * double(i)));

            double worst = 0.0;
            for (int start = 0, n = 0; start < static_cast<int>(x.size()); start += n)
            {
                n = std::min(block, static_cast<int>(x.size()) - start);
                if (start == 3000)
                {
                    // Retuned as setup retunes a running filter, in both.
                    const double ratio = std::tan(pi * c.hz * 1.1 / c.rate) / std::tan(pi * c.hz / c.rate);
                    if (c.hz * 1.1 < 0.49 * c.rate)
                    {
                        filter.setup(c.response, c.hz * 1.1, c.q, c.db, c.rate);
                        reference.s1 *= ratio;
                        reference.s2 *= ratio;
                    }
                }
                std::vector<double> expected(static_cast<size_t>(n));
                for (int i = 0; i < n; ++i)
                    expected[static_cast<size_t>(i)] = reference.step(filter, x[static_cast<size_t>(start + i)]);
                filter.process(x.data() + start, n);
                for (int i = 0; i < n; ++i)
                    worst = std::max(worst, std::abs(expected[static_cast<size_t>(i)] - x[static_cast<size_t>(start + i)]));
            }
            // Against a signal of about 0.7: float rounding, far below anything audible.
            EXPECT_LT(worst, 2.0e-5);
        }
}

TEST(NodesSvf, ALongBlockGivesWhatItsPiecesGiveOneCallEach)
{
    // A long block runs its whole pieces of 64 in one go until one meets a non-finite value, goes
    // over that one the careful way and carries on: the same bits as a call per piece, wherever
    // the bad value lands (first, middle and last whole piece, the part piece after them, a
    // piece's edges) and for a state that overflows without a bad input.
    constexpr int piece = 64, length = 5 * piece + 13;
    const int badAt[] = { -1, 0, 63, 64, 150, 255, 319, 320, 325 };
    for (const int response : { MultiModeSvf::lowPass, MultiModeSvf::highPass, MultiModeSvf::bell, MultiModeSvf::allPass })
        for (const int bad : badAt)
            for (const bool overflow : { false, true })
            {
                MultiModeSvf whole;
                whole.setup(response, 900.0, 1.5, 6.0, rate);
                whole.s1 = 0.25f;
                MultiModeSvf pieces = whole;

                auto x = sine(440.0, length);
                if (bad >= 0)
                    x[static_cast<size_t>(bad)] = std::numeric_limits<float>::quiet_NaN();
                if (overflow)
                    x[static_cast<size_t>(2 * piece + 5)] = 3.0e38f;
                auto y = x;

                whole.processBlock(x.data(), length);
                for (int start = 0; start < length; start += piece)
                    pieces.processBlock(y.data() + start, std::min(piece, length - start));

                SCOPED_TRACE(testing::Message() << "response " << response << ", bad sample " << bad << ", overflow " << overflow);
                ASSERT_TRUE(Kordo::Engine::sameSampleBits(x.data(), y.data(), length));
                EXPECT_TRUE(Kordo::Engine::sameBits(whole.s1, pieces.s1));
                EXPECT_TRUE(Kordo::Engine::sameBits(whole.s2, pieces.s2));
                for (const float sample : x)
                    ASSERT_TRUE(std::isfinite(sample));
            }
}
