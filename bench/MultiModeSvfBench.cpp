// The shared state-variable filter's block path, as the heavy rig calls it: a host block of 128
// and an 8x oversampled one of 1024 samples. Arg: block length.
#include "engine/MultiModeSvf.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
void MultiModeSvfBlock(benchmark::State& state)
{
    const auto length = static_cast<int>(state.range(0));
    MultiModeSvf filter;
    filter.setup(MultiModeSvf::lowPass, 1200.0, 0.707, 0.0, 48000.0);
    std::vector<float> input(static_cast<size_t>(length)), work(input.size());
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.3f * std::sin(0.05f * static_cast<float>(i));
    for (auto _ : state)
    {
        work = input;
        filter.processBlock(work.data(), length);
        benchmark::DoNotOptimize(work.data());
    }
}
} // namespace

BENCHMARK(MultiModeSvfBlock)->Arg(128)->Arg(1024);
