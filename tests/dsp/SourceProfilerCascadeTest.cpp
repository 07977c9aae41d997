#include "dsp/amp/SourceProfilerCascade.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

using Kordo::DSP::IirFilterPair;

namespace
{
/** Eight stages of the kinds the profiler strings together, with states from earlier playing. */
struct EightStages
{
    std::array<IirFilterPair, 8> pairs;

    explicit EightStages(unsigned seed)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> hz(80.0f, 9000.0f), q(0.7f, 4.0f), db(-15.0f, 15.0f), state(-0.3f, 0.3f);
        for (size_t k = 0; k < pairs.size(); ++k)
        {
            auto& f = pairs[k];
            switch (k % 3)
            {
                case 0: f.setPeak(48000.0, hz(rng), q(rng), db(rng)); break;
                case 1: f.setLowShelf(48000.0, hz(rng), q(rng), db(rng)); break;
                default: f.setHighShelf(48000.0, hz(rng), q(rng), db(rng)); break;
            }
            f.left = { state(rng), state(rng) };
            f.right = { state(rng), state(rng) };
        }
    }

    std::array<IirFilterPair*, 8> pointers()
    {
        std::array<IirFilterPair*, 8> p {};
        for (size_t k = 0; k < p.size(); ++k)
            p[k] = &pairs[k];
        return p;
    }
};

bool staggeredSameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    // An empty block's vectors may hold no storage at all: memcmp must not see their null data.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

bool staggeredSameStates(const IirFilterPair::State& a, const IirFilterPair::State& b)
{
    return std::memcmp(a.data(), b.data(), sizeof a) == 0;
}
} // namespace

// Shorter blocks than the eight stages, the block that just fills them and longer ones, on either
// channel's states, with loud, tiny and zero input: every sample and state must be the bits of
// the stages run one after another.
TEST(SourceProfilerCascade, StaggeredStagesGiveTheSamplesAndStatesOfOneStageAfterAnother)
{
    std::mt19937 rng(11);
    std::normal_distribution<float> noise(0.0f, 0.4f);
    for (const int n : { 0, 1, 2, 6, 7, 8, 9, 15, 63, 64, 65, 257 })
        for (const bool right : { false, true })
        {
            std::vector<float> input(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
                input[static_cast<size_t>(i)] = i % 17 == 3 ? 1.0e4f : i % 13 == 5 ? 0.0f : i % 11 == 7 ? 1.0e-30f : noise(rng);

            EightStages staggered(static_cast<unsigned>(n) + 100u), reference(static_cast<unsigned>(n) + 100u);
            auto out = input;
            Kordo::DSP::runStaggeredCascade(staggered.pointers(), out.data(), n, right);
            auto expected = input;
            for (auto& stage : reference.pairs)
                for (auto& x : expected)
                    x = right ? stage.processRight(x) : stage.processLeft(x);

            EXPECT_TRUE(staggeredSameBits(out, expected)) << "block " << n << (right ? " right" : " left");
            for (size_t k = 0; k < 8; ++k)
            {
                EXPECT_TRUE(staggeredSameStates(staggered.pairs[k].left, reference.pairs[k].left)) << n << " stage " << k;
                EXPECT_TRUE(staggeredSameStates(staggered.pairs[k].right, reference.pairs[k].right)) << n << " stage " << k;
            }
        }
}
