// The tuner's analysis runs inside one audio block about every 50 ms; these benchmarks show what
// that block costs against its deadline.
#include "processor/TunerAnalyzer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
std::vector<float> makeGuitarLikeTone(double sampleRate, int count)
{
    std::vector<float> tone(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        const double t = i / sampleRate;
        tone[static_cast<size_t>(i)] = static_cast<float>(0.05 * std::sin(6.283185307 * 82.41 * t)
                                                          + 0.1 * std::sin(6.283185307 * 164.82 * t));
    }
    return tone;
}

/** Every block of one second of audio is timed. Reported beside the block's real-time deadline:
    the worst block of a typical second (the median over iterations, so that a preemption of the
    benchmark thread does not pose as the tuner's cost) and the worst block seen at all.
    Args: sample rate, block size. */
void TunerWorstBlock(benchmark::State& state)
{
    const double sampleRate = static_cast<double>(state.range(0));
    const int blockSize = static_cast<int>(state.range(1));
    auto tuner = std::make_unique<TunerAnalyzer>();
    tuner->prepare(sampleRate);
    const int blocksPerSecond = static_cast<int>(sampleRate) / blockSize;
    const auto tone = makeGuitarLikeTone(sampleRate, blocksPerSecond * blockSize);

    std::vector<double> worstPerSecond;
    for (auto _ : state)
    {
        double worstMicroseconds = 0.0;
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            const auto start = std::chrono::steady_clock::now();
            tuner->pushSamples(tone.data() + static_cast<size_t>(b) * static_cast<size_t>(blockSize), blockSize);
            const auto stop = std::chrono::steady_clock::now();
            worstMicroseconds = std::max(worstMicroseconds,
                                         std::chrono::duration<double, std::micro>(stop - start).count());
        }
        worstPerSecond.push_back(worstMicroseconds);
    }
    benchmark::DoNotOptimize(tuner->getReading().frequency.load());
    std::sort(worstPerSecond.begin(), worstPerSecond.end());
    state.counters["worst_block_us"] = worstPerSecond[worstPerSecond.size() / 2];
    state.counters["worst_block_max_us"] = worstPerSecond.back();
    state.counters["deadline_us"] = 1.0e6 * blockSize / sampleRate;
    state.SetItemsProcessed(state.iterations() * blocksPerSecond * blockSize);
}

/** Only the block that runs the analysis, timed by hand. Arg: sample rate. */
void TunerAnalysisBlock(benchmark::State& state)
{
    const double sampleRate = static_cast<double>(state.range(0));
    constexpr int blockSize = 64;
    auto tuner = std::make_unique<TunerAnalyzer>();
    tuner->prepare(sampleRate);
    const int blocksPerAnalysis = (static_cast<int>(sampleRate * 0.05) + blockSize - 1) / blockSize;
    const auto tone = makeGuitarLikeTone(sampleRate, blocksPerAnalysis * blockSize);

    for (auto _ : state)
    {
        for (int b = 0; b + 1 < blocksPerAnalysis; ++b)
            tuner->pushSamples(tone.data() + static_cast<size_t>(b) * blockSize, blockSize);
        const auto start = std::chrono::steady_clock::now();
        tuner->pushSamples(tone.data() + static_cast<size_t>(blocksPerAnalysis - 1) * blockSize, blockSize);
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
    benchmark::DoNotOptimize(tuner->getReading().frequency.load());
}
} // namespace

BENCHMARK(TunerWorstBlock)->Args({ 48000, 64 })->Args({ 48000, 512 })->Args({ 44100, 32 })
    ->Args({ 96000, 64 })->Args({ 192000, 64 })->Unit(benchmark::kMillisecond);
BENCHMARK(TunerAnalysisBlock)->Arg(44100)->Arg(48000)->Arg(96000)->Arg(192000)
    ->UseManualTime()->Unit(benchmark::kMicrosecond);
