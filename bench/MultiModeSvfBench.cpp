// The shared state-variable filter's block path, as the heavy rig calls it: a host block of 128
// and an 8x oversampled one of 1024 samples. Arg: block length. Also a cascade of four, as the
// preamp's equaliser runs them.
#include "engine/MultiModeSvf.h"
#include "engine/SvfCascade.h"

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

// A tone control at its centre (a bell at 0 dB), which passes its input through.
void MultiModeSvfFlatBell(benchmark::State& state)
{
    const auto length = static_cast<int>(state.range(0));
    MultiModeSvf filter;
    filter.setup(MultiModeSvf::bell, 1200.0, 0.707, 0.0, 48000.0);
    std::vector<float> work(static_cast<size_t>(length), 0.25f);
    for (auto _ : state)
    {
        filter.processBlock(work.data(), length);
        benchmark::DoNotOptimize(work.data());
    }
}

void MultiModeSvfCascadeOfFour(benchmark::State& state)
{
    const auto length = static_cast<int>(state.range(0));
    MultiModeSvf filters[4];
    filters[0].setup(MultiModeSvf::highPass, 80.0, 0.707, 0.0, 48000.0);
    filters[1].setup(MultiModeSvf::bell, 700.0, 1.2, 3.0, 48000.0);
    filters[2].setup(MultiModeSvf::bell, 2400.0, 0.9, -2.0, 48000.0);
    filters[3].setup(MultiModeSvf::lowShelf, 200.0, 0.707, 1.5, 48000.0);
    MultiModeSvf* const chain[] = { &filters[0], &filters[1], &filters[2], &filters[3] };
    std::vector<float> input(static_cast<size_t>(length)), work(input.size());
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.3f * std::sin(0.05f * static_cast<float>(i));
    for (auto _ : state)
    {
        work = input;
        Kordo::Engine::processSvfCascade(chain, work.data(), length);
        benchmark::DoNotOptimize(work.data());
    }
}
} // namespace

BENCHMARK(MultiModeSvfBlock)->Arg(128)->Arg(1024);
BENCHMARK(MultiModeSvfFlatBell)->Arg(128)->Arg(1024);
BENCHMARK(MultiModeSvfCascadeOfFour)->Arg(128)->Arg(1024);
