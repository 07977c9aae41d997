// Cost of the amp modules against the real-time budget of one host block.
// "core_pct" is the share of one core the module needs to keep up at 48 kHz.
#include "dsp/amp/ParametricPreamp.h"
#include "dsp/amp/PowerAmpSimulator.h"
#include "dsp/amp/SourceProfiler.h"
#include "core/ParameterSnapshot.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr double hostRate = 48000.0;
constexpr int hostBlock = 64;

std::vector<float> benchSignal(int n)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = 0.5f * std::sin(0.02f * static_cast<float>(i));
    return v;
}

void reportBudget(benchmark::State& state)
{
    const double budgetSeconds = hostBlock / hostRate;
    // (time per iteration) / budget x 100
    state.counters["core_pct"] = benchmark::Counter(budgetSeconds / 100.0,
                                                    benchmark::Counter::kIsIterationInvariantRate
                                                        | benchmark::Counter::kInvert);
}

void BM_PreampEightStages(benchmark::State& state)
{
    const int factor = static_cast<int>(state.range(0));
    auto preamp = std::make_unique<Kordo::DSP::ParametricPreamp>();
    ParameterSnapshot s;
    s.preampGain = 0.9f;
    s.clipStages = 8;
    s.deepEnabled = true;
    preamp->updateParameters(s, hostRate * factor);
    auto block = benchSignal(hostBlock * factor);
    for (auto _ : state)
    {
        preamp->process(block.data(), static_cast<int>(block.size()));
        benchmark::DoNotOptimize(block.data());
    }
    reportBudget(state);
}
BENCHMARK(BM_PreampEightStages)->Arg(1)->Arg(4)->Arg(8);

// The heavy rig's case: a modulation source moves the gain every host block (here 32 samples at
// 8x), so the stages' drive is always on its way to a new setting.
void BM_PreampModulatedGain(benchmark::State& state)
{
    constexpr int factor = 8;
    constexpr int block = 32 * factor;
    auto preamp = std::make_unique<Kordo::DSP::ParametricPreamp>();
    ParameterSnapshot s;
    s.deepEnabled = true;
    auto signal = benchSignal(block * 64);
    auto work = signal;
    int blockIndex = 0;
    for (auto _ : state)
    {
        const int start = (blockIndex % 64) * block;
        s.preampGain = 0.5f + 0.3f * std::sin(0.05f * static_cast<float>(blockIndex++));
        preamp->updateParameters(s, hostRate * factor);
        preamp->process(work.data() + start, block);
        benchmark::DoNotOptimize(work.data());
        if (blockIndex % 64 == 0)
            work = signal;
    }
}
BENCHMARK(BM_PreampModulatedGain);

void BM_PowerAmp(benchmark::State& state)
{
    const int factor = static_cast<int>(state.range(0));
    auto power = std::make_unique<Kordo::DSP::PowerAmpSimulator>();
    ParameterSnapshot s;
    s.paSag = 0.6f;
    power->updateParameters(s, hostRate * factor);
    auto block = benchSignal(hostBlock * factor);
    for (auto _ : state)
    {
        power->process(block.data(), static_cast<int>(block.size()));
        benchmark::DoNotOptimize(block.data());
    }
    reportBudget(state);
}
BENCHMARK(BM_PowerAmp)->Arg(4);

// One-sample host blocks at the default 4x: preamp (default settings, three stages) and power amp
// each fed four samples per call, as the oversampling wrapper feeds them.
void BM_AmpStagesOneSampleHostBlocks(benchmark::State& state)
{
    constexpr int factor = 4;
    auto preamp = std::make_unique<Kordo::DSP::ParametricPreamp>();
    auto power = std::make_unique<Kordo::DSP::PowerAmpSimulator>();
    ParameterSnapshot s;
    s.clipStages = 3;
    s.interStageLpf = 12000.0f;
    preamp->updateParameters(s, hostRate * factor);
    power->updateParameters(s, hostRate * factor);
    const auto signal = benchSignal(4096);
    auto work = signal;
    size_t at = 0;
    for (auto _ : state)
    {
        float* x = work.data() + at;
        preamp->process(x, factor);
        power->process(x, factor);
        benchmark::DoNotOptimize(x);
        at += factor;
        if (at == work.size())
        {
            at = 0;
            work = signal;
        }
    }
}
BENCHMARK(BM_AmpStagesOneSampleHostBlocks);

void BM_Profiler(benchmark::State& state)
{
    const int target = static_cast<int>(state.range(0));
    auto profiler = std::make_unique<Kordo::DSP::SourceProfiler>();
    profiler->prepare(hostBlock, hostRate);
    profiler->updateParameters(Kordo::DSP::SourceProfiler::humbucker, target, 0, {}, true, 0.8f, 0.2f, 0.8f, 0.6f,
                               0.5f, 0.7f, 110.0f, 0.75f, false, 0.0f);
    auto block = benchSignal(hostBlock);
    // Give the convolution's loader thread time to install the body response.
    for (int i = 0; i < 100; ++i)
    {
        profiler->process(block.data(), nullptr, hostBlock);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (auto _ : state)
    {
        profiler->process(block.data(), nullptr, hostBlock);
        benchmark::DoNotOptimize(block.data());
    }
    reportBudget(state);
}
BENCHMARK(BM_Profiler)->Arg(Kordo::DSP::SourceProfiler::strat)->Arg(Kordo::DSP::SourceProfiler::acousticSim);
} // namespace
