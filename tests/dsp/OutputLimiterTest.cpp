#include "dsp/amp/OutputLimiter.h"
#include "engine/GenericNodeWrapper.h"

#include "AmpDynamicsSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

using Kordo::DSP::OutputLimiter;

TEST(OutputLimiterSettings, NeverExceedsFullScale)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        for (const int blockSize : { 1, 64, 512, 4096 })
        {
            SCOPED_TRACE(testing::Message() << rate << " Hz, blocks of " << blockSize);
            auto limiter = std::make_unique<OutputLimiter::Processor>();
            limiter->prepare(OutputLimiter::makeSpec(rate, blockSize));
            OutputLimiter::configure(*limiter);

            // A tone that jumps from quiet to +30 dB, with a spike on top.
            auto left = ampdyn::sine(110.0, rate, 16384, 0.1f);
            for (size_t i = 4096; i < left.size(); ++i)
                left[i] *= 300.0f;
            left[5000] = 1000.0f;
            auto right = ampdyn::noise(16384, 20.0f);

            for (int start = 0; start < 16384; start += blockSize)
            {
                const int n = std::min(blockSize, 16384 - start);
                limiter->process(left.data() + start, right.data() + start, n);
            }
            for (size_t i = 0; i < left.size(); ++i)
            {
                ASSERT_LE(std::abs(left[i]), 1.0f) << i;
                ASSERT_LE(std::abs(right[i]), 1.0f) << i;
            }
        }
    }
}

// The limiter computes the framework limiter's curve with the fast logarithm and exponential: its
// output must stay within a few millionths of the framework's (full scale is 1), on a signal that
// sweeps both stages through their whole range, at several rates and block sizes.
TEST(OutputLimiterSettings, FollowsTheFrameworkLimiterWithinAFewMillionths)
{
    constexpr int length = 48000;
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int blockSize : { 1, 37, 512 })
        {
            SCOPED_TRACE(testing::Message() << rate << " Hz, blocks of " << blockSize);
            auto ours = std::make_unique<OutputLimiter::Processor>();
            ours->prepare(OutputLimiter::makeSpec(rate, blockSize));
            OutputLimiter::configure(*ours);
            auto framework = std::make_unique<juce::dsp::Limiter<float>>();
            framework->prepare(OutputLimiter::makeSpec(rate, blockSize));
            framework->setThreshold(OutputLimiter::thresholdDb);
            framework->setRelease(OutputLimiter::releaseMs);

            // Quiet, then rising through both thresholds to +30 dB, a spike, then falling back so
            // the releases run; noise on the right.
            auto left = ampdyn::sine(110.0, rate, length, 1.0f);
            for (int i = 0; i < length; ++i)
            {
                const double t = static_cast<double>(i) / length;
                left[static_cast<size_t>(i)] *= static_cast<float>(t < 0.5 ? 0.01 * std::pow(3000.0, 2.0 * t)
                                                                            : 30.0 * std::pow(0.001, 2.0 * (t - 0.5)));
            }
            left[20000] = 1000.0f;
            auto right = ampdyn::noise(length, 3.0f);
            auto expectedLeft = left, expectedRight = right;

            float worst = 0.0f;
            for (int start = 0; start < length; start += blockSize)
            {
                const int n = std::min(blockSize, length - start);
                ours->process(left.data() + start, right.data() + start, n);
                float* channels[] = { expectedLeft.data() + start, expectedRight.data() + start };
                juce::dsp::AudioBlock<float> block(channels, 2, static_cast<size_t>(n));
                framework->process(juce::dsp::ProcessContextReplacing<float>(block));
            }
            for (size_t i = 0; i < left.size(); ++i)
                worst = std::max({ worst, std::abs(left[i] - expectedLeft[i]), std::abs(right[i] - expectedRight[i]) });
            EXPECT_LT(worst, 4.0e-6f);
            EXPECT_GT(worst, 0.0f); // the signal did reach the stages' curves
        }
}

TEST(OutputLimiterSettings, SpecIsStereoAtTheHostRate)
{
    const auto spec = OutputLimiter::makeSpec(48000.0, 256);
    EXPECT_EQ(spec.sampleRate, 48000.0);
    EXPECT_EQ(spec.maximumBlockSize, 256u);
    EXPECT_EQ(spec.numChannels, 2u);
}

TEST(OutputLimiterMeter, GainReductionIsTheBlockPeakRatio)
{
    struct Case
    {
        float in, out, expected;
    };
    const Case cases[] = {
        { 2.0f, 1.0f, 0.5f },           // limited by 6 dB
        { 0.5f, 0.5f, 1.0f },           // untouched
        { 0.5f, 0.7f, 1.0f },           // made louder: still no reduction
        { 0.0f, 0.0f, 1.0f },           // silence
        { 0.0000005f, 0.0f, 1.0f },     // below the noise floor of the measure
        { std::numeric_limits<float>::infinity(), 1.0f, 1.0f },
        { 1.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f },
    };
    for (const auto& c : cases)
        EXPECT_EQ(OutputLimiter::measureGainReduction(c.in, c.out), c.expected) << c.in << " -> " << c.out;
}

namespace
{
/** The rig's limiter node: the limiter with its fixed settings in a stereo wrapper. */
struct LimiterNodeFixture
{
    LimiterNodeFixture()
    {
        node.prepare(48000.0, 512);
        OutputLimiter::configure(*limiter);
    }

    /** One block with the given samples on both channels; returns the left output. */
    std::vector<float> run(const std::vector<float>& left, const std::vector<float>& right)
    {
        node.clearInputs();
        node.getInputBuffer(0)->copyFrom(0, 0, left.data(), 512);
        node.getInputBuffer(0)->copyFrom(1, 0, right.data(), 512);
        juce::MidiBuffer midi;
        node.process(512, midi, 120.0f, 0.0);
        const auto* out = node.getOutputBuffer();
        lastRight.assign(out->getReadPointer(1), out->getReadPointer(1) + 512);
        return { out->getReadPointer(0), out->getReadPointer(0) + 512 };
    }

    std::unique_ptr<OutputLimiter::Processor> limiter = std::make_unique<OutputLimiter::Processor>();
    Kordo::Engine::GenericNodeWrapper<OutputLimiter::Processor> node { limiter.get(), nullptr, "limiter", 2 };
    std::vector<float> lastRight;
};

std::vector<float> withNonFinite(std::vector<float> v)
{
    v[5] = std::numeric_limits<float>::quiet_NaN();
    v[6] = std::numeric_limits<float>::infinity();
    v[7] = -std::numeric_limits<float>::infinity();
    return v;
}
} // namespace

TEST(OutputLimiterNode, OnItHoldsFullScaleAndForgetsNonFiniteInput)
{
    LimiterNodeFixture f;
    const auto loud = ampdyn::sine(220.0, 48000.0, 512, 8.0f);
    for (int block = 0; block < 20; ++block)
    {
        const auto out = f.run(block == 3 ? withNonFinite(loud) : loud, loud);
        for (int i = 0; i < 512; ++i)
        {
            ASSERT_TRUE(std::isfinite(out[static_cast<size_t>(i)]));
            ASSERT_LE(std::abs(out[static_cast<size_t>(i)]), 1.0f);
        }
    }

    // After the bad samples the left channel still follows its input like the right one: the
    // framework limiter keeps a NaN in its envelope for good and would answer with full-scale
    // DC, so the node must not let one reach it.
    const auto quiet = ampdyn::sine(220.0, 48000.0, 512, 0.1f);
    std::vector<float> out;
    for (int block = 0; block < 40; ++block)
        out = f.run(quiet, quiet);
    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR(out[static_cast<size_t>(i)], f.lastRight[static_cast<size_t>(i)], 1.0e-6f) << i;
}

TEST(OutputLimiterNode, OffItPassesTheSignalWithNonFiniteSamplesZeroed)
{
    LimiterNodeFixture f;
    f.node.setBypassed(true);
    const auto loud = ampdyn::sine(220.0, 48000.0, 512, 3.0f);
    const auto out = f.run(withNonFinite(loud), loud);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(out[static_cast<size_t>(i)], (i >= 5 && i <= 7) ? 0.0f : loud[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(f.lastRight, loud);
    EXPECT_EQ(f.node.getGainReduction(), 1.0f);
}

// A host splitting at every sample gets the quiet case's four followers in one vector: every
// sample and the followers it leaves must be those of longer blocks, bit for bit, through quiet
// and loud passages, silence, a NaN, a threshold move (whose make-up ramp takes the long path)
// and both settings of the second stage's release.
TEST(OutputLimiterSettings, OneSampleBlocksGiveTheLongerBlocksSamplesBitForBit)
{
    for (const float releaseMs : { OutputLimiter::releaseMs, 1000.0f })
    {
        SCOPED_TRACE(testing::Message() << "release " << releaseMs << " ms");
        auto split = std::make_unique<OutputLimiter::Processor>();
        auto whole = std::make_unique<OutputLimiter::Processor>();
        for (auto* limiter : { split.get(), whole.get() })
        {
            limiter->prepare(OutputLimiter::makeSpec(48000.0, 512));
            OutputLimiter::configure(*limiter);
            limiter->setRelease(releaseMs);
        }

        constexpr int length = 24000;
        auto left = ampdyn::sine(220.0, 48000.0, length, 0.05f);
        auto right = ampdyn::noise(length, 0.02f);
        for (int i = 0; i < length; ++i)
        {
            // Quiet, then past both thresholds, then silence, then quiet again.
            const float swell = i < 6000 ? 1.0f : i < 12000 ? 40.0f : i < 15000 ? 0.0f : 3.0f;
            left[static_cast<size_t>(i)] *= swell;
            right[static_cast<size_t>(i)] *= swell;
        }
        left[20000] = std::numeric_limits<float>::quiet_NaN();
        auto leftWhole = left, rightWhole = right;

        for (int start = 0; start < length; start += 100)
        {
            if (start == 18000)
                for (auto* limiter : { split.get(), whole.get() })
                    limiter->setThreshold(-3.0f);
            const int n = std::min(100, length - start);
            whole->process(leftWhole.data() + start, rightWhole.data() + start, n);
            for (int i = start; i < start + n; ++i)
                split->process(left.data() + i, right.data() + i, 1);
        }
        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_EQ(std::memcmp(&left[i], &leftWhole[i], sizeof(float)), 0) << "left " << i;
            ASSERT_EQ(std::memcmp(&right[i], &rightWhole[i], sizeof(float)), 0) << "right " << i;
        }
    }
}
