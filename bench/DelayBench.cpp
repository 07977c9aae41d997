// Per-block cost of one stereo delay in each of its eight characters at 48 kHz in 64-sample blocks,
// with modulation and ducking on so the whole per-sample road runs.
#include "dsp/effects/StereoDelay.h"
#include "processor/ParameterSnapshot.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
void BM_StereoDelay(benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int block = 64;
    auto delay = std::make_unique<Kordo::DSP::StereoDelay>();
    auto settings = std::make_unique<ParameterSnapshot>();
    settings->delayType = static_cast<int>(state.range(0));
    settings->delayMix = 0.4f;
    settings->delayModDepth = 0.2f;
    settings->delayDucking = 0.3f;
    delay->prepare(rate);
    delay->updateParameters(*settings, rate);

    std::vector<float> left(block), right(block);
    float phase = 0.0f;
    for (auto _ : state)
    {
        for (int i = 0; i < block; ++i)
        {
            left[static_cast<size_t>(i)] = 0.3f * std::sin(phase);
            right[static_cast<size_t>(i)] = 0.3f * std::cos(phase);
            phase = std::fmod(phase + 0.0575f, 6.2831853f);
        }
        delay->process(left.data(), right.data(), block);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    state.SetItemsProcessed(state.iterations() * block);
}
BENCHMARK(BM_StereoDelay)->DenseRange(0, 7)->ArgName("type");
} // namespace
