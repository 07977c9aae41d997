// Both channels of the palm-mute tamer for one 128-sample block at 48 kHz, as the tamer node
// runs them: one after the other, and side by side.
#include "dsp/amp/MuteTamer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int tamerBlock = 128;

/** Arg 0: each channel alone; 1: the pair. */
void MuteTamerStereo(benchmark::State& state)
{
    auto left = std::make_unique<MuteTamer>();
    auto right = std::make_unique<MuteTamer>();
    for (MuteTamer* t : { left.get(), right.get() })
    {
        t->prepare(tamerBlock, 48000.0);
        t->setDepth(1.0f);
    }
    std::vector<float> input(tamerBlock);
    for (int i = 0; i < tamerBlock; ++i)
        input[static_cast<size_t>(i)] = 0.5f * std::sin(0.026f * static_cast<float>(i)) + 0.1f * std::sin(0.43f * static_cast<float>(i));
    auto l = input, r = input;
    const bool pair = state.range(0) != 0;
    for (auto _ : state)
    {
        l = input;
        r = input;
        if (pair)
            MuteTamer::processPair(*left, *right, l.data(), r.data(), tamerBlock);
        else
        {
            left->process(l.data(), tamerBlock);
            right->process(r.data(), tamerBlock);
        }
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
    }
}
BENCHMARK(MuteTamerStereo)->Arg(0)->Arg(1);
} // namespace
