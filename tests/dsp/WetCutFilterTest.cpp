// The wet cut filters a chunk at a time against the same filters one sample at a time: the same
// samples, the same recovery from a non-finite sample and the same flush of a dying tail.
#include "dsp/effects/WetCutFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace Kordo::DSP;

namespace
{
struct Cuts
{
    MultiModeSvf lowLeft, highLeft, lowRight, highRight;

    Cuts()
    {
        for (auto* f : { &lowLeft, &lowRight })
            f->setup(MultiModeSvf::highPass, 200.0, 0.707, 0.0, 48000.0);
        for (auto* f : { &highLeft, &highRight })
            f->setup(MultiModeSvf::lowPass, 6000.0, 0.707, 0.0, 48000.0);
    }
};

struct Case
{
    const char* name;
    int badSample;    // index of a non-finite input on the left, or -1
    float level;      // of the noise burst
    int burstLength;  // samples of noise, then silence
};
} // namespace

TEST(WetCutFilter, ChunksFollowTheSampleBySampleFilters)
{
    const Case cases[] = {
        { "noise", -1, 0.5f, 4096 },
        { "not a number mid-chunk", 1000, 0.5f, 4096 },
        { "infinity at a chunk's start", 1024, 0.5f, 4096 },
        { "a tail dying into the flush", -1, 1.0e-12f, 300 },
    };
    for (const Case& c : cases)
    {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> noise(-c.level, c.level);
        std::vector<float> left(4096, 0.0f), right(4096, 0.0f);
        for (int i = 0; i < c.burstLength; ++i)
        {
            left[static_cast<size_t>(i)] = noise(random);
            right[static_cast<size_t>(i)] = noise(random);
        }
        if (c.badSample >= 0)
            left[static_cast<size_t>(c.badSample)] = c.badSample % 2 == 0 ? std::numeric_limits<float>::infinity()
                                                                         : std::numeric_limits<float>::quiet_NaN();

        Cuts single, chunked;
        std::vector<float> expectedLeft = left, expectedRight = right;
        for (size_t i = 0; i < left.size(); ++i)
        {
            expectedLeft[i] = cutSample<false>(single.highLeft, cutSample<true>(single.lowLeft, expectedLeft[i]));
            expectedRight[i] = cutSample<false>(single.highRight, cutSample<true>(single.lowRight, expectedRight[i]));
        }
        for (int start = 0; start < 4096; start += 64)
            cutChunk(chunked.lowLeft, chunked.highLeft, chunked.lowRight, chunked.highRight, left.data() + start,
                     right.data() + start, 64);

        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << c.name << " at " << i;
            ASSERT_EQ(left[i], expectedLeft[i]) << c.name << " at " << i;
            ASSERT_EQ(right[i], expectedRight[i]) << c.name << " at " << i;
        }
        EXPECT_EQ(chunked.lowLeft.s1, single.lowLeft.s1) << c.name;
        EXPECT_EQ(chunked.highRight.s2, single.highRight.s2) << c.name;
    }
}
