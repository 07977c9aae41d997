/*
 * Compares two ways of running a chain of clip stages: each stage over the whole block in turn,
 * and all stages together through processClipStagesPipelined. Both paths start from equally
 * configured stages and the same input, work in place on their own copy, and keep their stages
 * from block to block, so a mistake in carried state shows up in later blocks. The tests vary
 * stage count, block length, pad, engine and drive, and allow a difference below 1e-5 per sample.
 */
#include "dsp/amp/ClipStagePipeline.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

using Kordo::DSP::ClipStage;
using Kordo::DSP::ParametricPreamp;

namespace
{
using Stages = std::array<ClipStage, ParametricPreamp::maxStages>;

// Each call builds a separate set, so two calls with the same arguments give equal stages that
// share no state. Stages count from 1 here: odd ones get 1 as the first argument and even ones 2,
// so three stages get 1, 2, 1.
Stages configuredStages(int numStages, int engine, float lowPassHz)
{
    Stages stages {};
    for (int k = 1; k <= numStages; ++k)
    {
        auto& stage = stages[static_cast<size_t>(k - 1)];
        stage.configure((k % 2) == 1 ? 1 : 2, numStages, 0.8f, lowPassHz, 192000.0);
        stage.engine = engine;
        stage.bias = 0.03f;
    }
    return stages;
}

/** Largest difference between the stages run one after another and run as the pipeline, over a
    plucked signal fed in blocks of `block` samples; with `ramped`, every sample has a drive of its
    own (a drive gliding up). */
float largestDifference(int numStages, float pad, int engine, int block, std::vector<float> input, bool ramped = false,
                        float lowPassHz = 16000.0f)
{
    auto oneByOne = configuredStages(numStages, engine, lowPassHz);
    auto pipelined = configuredStages(numStages, engine, lowPassHz);
    auto a = input, b = input;
    const int n = static_cast<int>(input.size());
    std::vector<float> drives(input.size());
    // Rises from 1 to just under 3 over the whole signal, not per block, so the drive stays
    // continuous across block borders.
    for (size_t i = 0; i < drives.size(); ++i)
        drives[i] = 1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(drives.size());
    for (int start = 0; start < n; start += block)
    {
        const int count = std::min(block, n - start);
        for (int i = 0; i < numStages; ++i)
        {
            // The pad sits between stages, never before the first: three stages at 0.89 scale
            // twice, by about 0.79 in total.
            if (i > 0)
                for (int j = start; j < start + count; ++j)
                    a[static_cast<size_t>(j)] *= pad;
            if (ramped)
                oneByOne[static_cast<size_t>(i)].process(a.data() + start, count, drives.data() + start);
            else
                oneByOne[static_cast<size_t>(i)].process(a.data() + start, count);
        }
        Kordo::DSP::processClipStagesPipelined(pipelined.data(), numStages, pad, b.data() + start, count,
                                               ramped ? drives.data() + start : nullptr);
    }
    float worst = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

std::vector<float> pluck(int n)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] = 0.8f * std::exp(-i / 2000.0f) * static_cast<float>(std::sin(0.02 * i) + 0.4 * std::sin(0.9 * i));
    return x;
}
} // namespace

TEST(ClipStagePipeline, EqualsTheStagesOneAfterAnother)
{
    const auto input = pluck(3000);
    // Lengths 31, 32 and 33 straddle a power of two, and a block of 1 is shorter than every chain
    // but the single stage.
    for (int numStages : { 1, 2, 3, 5, 8 })
        for (int block : { 1, 31, 32, 33, 512 })
            for (float pad : { 1.0f, 0.89f })
                for (int engine : { ParametricPreamp::boutique, ParametricPreamp::nuclear })
                    for (bool ramped : { false, true })
                    {
                        SCOPED_TRACE(::testing::Message() << numStages << " stages, blocks of " << block << ", pad " << pad
                                                          << ", engine " << engine << (ramped ? ", gliding drive" : ""));
                        EXPECT_LT(largestDifference(numStages, pad, engine, block, input, ramped), 1.0e-5f);
                    }
}

TEST(ClipStagePipeline, StagesWithoutLowPassOnlyClip)
{
    const auto input = pluck(1000);
    for (bool ramped : { false, true })
        EXPECT_LT(largestDifference(3, 0.89f, ParametricPreamp::boutique, 100, input, ramped, 0.0f), 1.0e-5f);
}

TEST(ClipStagePipeline, NonFiniteInputIsScrubbedAsTheStagesScrubIt)
{
    auto input = pluck(600);
    // In blocks of 128, sample 70 falls in the first and 400 in the fourth, so finite samples
    // follow both.
    input[70] = std::numeric_limits<float>::quiet_NaN();
    input[400] = -std::numeric_limits<float>::infinity();
    EXPECT_LT(largestDifference(3, 0.89f, ParametricPreamp::hotRod, 128, input), 1.0e-5f);
}
