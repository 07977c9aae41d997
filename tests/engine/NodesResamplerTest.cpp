#include "engine/PolyphaseResampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <stdexcept>
#include <vector>

namespace
{
constexpr double hostRate = 48000.0;
constexpr double pi = 3.141592653589793;

std::vector<float> sine(double frequency, double amplitude, int n)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] = static_cast<float>(amplitude * std::sin(2.0 * pi * frequency * i / hostRate));
    return x;
}

/** Amplitude of one frequency in a Hann-windowed stretch of the signal. */
double amplitudeAt(const std::vector<float>& x, int start, int length, double frequency)
{
    std::complex<double> sum = 0.0;
    double windowSum = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(2.0 * pi * i / (length - 1));
        windowSum += w;
        sum += w * x[static_cast<size_t>(start + i)] * std::exp(std::complex<double>(0.0, -2.0 * pi * frequency * i / hostRate));
    }
    return 2.0 * std::abs(sum) / windowSum;
}

/** Up-samples, applies a shaper at the high rate and down-samples again (factor 1: the shaper
    alone at the host rate). */
std::vector<float> throughShaper(const std::vector<float>& x, int factor, const std::function<float(float)>& shaper)
{
    PolyphaseResampler up, down;
    up.setFactor(factor);
    down.setFactor(factor);
    const int n = static_cast<int>(x.size());
    std::vector<float> high(static_cast<size_t>(n * factor)), y(static_cast<size_t>(n));
    up.upsample(x.data(), n, high.data());
    for (auto& v : high)
        v = shaper(v);
    EXPECT_EQ(down.downsample(high.data(), n * factor, y.data()), n);
    return y;
}
} // namespace

TEST(NodesResampler, RejectsFactorsOtherThanOneTwoFourEight)
{
    for (int factor : { 0, 3, 5, 6, 7, 16, -1 })
    {
        PolyphaseResampler r;
        r.setFactor(4);
        try
        {
            r.setFactor(factor);
            ADD_FAILURE() << "factor " << factor << " accepted";
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_STREQ(e.what(), "Factor must be 1, 2, 4, or 8.");
        }
        EXPECT_EQ(r.getFactor(), 4) << "a refused factor leaves the resampler as it was";
    }
}

TEST(NodesResampler, FactorOneIsTheIdentity)
{
    PolyphaseResampler r;
    r.setFactor(1);
    const auto x = sine(1234.0, 0.7, 100);
    std::vector<float> y(100, -1.0f);
    r.upsample(x.data(), 100, y.data());
    EXPECT_EQ(y, x);
    std::fill(y.begin(), y.end(), -1.0f);
    EXPECT_EQ(r.downsample(x.data(), 100, y.data()), 100);
    EXPECT_EQ(y, x);
    EXPECT_EQ(r.getLatencySamples(), 0);
}

TEST(NodesResampler, BranchesShareOneGainSoAConstantStaysConstant)
{
    for (int factor : { 2, 4, 8 })
    {
        SCOPED_TRACE(factor);
        PolyphaseResampler up;
        up.setFactor(factor);
        ASSERT_EQ(up.getPhases().size(), static_cast<size_t>(factor));
        for (const auto& branch : up.getPhases())
            EXPECT_EQ(branch.size(), static_cast<size_t>(PolyphaseResampler::tapsPerBranch));

        // Once the history is full every high-rate sample of a constant equals the constant:
        // no f-fold spike on the first sample of each group.
        const std::vector<float> ones(64, 1.0f);
        std::vector<float> high(static_cast<size_t>(64 * factor));
        up.upsample(ones.data(), 64, high.data());
        for (size_t i = static_cast<size_t>(32 * factor); i < high.size(); ++i)
            ASSERT_NEAR(high[i], 1.0f, 1.0e-5f) << "sample " << i;

        PolyphaseResampler down;
        down.setFactor(factor);
        std::vector<float> low(64);
        down.downsample(high.data(), 64 * factor, low.data());
        EXPECT_NEAR(low.back(), 1.0f, 1.0e-5f);
    }
}

TEST(NodesResampler, UpThenDownPassesASineWithUnityGainAndTheReportedDelay)
{
    const int n = 48000;
    const auto x = sine(1000.0, 0.8, n);
    for (int factor : { 2, 4, 8 })
    {
        SCOPED_TRACE(factor);
        const auto y = throughShaper(x, factor, [](float v) { return v; });

        PolyphaseResampler probe;
        probe.setFactor(factor);
        const int delay = 2 * probe.getLatencySamples();
        EXPECT_EQ(delay, 32);

        const double gainDb = 20.0 * std::log10(amplitudeAt(y, 4000, 32768, 1000.0) / 0.8);
        EXPECT_NEAR(gainDb, 0.0, 0.1);

        double worst = 0.0;
        for (int i = 1000; i < n; ++i)
            worst = std::max(worst, static_cast<double>(std::abs(y[static_cast<size_t>(i)] - x[static_cast<size_t>(i - delay)])));
        EXPECT_LT(worst, 0.8 * 0.005) << "the output is the input delayed by the reported latency";
    }
}

TEST(NodesResampler, DownsamplerRemovesWhatAShaperCreatesAboveTheHostBand)
{
    // A 20 kHz tone through a non-linearity at 4x: everything it produces below 24 kHz other than
    // the tone itself is alias (the tone's harmonics all lie above the host band), so compare the
    // alias level at 4x with the same non-linearity at 1x. The aliases fall on multiples of 4 kHz.
    struct Case
    {
        const char* name;
        double amplitude;
        std::function<float(float)> shaper;
        double minimumImprovementDb;
    };
    // The hard clipper's remaining alias is the part no 4x filter can remove: its 9th harmonic
    // (180 kHz) folds at the 192 kHz rate onto 12 kHz. The cubic shaper makes only a 3rd harmonic
    // (60 kHz, inside the high band), so there the whole improvement is the resampler's doing.
    const std::vector<Case> cases {
        { "hard clipper", 1.2, [](float v) { return std::clamp(v, -1.0f, 1.0f); }, 25.0 },
        { "cubic shaper", 0.9, [](float v) { return v - v * v * v / 3.0f; }, 48.0 },
    };

    const int n = 48000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto x = sine(20000.0, c.amplitude, n);
        auto aliasPower = [](const std::vector<float>& y)
        {
            double power = 0.0;
            for (double f : { 4000.0, 8000.0, 12000.0, 16000.0 })
                power += std::pow(amplitudeAt(y, 8000, 32768, f), 2.0);
            return power;
        };
        const double atHostRate = aliasPower(throughShaper(x, 1, c.shaper));
        const double atFourTimes = aliasPower(throughShaper(x, 4, c.shaper));
        ASSERT_GT(atHostRate, 1.0e-4) << "the shaper must alias at the host rate for the comparison to mean anything";
        EXPECT_GT(10.0 * std::log10(atHostRate / atFourTimes), c.minimumImprovementDb);
    }
}

TEST(NodesResampler, DownsampleCountsAndShortInputs)
{
    PolyphaseResampler down;
    down.setFactor(4);
    std::vector<float> in { 1.0f, 5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 5.0f };
    std::vector<float> out(4, -1.0f);
    EXPECT_EQ(down.downsample(in.data(), 1, out.data()), 1);
    EXPECT_EQ(out[1], -1.0f);
    EXPECT_EQ(down.downsample(in.data(), 10, out.data()), 3);
    EXPECT_EQ(down.downsample(in.data(), 0, out.data()), 0);
}

TEST(NodesResampler, ResetSoundsLikeAFreshResampler)
{
    const auto x = sine(3000.0, 0.5, 500);
    for (int factor : { 2, 4, 8 })
    {
        SCOPED_TRACE(factor);
        PolyphaseResampler usedUp, usedDown, freshUp, freshDown;
        for (auto* r : { &usedUp, &usedDown, &freshUp, &freshDown })
            r->setFactor(factor);

        std::vector<float> high(static_cast<size_t>(500 * factor)), y(500);
        usedUp.upsample(x.data(), 333, high.data());
        usedDown.downsample(high.data(), 333 * factor - 1, y.data()); // leaves the group phase mid-way
        usedUp.reset();
        usedDown.reset();

        std::vector<float> highUsed(high.size()), highFresh(high.size()), yUsed(500), yFresh(500);
        usedUp.upsample(x.data(), 500, highUsed.data());
        freshUp.upsample(x.data(), 500, highFresh.data());
        EXPECT_EQ(highUsed, highFresh);
        usedDown.downsample(highUsed.data(), 500 * factor, yUsed.data());
        freshDown.downsample(highFresh.data(), 500 * factor, yFresh.data());
        EXPECT_EQ(yUsed, yFresh);
    }
}

TEST(NodesResampler, HostBlocksOfAnySizeGiveWhatOneLongBlockGives)
{
    // Long enough that the histories wrap back to the front of their lines many times, in pieces
    // of 1, 2, 3, 7, 16, 61 … 300 samples, the sizes hosts split their buffers into.
    constexpr int n = 6000;
    const auto x = sine(1234.0, 0.7, n);
    const int pieces[] = { 1, 2, 3, 7, 16, 61, 64, 65, 129, 300 };
    // 1-sample host blocks alone as well: they take a path of their own through both lines.
    for (const bool onesOnly : { false, true })
    for (int factor : { 2, 4, 8 })
    {
        SCOPED_TRACE(::testing::Message() << "factor " << factor << (onesOnly ? ", 1-sample pieces" : ""));
        PolyphaseResampler wholeUp, wholeDown, splitUp, splitDown;
        for (auto* r : { &wholeUp, &wholeDown, &splitUp, &splitDown })
            r->setFactor(factor);

        std::vector<float> highWhole(static_cast<size_t>(n * factor)), yWhole(n);
        wholeUp.upsample(x.data(), n, highWhole.data());
        wholeDown.downsample(highWhole.data(), n * factor, yWhole.data());

        std::vector<float> highSplit(highWhole.size()), ySplit(n);
        for (int start = 0, k = 0; start < n; ++k)
        {
            const int m = onesOnly ? 1 : std::min(pieces[k % 10], n - start);
            const auto at = static_cast<size_t>(start);
            splitUp.upsample(x.data() + at, m, highSplit.data() + at * static_cast<size_t>(factor));
            splitDown.downsample(highSplit.data() + at * static_cast<size_t>(factor), m * factor, ySplit.data() + at);
            start += m;
        }
        // Eight inputs at a time sum in another order than one at a time: rounding apart only.
        for (size_t i = 0; i < highWhole.size(); ++i)
            ASSERT_NEAR(highSplit[i], highWhole[i], 1.0e-6f) << "high-rate sample " << i;
        for (size_t i = 0; i < yWhole.size(); ++i)
            ASSERT_NEAR(ySplit[i], yWhole[i], 1.0e-6f) << "sample " << i;
    }
}

#if defined(__GNUC__) && defined(__x86_64__)
namespace
{
/** One down-sampled output summed as the eight-lane kernels sum it: four runs of eight partial
    sums, each by fused multiply-adds over every 32nd tap, added in a fixed tree. Every wider or
    faster kernel has to give exactly this. */
float eightLaneOrderOutput(const float* oldest, const std::vector<float>& reversedTaps)
{
    float partial[4][8] {};
    for (size_t i = 0; i < reversedTaps.size(); i += 32)
        for (size_t q = 0; q < 4; ++q)
            for (size_t l = 0; l < 8; ++l)
                partial[q][l] = std::fma(oldest[i + 8 * q + l], reversedTaps[i + 8 * q + l], partial[q][l]);
    float lanes[8];
    for (size_t l = 0; l < 8; ++l)
        lanes[l] = (partial[0][l] + partial[1][l]) + (partial[2][l] + partial[3][l]);
    float half[4];
    for (size_t l = 0; l < 4; ++l)
        half[l] = lanes[l] + lanes[l + 4];
    return (half[0] + half[2]) + (half[1] + half[3]);
}
} // namespace

TEST(NodesResampler, DownsamplerSumsEachOutputInTheEightLaneOrderBitForBit)
{
    if (! (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")))
        GTEST_SKIP() << "the processor takes the portable sums";
    constexpr int n = 700;
    const auto x = sine(3321.0, 0.8, n * 8);
    // Whole blocks, the 1-sample path and pieces that leave every kind of remainder behind the
    // widest kernel's groups of four outputs.
    const int pieces[] = { 1, 3, 1, 2, 5, 64, 1, 7, 33, 100 };
    for (int factor : { 2, 4, 8 })
    {
        SCOPED_TRACE(::testing::Message() << "factor " << factor);
        const int numTaps = PolyphaseResampler::tapsPerBranch * factor;
        PolyphaseResampler down;
        down.setFactor(factor);
        std::vector<float> reversedTaps(static_cast<size_t>(numTaps));
        for (int p = 0; p < factor; ++p)
            for (int j = 0; j < PolyphaseResampler::tapsPerBranch; ++j)
                reversedTaps[static_cast<size_t>(numTaps - 1 - (p + j * factor))] = down.getPhases()[static_cast<size_t>(p)][static_cast<size_t>(j)];

        std::vector<float> line(static_cast<size_t>(numTaps - 1), 0.0f);
        line.insert(line.end(), x.begin(), x.begin() + n * factor);
        std::vector<float> y(static_cast<size_t>(n));
        for (int start = 0, k = 0; start < n; ++k)
        {
            const int m = std::min(pieces[k % 10], n - start);
            down.downsample(x.data() + start * factor, m * factor, y.data() + start);
            start += m;
        }
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(y[static_cast<size_t>(i)], eightLaneOrderOutput(line.data() + i * factor, reversedTaps)) << "output " << i;
    }
}
#endif

TEST(NodesResampler, UpsamplerAtFactorEightGivesTheSameBitsInBlocksAsSampleBySample)
{
    // Every way through the factor-8 up-sampler (four inputs at once, one at a time, wide or not)
    // sums each branch in the same order.
    constexpr int factor = 8;
    constexpr int n = 1500;
    const auto x = sine(2718.0, 0.6, n);
    PolyphaseResampler whole, single;
    whole.setFactor(factor);
    single.setFactor(factor);
    std::vector<float> highWhole(static_cast<size_t>(n * factor)), highSingle(highWhole.size());
    for (int start = 0; start < n; start += 300)
        whole.upsample(x.data() + start, 300, highWhole.data() + start * factor);
    for (int i = 0; i < n; ++i)
        single.upsample(x.data() + i, 1, highSingle.data() + i * factor);
    for (size_t i = 0; i < highWhole.size(); ++i)
        ASSERT_EQ(highWhole[i], highSingle[i]) << "high-rate sample " << i;
}
