#include "dsp/amp/ResonanceTamer.h"

#include "AmpDynamicsSignals.h"

#include <gtest/gtest.h>

#include <memory>

using Kordo::DSP::ResonanceTamer;

namespace
{
constexpr double rate = 48000.0;

std::unique_ptr<ResonanceTamer> makeTamer(bool enabled, float sensitivity, float frequency, float depthDb)
{
    auto tamer = std::make_unique<ResonanceTamer>();
    tamer->prepare(512, rate);
    tamer->updateParameters(enabled, sensitivity, frequency, depthDb);
    return tamer;
}

struct ToneResult
{
    double changeDb;
    double projection; // > 0: in phase with the input, < 0: inverted
};

ToneResult runTone(ResonanceTamer& tamer, double frequency, float amplitude)
{
    const auto in = ampdyn::sine(frequency, rate, 48000, amplitude);
    auto out = in;
    for (int start = 0; start < 48000; start += 512)
        tamer.process(out.data() + start, 512 > 48000 - start ? 48000 - start : 512);
    return { ampdyn::toDb(ampdyn::rms(out, 24000, 48000) / ampdyn::rms(in, 24000, 48000)),
             ampdyn::projection(in, out, 24000, 48000) };
}
} // namespace

TEST(ResonanceTamerSettings, SensitivityBecomesTheDetectorGain)
{
    const std::pair<float, float> cases[] = { { 0.0f, 0.1f }, { 0.5f, 0.75f }, { 1.0f, 1.5f }, { 2.0f, 2.0f } };
    for (const auto& [param, gain] : cases)
        EXPECT_NEAR(makeTamer(true, param, 3500.0f, 6.0f)->getSensitivity(), gain, 1.0e-6f) << param;
}

TEST(ResonanceTamerSettings, EnabledOnlyWithTheSwitchAndSomeDepth)
{
    EXPECT_FALSE(makeTamer(true, 0.5f, 3500.0f, 0.0f)->isEnabled());
    EXPECT_FALSE(makeTamer(true, 0.5f, 3500.0f, 0.01f)->isEnabled());
    EXPECT_FALSE(makeTamer(false, 0.5f, 3500.0f, 18.0f)->isEnabled());
    EXPECT_TRUE(makeTamer(true, 0.5f, 3500.0f, 0.02f)->isEnabled());

    // Disabled, the signal passes untouched.
    auto tamer = makeTamer(false, 1.0f, 3500.0f, 18.0f);
    const auto in = ampdyn::sine(3500.0, rate, 4800, 0.9f);
    auto out = in;
    tamer->process(out.data(), 4800);
    EXPECT_EQ(out, in);
}

TEST(ResonanceTamerSettings, FiltersMoveOnlyForChangesAboveTenHertz)
{
    auto tamer = makeTamer(true, 1.0f, 3500.0f, 18.0f);
    struct Step
    {
        float requested;
        float expected;
    };
    const Step steps[] = { { 3505.0f, 3500.0f }, { 3511.0f, 3511.0f }, { 3520.0f, 3511.0f },
                           { 1000.0f, 2000.0f }, { 9000.0f, 5000.0f }, { 4995.0f, 5000.0f } };
    for (const auto& step : steps)
    {
        tamer->updateParameters(true, 1.0f, step.requested, 18.0f);
        EXPECT_EQ(tamer->getFrequency(), step.expected) << step.requested;
    }

    // Where the filters are is heard: a loud tone at 3511 Hz is cut once they have moved there
    // from 3500 Hz, a tone 1 kHz away is not.
    auto moved = makeTamer(true, 1.0f, 2500.0f, 18.0f);
    EXPECT_LT(runTone(*moved, 2500.0, 0.8f).changeDb, -15.0);
    EXPECT_GT(runTone(*moved, 3500.0, 0.8f).changeDb, -3.0);
}

TEST(ResonanceTamerSound, FullDepthCutsTheTargetBy18dBWithoutInverting)
{
    auto tamer = makeTamer(true, 1.0f, 3500.0f, 18.0f);
    const auto result = runTone(*tamer, 3500.0, 0.9f);
    EXPECT_NEAR(result.changeDb, -18.0, 1.0);
    EXPECT_GT(result.projection, 0.0);
}

TEST(ResonanceTamerSound, DepthLimitsTheCut)
{
    // A band level asking for more than the depth is held at it: 6 dB, gain 0.501, in phase.
    for (const float depth : { 3.0f, 6.0f, 12.0f })
    {
        SCOPED_TRACE(depth);
        auto tamer = makeTamer(true, 1.0f, 4000.0f, depth);
        const auto result = runTone(*tamer, 4000.0, 0.9f);
        EXPECT_NEAR(result.changeDb, -depth, 0.5);
        EXPECT_GT(result.projection, 0.0);
    }
}

TEST(ResonanceTamerSound, QuietBandsAndDistantTonesPassAlmostUnchanged)
{
    auto tamer = makeTamer(true, 0.5f, 3500.0f, 18.0f);
    EXPECT_GT(runTone(*tamer, 3500.0, 0.005f).changeDb, -0.5);
    auto other = makeTamer(true, 1.0f, 3500.0f, 18.0f);
    EXPECT_GT(runTone(*other, 200.0, 0.9f).changeDb, -0.3);
}

TEST(ResonanceTamerSound, AStereoPairGetsOneCutSoItsImageStays)
{
    // A loud resonance panned left: one detector on the pair's mid and one cut for both, so the
    // right channel keeps its share of the level instead of wandering in the image.
    auto stereo = makeTamer(true, 1.0f, 3500.0f, 18.0f);
    const auto tone = ampdyn::sine(3500.0, rate, 48000, 0.9f);
    auto left = tone;
    std::vector<float> right(tone.size());
    for (size_t i = 0; i < tone.size(); ++i)
        right[i] = 0.3f * tone[i];
    stereo->process(left.data(), right.data(), 48000);
    EXPECT_LT(ampdyn::toDb(ampdyn::rms(left, 24000, 48000) / ampdyn::rms(tone, 24000, 48000)), -6.0);
    EXPECT_NEAR(ampdyn::rms(right, 24000, 48000) / ampdyn::rms(left, 24000, 48000), 0.3, 1.0e-3);

    // A mono source on both channels is tamed exactly as on one channel.
    auto mono = makeTamer(true, 1.0f, 3500.0f, 18.0f);
    auto pair = makeTamer(true, 1.0f, 3500.0f, 18.0f);
    auto single = tone, both = tone, copy = tone;
    mono->process(single.data(), 48000);
    pair->process(both.data(), copy.data(), 48000);
    EXPECT_EQ(both, single);
    EXPECT_EQ(copy, single);
}
