// Cost of the phaser, flanger, tremolo and vowel filter per host block at 48 kHz. The engine's
// phaser is timed beside the framework's, whose output it reproduces, as the yardstick. Each runs one sine per
// sample; the vowel filter also recomputes both band-passes every sample, so it is the one to
// watch. "core_pct" is the share of one core the module needs to keep up.
#include "dsp/effects/ClampedPhaser.h"
#include "dsp/effects/FlangerPedal.h"
#include "dsp/effects/TremoloPedal.h"
#include "dsp/effects/VocalFormantFilter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Both the prepare calls and reportShareOfCore use this rate, so the share of a core is worked out
// for the rate the effects were prepared at.
constexpr double hostRate = 48000.0;

std::vector<float> guitarLikeSignal(int n)
{
    std::vector<float> v(static_cast<size_t>(n));
    // 0.0172 rad a sample is about 131 Hz at 48 kHz. The decay restarts every 4800 samples (0.1
    // s), which the longest block used here, 512, never reaches: its envelope falls to about four
    // fifths.
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = 0.4f * std::sin(0.0172f * static_cast<float>(i)) * std::exp(-0.0004f * static_cast<float>(i % 4800));
    return v;
}

void reportShareOfCore(benchmark::State& state, int blockSize)
{
    // The library multiplies this value by the iterations, divides it by the CPU time and, for
    // kInvert, takes the reciprocal, which leaves CPU time per block over the block's duration,
    // times 100. A 64-sample block lasts 1.333 ms, so 13.33 us of work a block gives 1 percent.
    state.counters["core_pct"] = benchmark::Counter(blockSize / hostRate / 100.0,
                                                    benchmark::Counter::kIsIterationInvariantRate
                                                        | benchmark::Counter::kInvert);
}

void BM_FlangerStereo(benchmark::State& state)
{
    const int blockSize = static_cast<int>(state.range(0));
    auto flanger = std::make_unique<Kordo::DSP::FlangerPedal>();
    flanger->prepare({ hostRate, static_cast<juce::uint32>(blockSize), 2 });
    flanger->enabled = true;
    flanger->feedback = 0.7f;
    auto left = guitarLikeSignal(blockSize), right = left;
    float* channels[] = { left.data(), right.data() };
    // The block only points at left and right, so both vectors must stay alive and keep their size
    // while it is in use; the output overwrites the input.
    juce::dsp::AudioBlock<float> block(channels, 2, static_cast<size_t>(blockSize));
    for (auto _ : state)
    {
        flanger->process(juce::dsp::ProcessContextReplacing<float>(block));
        benchmark::DoNotOptimize(left.data());
    }
    reportShareOfCore(state, blockSize);
}
BENCHMARK(BM_FlangerStereo)->Arg(64)->Arg(512);

// Both phasers run through this one body with the same rate, depth and feedback, so their rows
// compare directly. A type passed here needs the prepare, setters and process used below.
template <typename Phaser>
void BM_PhaserStereo(benchmark::State& state)
{
    const int blockSize = static_cast<int>(state.range(0));
    auto phaser = std::make_unique<Phaser>();
    phaser->prepare({ hostRate, static_cast<juce::uint32>(blockSize), 2 });
    phaser->setRate(1.0f);
    phaser->setDepth(0.8f);
    phaser->setFeedback(0.5f);
    auto left = guitarLikeSignal(blockSize), right = left;
    float* channels[] = { left.data(), right.data() };
    juce::dsp::AudioBlock<float> block(channels, 2, static_cast<size_t>(blockSize));
    for (auto _ : state)
    {
        phaser->process(juce::dsp::ProcessContextReplacing<float>(block));
        benchmark::DoNotOptimize(left.data());
    }
    reportShareOfCore(state, blockSize);
}
// Name replaces the template's spelling in the results, so one filter on BM_PhaserStereo selects
// both phasers.
BENCHMARK(BM_PhaserStereo<Kordo::DSP::ClampedPhaser>)->Name("BM_PhaserStereo/engine")->Arg(32)->Arg(512);
BENCHMARK(BM_PhaserStereo<juce::dsp::Phaser<float>>)->Name("BM_PhaserStereo/framework")->Arg(32)->Arg(512);

void BM_TremoloStereo(benchmark::State& state)
{
    const int blockSize = static_cast<int>(state.range(0));
    auto tremolo = std::make_unique<Kordo::DSP::TremoloPedal>();
    tremolo->prepare(hostRate);
    tremolo->depth = 0.8f;
    auto left = guitarLikeSignal(blockSize), right = left;
    for (auto _ : state)
    {
        tremolo->process(left.data(), right.data(), blockSize);
        benchmark::DoNotOptimize(left.data());
    }
    reportShareOfCore(state, blockSize);
}
BENCHMARK(BM_TremoloStereo)->Arg(64)->Arg(512);

// Runs one channel where the other benchmarks here run two, so its share of a core is for a mono
// signal.
void BM_VocalFormantFilter(benchmark::State& state)
{
    const int blockSize = static_cast<int>(state.range(0));
    auto formant = std::make_unique<Kordo::DSP::VocalFormantFilter>();
    formant->prepare(hostRate, blockSize);
    formant->enabled = true;
    formant->sensitivity = 0.8f;
    formant->mix = 0.7f;
    auto samples = guitarLikeSignal(blockSize);
    for (auto _ : state)
    {
        formant->process(samples.data(), blockSize);
        benchmark::DoNotOptimize(samples.data());
    }
    reportShareOfCore(state, blockSize);
}
BENCHMARK(BM_VocalFormantFilter)->Arg(64)->Arg(512);
} // namespace
