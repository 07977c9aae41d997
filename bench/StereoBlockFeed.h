#pragma once

// The feed the per-module effect benchmarks share: a 0.3 sine left and its cosine right, written
// fresh into each 64-sample block before the module processes it in place.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace varn_bench
{
constexpr double effectRate = 48000.0;
constexpr int effectBlock = 64;

template <typename Module>
void feedStereoBlocks(benchmark::State& state, Module& module)
{
    std::vector<float> left(effectBlock), right(effectBlock);
    float phase = 0.0f;
    for (auto _ : state)
    {
        for (int i = 0; i < effectBlock; ++i)
        {
            left[static_cast<size_t>(i)] = 0.3f * std::sin(phase);
            right[static_cast<size_t>(i)] = 0.3f * std::cos(phase);
            phase = std::fmod(phase + 0.0575f, 6.2831853f);
        }
        module.process(left.data(), right.data(), effectBlock);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    state.SetItemsProcessed(state.iterations() * effectBlock);
}
} // namespace varn_bench
