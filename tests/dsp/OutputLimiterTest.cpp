#include "dsp/amp/OutputLimiter.h"

#include "AmpDynamicsSignals.h"

#include <gtest/gtest.h>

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
                float* channels[] = { left.data() + start, right.data() + start };
                juce::dsp::AudioBlock<float> block(channels, 2, static_cast<size_t>(n));
                limiter->process(juce::dsp::ProcessContextReplacing<float>(block));
            }
            for (size_t i = 0; i < left.size(); ++i)
            {
                ASSERT_LE(std::abs(left[i]), 1.0f) << i;
                ASSERT_LE(std::abs(right[i]), 1.0f) << i;
            }
        }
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
