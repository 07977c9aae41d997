// Per-block cost of one stereo reverb in each of its seven spaces at 48 kHz in 64-sample blocks,
// at the largest size with modulation, ducking and shimmer on so every per-sample step runs.
#include "dsp/effects/StereoReverb.h"
#include "processor/ParameterSnapshot.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
void BM_StereoReverb(benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int block = 64;
    auto reverb = std::make_unique<Kordo::DSP::StereoReverb>();
    auto settings = std::make_unique<ParameterSnapshot>();
    settings->reverbType = static_cast<int>(state.range(0));
    settings->reverbMix = 0.4f;
    settings->reverbSize = 1.0f;
    settings->reverbModDepth = 0.5f;
    settings->reverbDucking = 0.3f;
    settings->reverbShimmer = 0.5f;
    reverb->prepare(rate);
    reverb->updateParameters(*settings, rate);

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
        reverb->process(left.data(), right.data(), block);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    state.SetItemsProcessed(state.iterations() * block);
}
BENCHMARK(BM_StereoReverb)->DenseRange(0, 6)->ArgName("type");
} // namespace
