/*
 * Tests the power amp stage at 192 kHz: its level-dependent sag, gain, two shelves, bypasses and
 * its behaviour on empty, broken or very short blocks. Each test starts from a flat snapshot,
 * changes the fields it needs and hands it to updateParameters before processing in place. The sag
 * followers keep their state between process calls, so steady levels are reached by feeding
 * constant blocks for about two seconds, and expected values come from the closed form of the
 * settled gain.
 */
#include "dsp/amp/PowerAmpSimulator.h"
#include "core/ParameterSnapshot.h"
#include "ShortBlockStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using Kordo::DSP::PowerAmpSimulator;

namespace
{
constexpr double powerAmpTestRate = 192000.0;

// Unity gain and both shelves at 0 dB. Sag keeps the snapshot's default, so a test that needs a
// certain sag must set it itself.
ParameterSnapshot powerAmpFlatSnapshot()
{
    ParameterSnapshot s;
    s.paGain = 1.0f;
    s.paPresenceGain = 0.0f;
    s.paDepthGain = 0.0f;
    return s;
}

// Advances the amp's followers and leaves them settled at this level, which the reset test relies
// on.
float powerAmpSettledDc(PowerAmpSimulator& amp, float level)
{
    std::vector<float> block(4096, level);
    for (int rep = 0; rep < 100; ++rep) // about 2 s at 192 kHz
    {
        // process overwrites the block, so it is refilled each time; otherwise the amp would be
        // fed its own output.
        std::fill(block.begin(), block.end(), level);
        amp.process(block.data(), static_cast<int>(block.size()));
    }
    return block.back();
}

// The fixed seed makes each call with the same arguments return the same noise, so runs can be
// compared and failures repeat.
std::vector<float> powerAmpNoise(int n, float amplitude)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-amplitude, amplitude);
    std::vector<float> v(static_cast<size_t>(n));
    for (auto& x : v)
        x = d(rng);
    return v;
}
} // namespace

TEST(PowerAmpSimulatorTest, FullSagSettlesAtTheTanhOfTheRectifiedLevel)
{
    // A positive sample enters the follower fully, a negative one at 0.3 of its size.
    struct Case { float level; float expected; };
    // At full sag the settled gain is 1 - tanh(1.8 * follower level). An input of -1 enters as
    // 0.3, so the argument is 0.54; an input of 0.25 gives 0.45, a gain of about 0.578 and an
    // output near 0.145.
    const Case cases[] = {
        { 1.0f, 1.0f - std::tanh(1.8f) },          // gain 0.0532
        { -1.0f, -(1.0f - std::tanh(0.54f)) },     // gain 0.507
        { 0.25f, 0.25f * (1.0f - std::tanh(0.45f)) },
    };
    for (const auto& c : cases)
    {
        auto s = powerAmpFlatSnapshot();
        s.paSag = 1.0f;
        PowerAmpSimulator amp;
        amp.updateParameters(s, powerAmpTestRate);
        EXPECT_NEAR(powerAmpSettledDc(amp, c.level), c.expected, 1.0e-3f) << c.level;
    }
    // Ties the rounded gains quoted beside the cases to the formula.
    EXPECT_NEAR(1.0f - std::tanh(1.8f), 0.0532f, 1.0e-4f);
    EXPECT_NEAR(1.0f - std::tanh(0.54f), 0.507f, 1.0e-3f);
}

TEST(PowerAmpSimulatorTest, EitherBypassIsBitExact)
{
    // Pass 0 sets the bypass of the whole amp, pass 1 that of the power amp alone; each must be
    // enough by itself.
    for (int which = 0; which < 2; ++which)
    {
        auto s = powerAmpFlatSnapshot();
        // Sag, gain and shelves are all set far from neutral, so any stage still running would
        // change the samples.
        s.paSag = 1.0f;
        s.paGain = 2.0f;
        s.paPresenceGain = 15.0f;
        s.paDepthGain = -15.0f;
        (which == 0 ? s.ampBypass : s.powerAmpBypass) = 1.0f;
        PowerAmpSimulator amp;
        amp.updateParameters(s, powerAmpTestRate);
        const auto input = powerAmpNoise(20000, 1.5f);
        auto output = input;
        amp.process(output.data(), static_cast<int>(output.size()));
        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_EQ(output[i], input[i]) << "bypass " << which << " sample " << i;
    }
}

// The check starts at sample 0, so a new amp must begin at its set gain of 1.7 rather than ramp up
// to it.
TEST(PowerAmpSimulatorTest, WithoutSagTheOutputIsTheInputTimesTheGain)
{
    auto s = powerAmpFlatSnapshot();
    s.paSag = 0.0f;
    s.paGain = 1.7f;
    PowerAmpSimulator amp;
    amp.updateParameters(s, powerAmpTestRate);
    const auto input = powerAmpNoise(20000, 1.0f);
    auto output = input;
    amp.process(output.data(), static_cast<int>(output.size()));
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR(output[i], 1.7f * input[i], 1.0e-5f) << i;
}

TEST(PowerAmpSimulatorTest, SagTimesHaveFloors)
{
    // Attack below 5 ms acts as 5 ms, release below 60 ms as 60 ms; longer times are used as given.
    auto run = [](float attack, float release)
    {
        auto s = powerAmpFlatSnapshot();
        s.paSag = 1.0f;
        s.paSagAttack = attack;
        s.paSagRelease = release;
        PowerAmpSimulator amp;
        amp.updateParameters(s, powerAmpTestRate);
        std::vector<float> v(8192, 0.2f);
        std::fill(v.begin(), v.begin() + 4096, 0.8f);
        amp.process(v.data(), 8192);
        return v;
    };
    // Values under the floors must give exactly the same samples as the floors themselves. The two
    // checks after it show that the signal does respond to each time, without which this equality
    // would mean little.
    EXPECT_EQ(run(0.1f, 1.0f), run(5.0f, 60.0f));
    EXPECT_NE(run(20.0f, 60.0f), run(5.0f, 60.0f));
    EXPECT_NE(run(5.0f, 500.0f), run(5.0f, 60.0f));
}

TEST(PowerAmpSimulatorTest, ShelvesReachTheirGains)
{
    struct Case { float depthDb; float presenceDb; double hz; double expectedDb; };
    // Each tone lies well inside the shelf under test, whose corners are 100 Hz for depth and 3000
    // Hz for presence. The last case lies a decade above the depth corner, where the boost must
    // have vanished.
    const Case cases[] = {
        { 9.0f, 0.0f, 20.0, 9.0 },
        { -9.0f, 0.0f, 5.0, -9.0 }, // cuts of this shelf form settle further below the corner
        { 0.0f, 12.0f, 20000.0, 12.0 },
        { 9.0f, 0.0f, 1000.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        auto s = powerAmpFlatSnapshot();
        s.paSag = 0.0f;
        s.paDepthGain = c.depthDb;
        s.paDepthFreq = 100.0f;
        s.paPresenceGain = c.presenceDb;
        s.paPresenceFreq = 3000.0f;
        PowerAmpSimulator amp;
        amp.updateParameters(s, powerAmpTestRate);
        // One second of signal; the peak is read from the second half, after the filters settle.
        // Even the 5 Hz tone completes two and a half cycles there, so its crest is caught.
        const int n = static_cast<int>(powerAmpTestRate);
        std::vector<float> v(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            v[static_cast<size_t>(i)] = 0.1f * static_cast<float>(std::sin(2.0 * M_PI * c.hz * i / powerAmpTestRate));
        amp.process(v.data(), n);
        float peak = 0.0f;
        for (size_t i = static_cast<size_t>(n / 2); i < v.size(); ++i)
            peak = std::max(peak, std::abs(v[i]));
        // Output peak over the input amplitude of 0.1, in dB: a 9 dB boost means a peak of about
        // 0.282.
        EXPECT_NEAR(20.0 * std::log10(peak / 0.1), c.expectedDb, 0.5) << c.hz << " Hz";
    }
}

TEST(PowerAmpSimulatorTest, EmptyBlockChangesNothingAndResetClearsFollowers)
{
    auto s = powerAmpFlatSnapshot();
    s.paSag = 1.0f;
    PowerAmpSimulator amp;
    amp.updateParameters(s, powerAmpTestRate);
    // Brings both followers to a nonzero level, so that a change by the empty block or a reset
    // that does nothing would show.
    powerAmpSettledDc(amp, 0.5f);
    const float envelope = amp.sagEnvelope;
    const float smoothed = amp.sagSmoothed;
    float dummy = 1.0f;
    amp.process(&dummy, 0);
    EXPECT_EQ(dummy, 1.0f);
    EXPECT_EQ(amp.sagEnvelope, envelope);
    EXPECT_EQ(amp.sagSmoothed, smoothed);

    amp.reset();
    EXPECT_EQ(amp.sagEnvelope, 0.0f);
    EXPECT_EQ(amp.sagSmoothed, 0.0f);
}

TEST(PowerAmpSimulatorTest, OutputStaysFiniteForExtremeSettingsAndBadInput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<ParameterSnapshot> settings;
    // Finite but extreme: sag times under their floors, a presence corner far above the 96 kHz
    // Nyquist limit and a depth corner at zero.
    auto hot = powerAmpFlatSnapshot();
    hot.paGain = 2.0f;
    hot.paSag = 1.0f;
    hot.paSagAttack = 0.1f;
    hot.paSagRelease = 1.0f;
    hot.paPresenceGain = 15.0f;
    hot.paDepthGain = 15.0f;
    hot.paPresenceFreq = 1.0e6f;
    hot.paDepthFreq = 0.0f;
    settings.push_back(hot);
    // Settings that are themselves NaN or infinite, which must not reach the output either.
    auto broken = powerAmpFlatSnapshot();
    broken.paSag = nan;
    broken.paSagAttack = nan;
    broken.paSagRelease = -inf;
    broken.paGain = inf;
    settings.push_back(broken);

    for (size_t k = 0; k < settings.size(); ++k)
    {
        // One amp serves all four block sizes, so whatever the infinity at the end of one run
        // leaves in its state would show up in the next.
        PowerAmpSimulator amp;
        amp.updateParameters(settings[k], powerAmpTestRate);
        for (int blockSize : { 1, 13, 256, 4096 })
        {
            auto v = powerAmpNoise(blockSize * 3, 3.0f);
            // The NaN opens the first block and the infinity closes the third, so later blocks
            // must stay finite after the NaN. At block size 1 each bad sample is a block of its
            // own.
            v[0] = nan;
            v[v.size() - 1] = inf;
            for (int b = 0; b < 3; ++b)
                amp.process(v.data() + b * blockSize, blockSize);
            for (float x : v)
                ASSERT_TRUE(std::isfinite(x)) << "setting " << k << " block " << blockSize;
        }
    }

    // After a broken setting, sane settings bring the sound back.
    PowerAmpSimulator amp;
    amp.updateParameters(broken, powerAmpTestRate);
    auto v = powerAmpNoise(4096, 1.0f);
    amp.process(v.data(), 4096);
    amp.updateParameters(powerAmpFlatSnapshot(), powerAmpTestRate);
    // The flat snapshot's default sag of 0.2 applies here: 1.8 * 0.5 = 0.9, tanh(0.9) is about
    // 0.716, and the settled output is about 0.428.
    EXPECT_NEAR(powerAmpSettledDc(amp, 0.5f), 0.5f * (1.0f - 0.2f * std::tanh(0.9f)), 1.0e-3f);
}

TEST(PowerAmpSimulatorTest, ShortBlocksGiveTheStreamOfLongOnes)
{
    // Small host blocks reach the stage as a few samples at a time and take a path of their own,
    // also while the gain ramps to a new setting.
    auto s = powerAmpFlatSnapshot();
    s.paSag = 0.8f;
    s.paPresenceGain = 4.0f;
    s.paDepthGain = -3.0f;
    PowerAmpSimulator whole, split;
    whole.updateParameters(s, powerAmpTestRate);
    split.updateParameters(s, powerAmpTestRate);
    // Both amps start with identical settings and get the same noise, so a difference can come
    // just from how the stream is cut up.
    const float worst = shortBlockStreamDifference(whole, split, powerAmpNoise(6000, 0.8f),
                                                   [&](PowerAmpSimulator& amp)
                                                   {
                                                       // Halves the gain from 1.0 to start the ramp. It
                                                       // assigns a fixed value instead of scaling the
                                                       // shared snapshot, so running it once per amp gives
                                                       // both the same target.
                                                       s.paGain = 0.5f;
                                                       amp.updateParameters(s, powerAmpTestRate);
                                                   });
    EXPECT_LT(worst, 1.0e-5f);
}
