#include "engine/OversampledNodeWrapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Kordo::Engine;

namespace
{
/** Acts on each high-rate sample alone, so any split of the host blocks must give the same
    samples. A bounded curve: a huge finite input stays finite, an infinite one becomes NaN, so a
    missed scrub shows. */
struct PointwiseCurve
{
    void reset() {}
    void process(float* samples, int n)
    {
        for (int i = 0; i < n; ++i)
            samples[i] = samples[i] / (1.0f + std::abs(samples[i]));
    }
};

/** A signal with the values the wrapper must scrub or guard against: NaN, infinities and a
    step near the top of the float range, whose up-sampled overshoot overflows. */
std::vector<float> awkwardSignal(int n)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] = 0.8f * std::sin(0.0731f * static_cast<float>(i)) + 0.1f * std::sin(1.9f * static_cast<float>(i));
    x[40] = std::numeric_limits<float>::quiet_NaN();
    x[97] = std::numeric_limits<float>::infinity();
    x[98] = -std::numeric_limits<float>::infinity();
    for (int i = 150; i < 200; ++i)
        x[static_cast<size_t>(i)] = 3.3e38f;
    return x;
}
} // namespace

// The one-sample host block has a path of its own through the wrapper and both resamplers: it
// must give the samples and the scrubbed input of the block path, to the bit.
TEST(OversampledNodeWrapper, OneSampleBlocksEqualTheBlockPath)
{
    constexpr int n = 400;
    constexpr int pairBlock = 2;
    const auto x = awkwardSignal(n);
    juce::MidiBuffer midi;
    for (int factor : { 1, 2, 4, 8 })
    {
        SCOPED_TRACE(::testing::Message() << "factor " << factor);
        PointwiseCurve singleModule, pairModule;
        OversampledNodeWrapper<PointwiseCurve> single(&singleModule, "single", factor);
        OversampledNodeWrapper<PointwiseCurve> pairs(&pairModule, "pairs", factor);
        single.prepare(48000.0, 64);
        pairs.prepare(48000.0, 64);

        for (int start = 0; start < n; start += pairBlock)
        {
            pairs.clearInputs();
            for (int i = 0; i < pairBlock; ++i)
                pairs.getInputBuffer(0)->setSample(0, i, x[static_cast<size_t>(start + i)]);
            pairs.process(pairBlock, midi, 120.0f, 0.0);

            for (int i = 0; i < pairBlock; ++i)
            {
                single.clearInputs();
                single.getInputBuffer(0)->setSample(0, 0, x[static_cast<size_t>(start + i)]);
                single.process(1, midi, 120.0f, 0.0);
                const float y = single.getOutputBuffer()->getSample(0, 0);
                ASSERT_TRUE(std::isfinite(y)) << "sample " << start + i;
                ASSERT_EQ(y, pairs.getOutputBuffer()->getSample(0, i)) << "sample " << start + i;
                ASSERT_EQ(single.getInputBuffer(0)->getSample(0, 0), pairs.getInputBuffer(0)->getSample(0, i))
                    << "scrubbed input " << start + i;
            }
        }
        // The meter hears the one-sample blocks too.
        EXPECT_GT(single.getPeakLevel(0), 0.0f);
        EXPECT_TRUE(std::isfinite(single.getPeakLevel(0)));
    }
}
