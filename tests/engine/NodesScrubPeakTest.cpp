#include "engine/NodeMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Kordo::Engine::copyScrubbed;
using Kordo::Engine::NodePeakMeter;
using Kordo::Engine::scrubAndPeak;

namespace
{
/** Two channels of n samples: a quiet ramp on the left, a signed ramp scaled by 3 on the right. */
juce::AudioBuffer<float> scrubPeakFixture(int n)
{
    juce::AudioBuffer<float> buffer(2, n);
    for (int i = 0; i < n; ++i)
    {
        buffer.setSample(0, i, 0.01f * static_cast<float>(i % 7));
        buffer.setSample(1, i, (i % 2 == 0 ? -3.0f : 3.0f) * static_cast<float>(i + 1) / static_cast<float>(n));
    }
    return buffer;
}
} // namespace

// The fused scan must agree with a scrub followed by the meter's own scan, whatever the length
// (inside and beyond a vector's width), wherever a bad value sits and whichever kind it is.
TEST(NodesScrubPeak, FusedScanEqualsScrubThenPeak)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const int n : { 1, 3, 8, 17, 128, 131 })
        for (const float bad : { 0.5f, nan, inf, -inf, -std::numeric_limits<float>::max() })
            for (const int at : { 0, n / 2, n - 1 })
            {
                auto source = scrubPeakFixture(n);
                source.setSample(1, at, bad);

                auto expected = source;
                Kordo::Engine::scrubNonFinite(expected, n);
                const float expectedPeak = NodePeakMeter::blockPeak(expected, n);

                auto inPlace = source;
                EXPECT_EQ(scrubAndPeak(inPlace, n), expectedPeak) << n << " " << bad << " " << at;

                juce::AudioBuffer<float> copied(2, n + 5);
                copied.clear();
                EXPECT_EQ(copyScrubbed(copied, source, 2, n), expectedPeak) << n << " " << bad << " " << at;

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                    {
                        ASSERT_EQ(inPlace.getSample(ch, i), expected.getSample(ch, i)) << n << " " << ch << " " << i;
                        ASSERT_EQ(copied.getSample(ch, i), expected.getSample(ch, i)) << n << " " << ch << " " << i;
                    }
                EXPECT_EQ(copied.getSample(1, n), 0.0f); // nothing written past the block
            }
}

TEST(NodesScrubPeak, ClearBuffersStayClearAndZeroTheCopy)
{
    juce::AudioBuffer<float> silent(2, 16);
    silent.clear();
    EXPECT_EQ(scrubAndPeak(silent, 16), 0.0f);
    EXPECT_TRUE(silent.hasBeenCleared());

    // A clear source over a written destination leaves zeros in the block, as copyFrom does.
    auto destination = scrubPeakFixture(16);
    EXPECT_EQ(copyScrubbed(destination, silent, 2, 8), 0.0f);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(destination.getSample(1, i), 0.0f);
    EXPECT_NE(destination.getSample(1, 8), 0.0f);

    // Only the named channels are copied.
    auto stereo = scrubPeakFixture(4);
    juce::AudioBuffer<float> target(2, 4);
    target.clear();
    EXPECT_FLOAT_EQ(copyScrubbed(target, stereo, 1, 4), 0.03f);
    EXPECT_EQ(target.getSample(1, 3), 0.0f);
}
