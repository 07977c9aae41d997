/*
 * Checks the post EQ and the stereo suite by feeding them sines, silence or damaged samples and
 * comparing levels, filter states or whole outputs with values worked out by hand. The EQ tests
 * mostly drive a bare GraphicEq in place, while the stereo tests go through Suite, which wires a
 * widener and a side filter into a node and copies audio in and out block by block. Parameters are
 * written straight into the processors' fields, so the matching update call has to follow before
 * the next run. Filter and delay states live on between runs of one object, and several tests
 * depend on that.
 */
#include "dsp/effects/GraphicEq.h"
#include "dsp/effects/PostEQNode.h"
#include "dsp/effects/SideAirFilter.h"
#include "dsp/effects/StereoSuiteNode.h"
#include "dsp/effects/StereoWidener.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;

// The phase is worked out in double from the sample index rather than accumulated, so long signals
// do not drift; sample 0 is always zero.
std::vector<float> sine(double hz, double rate, int n, float amplitude = 0.5f)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] = amplitude * static_cast<float>(std::sin(2.0 * pi * hz * i / rate));
    return x;
}

// Covers the half-open range from..to, which must not be empty because the sum is divided by its
// length. Callers start late in the signal to leave out filter settling.
float rms(const float* x, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return static_cast<float>(std::sqrt(sum / (to - from)));
}

/** One channel of the post EQ, prepared as the engine prepares it. */
GraphicEq preparedEq(double rate, int scratchSize = 1024)
{
    GraphicEq eq;
    eq.sampleRate = rate;
    for (auto& band : eq.bands)
        band.reset();
    // The scratch length sets the size of the pieces that process works in, so a test can choose
    // it independently of the block it passes.
    eq.scratch.setSize(1, scratchSize);
    return eq;
}

// With the default band of -1 all gains stay at 0 dB; otherwise one band gets db and the rest stay
// flat.
std::array<float, GraphicEq::numBands> gains(int band = -1, float db = 0.0f)
{
    std::array<float, GraphicEq::numBands> g {};
    if (band >= 0)
        g[static_cast<size_t>(band)] = db;
    return g;
}

/** The stereo suite as the engine builds and prepares it. */
struct Suite
{
    // The node receives the addresses of this object's own widener and side filter, so a Suite has
    // to stay where it was built. Both are prepared before the node, with the same rate and block
    // length.
    explicit Suite(double rate, int block = 512)
    {
        const juce::dsp::ProcessSpec spec { rate, static_cast<juce::uint32>(block), 2 };
        sideAir.prepare(spec);
        widener.prepare(spec);
        node.prepare(rate, block);
        node.setBypassed(false);
    }

    // Touches parameters and coefficients, not the audio history, so it can be called between two
    // runs to change settings in mid-stream. The modulation depth follows the spread: a spread of
    // 0.8 gives 0.12.
    void configure(float spread, float haas, float balance, float air)
    {
        sideAir.msBalance = balance;
        sideAir.msSideAir = air;
        sideAir.updateHighShelf();
        widener.spread = spread;
        widener.haas = haas;
        widener.modulationDepth = 0.15f * spread;
        widener.updateFilters();
    }

    /** Runs left/right through the node in blocks; returns the output. */
    std::array<std::vector<float>, 2> run(const std::vector<float>& left, const std::vector<float>& right, int block = 512)
    {
        // The length is taken from left, so right must be at least as long. Keep block within the
        // length given to the constructor, since the node's buffers are prepared for that.
        std::array<std::vector<float>, 2> out { std::vector<float>(left.size()), std::vector<float>(left.size()) };
        juce::MidiBuffer midi;
        for (size_t start = 0; start < left.size(); start += static_cast<size_t>(block))
        {
            // The last block may be shorter: 4800 samples in blocks of 512 make nine full blocks
            // and one of 192.
            const int n = static_cast<int>(std::min(left.size() - start, static_cast<size_t>(block)));
            auto* in = node.getInputBuffer(0);
            in->copyFrom(0, 0, left.data() + start, n);
            in->copyFrom(1, 0, right.data() + start, n);
            node.process(n, midi, 120.0f, 0.0);
            for (int ch = 0; ch < 2; ++ch)
                std::copy_n(node.getOutputBuffer()->getReadPointer(ch), n, out[static_cast<size_t>(ch)].data() + start);
        }
        return out;
    }

    // Declared before the node, which is built from pointers to both processors; members are
    // constructed in this order and destroyed in reverse, so the node never outlives them.
    Kordo::DSP::StereoWidener widener;
    SideAirFilter sideAir;
    Kordo::Engine::StereoSuiteNode node { &widener, &sideAir };
};
} // namespace

// The comparison is exact, so even a rounding error from a band at 0 dB would fail. The 4096
// samples also exceed the 1024-sample scratch.
TEST(PostEq, FlatBandsPassTheSignalBitForBit)
{
    auto eq = preparedEq(48000.0);
    eq.updateParameters(true, gains());
    const auto input = sine(440.0, 48000.0, 4096);
    auto x = input;
    eq.process(x.data(), static_cast<int>(x.size()));
    EXPECT_EQ(x, input);
}

TEST(PostEq, EachBandAddsHalfItsBellAtTheCentre)
{
    // The expected gain is the mean of unity and the bell's own gain. For 15 dB the bell is
    // 10^(15/20) = 5.623, and (1 + 5.623) / 2 = 3.312; for -15 dB it is 0.178, which gives 0.589.
    struct Case { int band; float db; float gain; };
    for (const auto& c : { Case { 5, 15.0f, 3.312f }, Case { 5, -15.0f, 0.589f }, Case { 2, 6.0f, 1.497f } })
    {
        auto eq = preparedEq(48000.0);
        eq.updateParameters(true, gains(c.band, c.db));
        auto x = sine(GraphicEq::bandFrequency(c.band), 48000.0, 48000);
        eq.process(x.data(), static_cast<int>(x.size()));
        // Measures the second half second, after the filter has settled, relative to the RMS of a
        // sine of amplitude 0.5, about 0.354.
        const float measured = rms(x.data(), 24000, 48000) / (0.5f / std::sqrt(2.0f));
        EXPECT_NEAR(measured, c.gain, 0.01f) << "band " << c.band << " at " << c.db << " dB";
    }
}

TEST(PostEq, TopBandStaysBelowNyquistAtLowRates)
{
    auto eq = preparedEq(32000.0);
    eq.updateParameters(true, gains(9, 6.0f));
    // 15680 Hz is 0.49 of the 32 kHz rate. At Nyquist, 16 kHz, the tangent would run off to
    // infinity; here g is about 31.8.
    EXPECT_FLOAT_EQ(eq.bands[9].g, static_cast<float>(std::tan(pi * 15680.0 / 32000.0)));
}

TEST(PostEq, DisabledPassesAndKeepsItsStatesForALaterEnable)
{
    auto eq = preparedEq(48000.0);
    eq.updateParameters(true, gains(3, 12.0f));
    auto x = sine(250.0, 48000.0, 1000);
    eq.process(x.data(), 1000);
    const float s1 = eq.bands[3].s1, s2 = eq.bands[3].s2;
    // Without a nonzero state the later equality checks would hold trivially.
    ASSERT_NE(s1, 0.0f);

    // The gain changes along with the disable, so the test also shows that new settings leave the
    // stored states alone while the EQ is off.
    eq.updateParameters(false, gains(3, -12.0f));
    const auto input = sine(250.0, 48000.0, 1000);
    auto y = input;
    eq.process(y.data(), 1000);
    EXPECT_EQ(y, input);
    EXPECT_EQ(eq.bands[3].s1, s1);
    EXPECT_EQ(eq.bands[3].s2, s2);

    // Enabled again: fresh coefficients, states carried over (rescaled only by a changed g).
    eq.updateParameters(true, gains(3, -12.0f));
    // A is the full amplitude ratio of the band's gain, dB over 20 rather than 40: -12 dB gives
    // about 0.251.
    EXPECT_FLOAT_EQ(eq.bands[3].A, std::pow(10.0f, -12.0f / 20.0f));
    // Rate and band are unchanged, hence so is g, and the state must come back exactly.
    EXPECT_EQ(eq.bands[3].s1, s1);
}

// With a scratch of 64, the 3000 samples take 46 full pieces and one of 56, while the large
// scratch holds them at once. Equal outputs show that the filter state carries across the piece
// boundaries.
TEST(PostEq, LongerBlocksThanTheScratchAreWorkedInPieces)
{
    auto small = preparedEq(48000.0, 64);
    auto large = preparedEq(48000.0, 4096);
    small.updateParameters(true, gains(6, 9.0f));
    large.updateParameters(true, gains(6, 9.0f));
    auto a = sine(2000.0, 48000.0, 3000);
    auto b = a;
    small.process(a.data(), 3000);
    large.process(b.data(), 3000);
    EXPECT_EQ(small.scratch.getNumSamples(), 64) << "never grows on the audio thread";
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_FLOAT_EQ(a[i], b[i]) << i;
}

// The 0.25 is a marker: a block of 2048 on a node prepared for 512 must return without writing to
// the output, neither processing nor clearing it.
TEST(PostEq, NodeLeavesItsOutputAloneForABlockLongerThanPrepared)
{
    auto left = preparedEq(48000.0), right = preparedEq(48000.0);
    Kordo::Engine::PostEQNode node(&left, &right);
    node.prepare(48000.0, 512);
    node.getOutputBuffer()->clear();
    node.getOutputBuffer()->setSample(0, 0, 0.25f);
    juce::MidiBuffer midi;
    node.process(2048, midi, 120.0f, 0.0);
    EXPECT_EQ(node.getOutputBuffer()->getSample(0, 0), 0.25f);
}

// Different tones and levels on the two channels would expose a swap or crosstalk at the defaults.
// Identical channels have no side signal, so balance -1 doubles them and balance 1, which leaves
// just the side, gives silence.
TEST(StereoSuite, DefaultsAndBalanceExtremes)
{
    const auto x = sine(700.0, 48000.0, 4800);
    const auto y = sine(300.0, 48000.0, 4800, 0.3f);

    Suite defaults(48000.0);
    defaults.configure(0.0f, 0.0f, 0.0f, 0.0f);
    auto out = defaults.run(x, y);
    for (size_t i = 0; i < x.size(); ++i)
    {
        ASSERT_NEAR(out[0][i], x[i], 1e-6f) << i;
        ASSERT_NEAR(out[1][i], y[i], 1e-6f) << i;
    }

    Suite toMid(48000.0);
    toMid.configure(0.0f, 0.0f, -1.0f, 0.0f);
    out = toMid.run(x, x);
    for (size_t i = 0; i < x.size(); ++i)
    {
        ASSERT_NEAR(out[0][i], 2.0f * x[i], 1e-6f);
        ASSERT_NEAR(out[1][i], 2.0f * x[i], 1e-6f);
    }

    Suite toSide(48000.0);
    toSide.configure(0.0f, 0.0f, 1.0f, 0.0f);
    out = toSide.run(x, x);
    EXPECT_LT(rms(out[0].data(), 0, 4800) + rms(out[1].data(), 0, 4800), 1e-7f);
}

TEST(StereoSuite, HaasCrossFeedsTheOtherChannelLate)
{
    // The delays are 20 ms and 25 ms at 48 kHz, and the feed is half the haas value. What is fed
    // across is taken from the direct channel, so the left keeps 0.75 or 0.5 of its level.
    struct Case { float haas; int delay; float feed; };
    for (const auto& c : { Case { 0.5f, 960, 0.25f }, Case { 1.0f, 1200, 0.5f } })
    {
        Suite suite(48000.0);
        suite.configure(0.0f, c.haas, 0.0f, 0.0f);
        const auto left = sine(500.0, 48000.0, 9600);
        const std::vector<float> silence(left.size(), 0.0f);
        const auto out = suite.run(left, silence);

        EXPECT_LT(rms(out[1].data(), 0, c.delay - 2), 1e-6f) << "nothing reaches the right before the delay";
        // The window starts well after the longer delay of 1200 samples and holds exactly 50
        // periods of 500 Hz.
        const float input = rms(left.data(), 4800, 9600);
        EXPECT_NEAR(rms(out[0].data(), 4800, 9600) / input, 1.0f - c.feed, 0.01f);
        EXPECT_NEAR(rms(out[1].data(), 4800, 9600) / input, c.feed, 0.01f);
        // Forty samples after the delay the tone is at 150 degrees, where the sine is 0.5; at a
        // feed of 0.25 that is about 0.06, far above the threshold.
        EXPECT_GT(std::abs(out[1][static_cast<size_t>(c.delay + 40)]), 1e-3f);
    }
}

TEST(StereoSuite, SpreadBlendsTheSweptAllPassesThreeQuarters)
{
    Suite suite(48000.0);
    suite.configure(1.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(suite.widener.modulationDepth, 0.15f);

    // A quarter of the LFO period in, the sections have swung the most: left up, right down.
    const int quarter = static_cast<int>(48000.0 / 0.35 / 4.0);
    const std::vector<float> silence(static_cast<size_t>(quarter + 64), 0.0f);
    suite.run(silence, silence);
    // Rebuilds the first left section's coefficient from the LFO value the widener last used, so
    // the check does not depend on exactly when the coefficients were refreshed.
    const double gLeft = std::tan(pi * 180.0 * (1.0 + suite.widener.modulationValue * 0.15) / 48000.0);
    EXPECT_NEAR(suite.widener.allPasses[0].g, gLeft, 1e-6);
    EXPECT_GT(std::abs(suite.widener.modulationValue), 0.99f);
    // Inverts g = tan(pi * f / rate) to get the corner back in Hz. At full swing 180 Hz moves by
    // 27 Hz and 240 Hz by 36 Hz.
    const double leftHz = std::atan(suite.widener.allPasses[0].g) * 48000.0 / pi;
    const double rightHz = std::atan(suite.widener.allPasses[4].g) * 48000.0 / pi;
    EXPECT_NEAR(std::abs(leftHz / 180.0 - 1.0), 0.15, 0.002);
    EXPECT_NEAR(std::abs(rightHz / 240.0 - 1.0), 0.15, 0.002);
    EXPECT_LT((leftHz / 180.0 - 1.0) * (rightHz / 240.0 - 1.0), 0.0) << "left and right swing opposite";

    // The wet signal is mixed at 75 %: a steady tone keeps a quarter of its dry self in phase.
    Suite wide(48000.0);
    wide.configure(1.0f, 0.0f, 0.0f, 0.0f);
    const auto x = sine(1000.0, 48000.0, 4800);
    const auto out = wide.run(x, x);
    // Projects the output onto the input, skipping the first 2400 samples; an unchanged signal
    // would give a ratio of 1.
    double dry = 0.0, norm = 0.0;
    for (size_t i = 2400; i < x.size(); ++i)
    {
        dry += out[0][i] * x[i];
        norm += x[i] * x[i];
    }
    EXPECT_LT(dry / norm, 0.99) << "the blend changes the signal";
}

TEST(StereoSuite, RecoversFromANonFiniteSample)
{
    Suite suite(48000.0);
    suite.configure(0.5f, 0.5f, 0.2f, 0.8f);
    auto left = sine(400.0, 48000.0, 4800);
    auto right = left;
    left[100] = std::numeric_limits<float>::quiet_NaN();
    right[200] = std::numeric_limits<float>::infinity();
    const auto out = suite.run(left, right);
    for (const auto& channel : out)
        for (float v : channel)
            ASSERT_TRUE(std::isfinite(v));
    // Finite output alone could be plain silence, so the level is checked too. The window starts
    // at 3600, long after a delay of about 960 samples could have brought the bad samples round
    // again.
    EXPECT_GT(rms(out[0].data(), 3600, 4800), 0.05f) << "still sounding after the bad samples";
    EXPECT_GT(rms(out[1].data(), 3600, 4800), 0.05f);
}

TEST(StereoSuite, StillSectionsKeepFilteringWhateverTheBlockLength)
{
    // Without modulation the all-passes are filtered in gathered pieces rather than per refresh
    // run. With no spread their output is not heard, but their states are: once the spread moves
    // up, every block length must play the same sweep (to within the filters' rounding, which
    // depends on where pieces start), and a widener whose sections never ran would be far off.
    const int half = 24000;
    auto left = sine(300.0, 48000.0, 2 * half, 0.4f);
    const auto high = sine(2900.0, 48000.0, 2 * half, 0.2f);
    auto right = sine(450.0, 48000.0, 2 * half, 0.3f);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] += high[i];

    // Plays the first half with no spread and returns just the second half, after the spread has
    // gone up on the same Suite. A new Suite per call keeps the block lengths independent.
    const auto render = [&](int block)
    {
        Suite suite(48000.0, 512);
        suite.configure(0.0f, 0.4f, 0.0f, 0.0f);
        const std::vector<float> firstL(left.begin(), left.begin() + half), firstR(right.begin(), right.begin() + half);
        const std::vector<float> secondL(left.begin() + half, left.end()), secondR(right.begin() + half, right.end());
        suite.run(firstL, firstR, block);
        suite.configure(0.8f, 0.4f, 0.0f, 0.0f);
        return suite.run(secondL, secondR, block);
    };

    const auto reference = render(32);
    // The control: it gets the second half alone, without the history that the first half leaves
    // behind.
    Suite fresh(48000.0, 512);
    fresh.configure(0.8f, 0.4f, 0.0f, 0.0f);
    const std::vector<float> secondL(left.begin() + half, left.end()), secondR(right.begin() + half, right.end());
    const auto unfiltered = fresh.run(secondL, secondR, 32);
    float apart = 0.0f;
    // Looks at the first 2000 samples, about 42 ms, where missing history shows before the filters
    // forget it.
    for (size_t i = 0; i < 2000; ++i)
        apart = std::max(apart, std::abs(unfiltered[0][i] - reference[0][i]));
    ASSERT_GT(apart, 1.0e-2f) << "sections that never ran must sound different";

    // 37 does not divide the 24000 samples of a half, so each half ends in a block of 24 and the
    // pieces fall at odd places.
    for (const int block : { 1, 37, 128, 512 })
    {
        SCOPED_TRACE(block);
        const auto out = render(block);
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < out[ch].size(); ++i)
                ASSERT_NEAR(out[ch][i], reference[ch][i], 2.0e-6f) << ch << " " << i;
    }
}
