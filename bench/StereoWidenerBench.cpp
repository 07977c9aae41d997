/*
 * Times the widener's process call alone on blocks of 128 samples at 48 kHz, with the spread at 0
 * and at 60 percent, since preparation, settings and input are all done before the timed loop.
 */
#include "dsp/effects/StereoWidener.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
/** Range 0: block length; range 1: spread in percent (0 keeps the all-pass corners still,
    anything else moves them at every refresh). */
void BM_StereoWidener(benchmark::State& state)
{
    const int blockSize = static_cast<int>(state.range(0));
    auto widener = std::make_unique<Kordo::DSP::StereoWidener>();
    widener->prepare({ 48000.0, static_cast<juce::uint32>(blockSize), 2 });
    widener->spread = static_cast<float>(state.range(1)) / 100.0f;
    // The depth follows the spread: 60 percent gives 0.6 and a depth of 0.09, 0 percent a depth of
    // 0.
    widener->modulationDepth = 0.15f * widener->spread;
    widener->updateFilters();
    std::vector<float> left(static_cast<size_t>(blockSize)), right(left.size());
    // Both channels start identical, and the sine is written only once: the loop passes these same
    // buffers again without refilling them.
    for (int i = 0; i < blockSize; ++i)
        left[static_cast<size_t>(i)] = right[static_cast<size_t>(i)] = 0.4f * std::sin(0.0172f * static_cast<float>(i));
    for (auto _ : state)
    {
        widener->process(left.data(), right.data(), blockSize);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
}
BENCHMARK(BM_StereoWidener)->Args({ 128, 0 })->Args({ 128, 60 });
} // namespace
