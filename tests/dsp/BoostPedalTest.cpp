#include "dsp/amp/BoostPedal.h"
#include "tests/dsp/PedalSignalKit.h"

#include <gtest/gtest.h>

namespace
{
// The gain the boost applies to each of numSamples samples of a constant 1.
std::vector<float> gainCurve(Kordo::DSP::BoostPedal& boost, int numSamples)
{
    std::vector<float> ones(static_cast<size_t>(numSamples), 1.0f);
    boost.process(ones.data(), numSamples);
    return ones;
}
} // namespace

TEST(BoostPedal, ZeroToTwentyDbRampsLinearlyOverTwentyMilliseconds)
{
    struct Case
    {
        double sampleRate;
        int rampLength;
    };
    for (const auto& c : { Case { 44100.0, 882 }, Case { 48000.0, 960 } })
    {
        Kordo::DSP::BoostPedal boost;
        boost.updateParameters(0.0f); // before prepare: jumps straight to 1
        boost.prepare(c.sampleRate);
        EXPECT_EQ(gainCurve(boost, 10), std::vector<float>(10, 1.0f));

        boost.updateParameters(20.0f);
        const auto curve = gainCurve(boost, c.rampLength + 100);
        for (int i = 0; i < c.rampLength; ++i)
            ASSERT_NEAR(curve[static_cast<size_t>(i)], 1.0f + 9.0f * static_cast<float>(i + 1) / static_cast<float>(c.rampLength), 1.0e-3f)
                << "sample " << i << " at " << c.sampleRate;
        EXPECT_LT(curve[static_cast<size_t>(c.rampLength - 2)], 10.0f);
        for (size_t i = static_cast<size_t>(c.rampLength - 1); i < curve.size(); ++i)
            ASSERT_EQ(curve[i], 10.0f) << "sample " << i;
    }
}

TEST(BoostPedal, UsualStartFadesInFromSilence)
{
    // The engine prepares first and configures afterwards: the boost comes in from 0.
    Kordo::DSP::BoostPedal boost;
    boost.prepare(44100.0);
    boost.updateParameters(0.0f);
    const auto curve = gainCurve(boost, 1000);
    EXPECT_NEAR(curve[0], 1.0f / 882.0f, 1.0e-6f);
    EXPECT_NEAR(curve[440], 441.0f / 882.0f, 1.0e-4f);
    EXPECT_EQ(curve[881], 1.0f);
    EXPECT_EQ(curve[999], 1.0f);
}

TEST(BoostPedal, RepeatedAndInterruptedTargets)
{
    Kordo::DSP::BoostPedal boost;
    boost.updateParameters(0.0f);
    boost.prepare(44100.0);
    boost.updateParameters(20.0f);
    const auto firstHalf = gainCurve(boost, 441);
    EXPECT_NEAR(firstHalf.back(), 5.5f, 1.0e-3f);

    // The same value again leaves the running ramp undisturbed.
    boost.updateParameters(20.0f);
    const auto secondHalf = gainCurve(boost, 441);
    EXPECT_EQ(secondHalf.back(), 10.0f);

    // A change during a ramp starts a fresh 20 ms ramp from where the gain is.
    boost.updateParameters(0.0f);
    gainCurve(boost, 441);
    boost.updateParameters(20.0f);
    const auto fresh = gainCurve(boost, 882);
    const float from = 5.5f;
    EXPECT_NEAR(fresh[0], from + (10.0f - from) / 882.0f, 1.0e-3f);
    EXPECT_EQ(fresh.back(), 10.0f);

    // -100 dB and below is silence.
    boost.updateParameters(-100.0f);
    gainCurve(boost, 882);
    EXPECT_EQ(gainCurve(boost, 4), std::vector<float>(4, 0.0f));
}

TEST(BoostPedal, ResetLeavesARunningRampAlone)
{
    Kordo::DSP::BoostPedal boost;
    boost.updateParameters(0.0f);
    boost.prepare(44100.0);
    boost.updateParameters(20.0f);
    gainCurve(boost, 100);
    boost.reset();
    EXPECT_TRUE(boost.gain.isSmoothing());

    // prepare, in contrast, ends the ramp at its target.
    boost.prepare(44100.0);
    EXPECT_EQ(gainCurve(boost, 1)[0], 10.0f);
}
