// The period search runs on the tracker's own grid of samples in the pitch shifter, the sub-octave
// generator and the synthesizer. Timed here against a 64-sample block's deadline: a block pushed
// with a search asked for (with the running sums, as the modules run it, and for comparison summed
// directly); the whole pitch shifter, the sub-octave generator with its three voices, and the
// micro-pitch doubler.
#include "dsp/effects/MicroPitchDoubler.h"
#include "dsp/effects/PeriodTracker.h"
#include "dsp/effects/PitchShifterPedal.h"
#include "dsp/effects/SubOctavePedal.h"
#include "tests/support/PluckedGuitarSignal.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace
{
constexpr int blockSize = 64;

/** One block pushed with a search asked for (answered within it), timed by hand over a second of playing. Args: sample rate,
    1 for the direct sum. */
void PeriodTrackerSearch(benchmark::State& state)
{
    const double sampleRate = static_cast<double>(state.range(0));
    auto tracker = std::make_unique<Kordo::DSP::PeriodTracker>();
    tracker->prepare(sampleRate);
    tracker->directSums = state.range(1) != 0;
    const auto playing = varn::test::PluckedGuitarSignal::make(sampleRate, 1.0);
    const size_t blocks = playing.size() / blockSize;

    size_t block = 0;
    Kordo::DSP::PeriodTracker::Answer answer;
    for (auto _ : state)
    {
        const float* samples = playing.data() + (block % blocks) * blockSize;
        const auto start = std::chrono::steady_clock::now();
        tracker->requestSearch({});
        tracker->pushSamples(samples, blockSize);
        benchmark::DoNotOptimize(tracker->takeAnswer(answer));
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        ++block;
    }
    state.counters["deadline_us"] = 1.0e6 * blockSize / sampleRate;
}

/** Runs an in-place mono process over a second of playing, one 64-sample block per iteration. */
template <typename Process>
void timeMonoBlocks(benchmark::State& state, double sampleRate, Process&& process)
{
    const auto playing = varn::test::PluckedGuitarSignal::make(sampleRate, 1.0);
    const size_t blocks = playing.size() / blockSize;
    std::vector<float> work(blockSize);

    size_t block = 0;
    for (auto _ : state)
    {
        const float* samples = playing.data() + (block % blocks) * blockSize;
        std::copy(samples, samples + blockSize, work.begin());
        process(work.data(), blockSize);
        benchmark::DoNotOptimize(work.data());
        ++block;
    }
    state.counters["deadline_us"] = 1.0e6 * blockSize / sampleRate;
}

/** The pitch shifter an octave up. Arg: sample rate. */
void PitchShifterBlock(benchmark::State& state)
{
    const double sampleRate = static_cast<double>(state.range(0));
    auto shifter = std::make_unique<Kordo::DSP::PitchShifterPedal>();
    shifter->prepare(sampleRate);
    shifter->updateParameters(0, 12, 0.5f);
    timeMonoBlocks(state, sampleRate, [&](float* samples, int n) { shifter->process(samples, n); });
}

/** The sub-octave generator with all three voices up. Arg: sample rate. */
void SubOctaveBlock(benchmark::State& state)
{
    const double sampleRate = static_cast<double>(state.range(0));
    auto pedal = std::make_unique<Kordo::DSP::SubOctavePedal>();
    pedal->prepare(blockSize, sampleRate);
    pedal->updateParameters(true, 1.0f, 1.0f, 1.0f, 1200.0f);
    timeMonoBlocks(state, sampleRate, [&](float* samples, int n) { pedal->process(samples, n); });
}

/** The micro-pitch doubler at full jitter on a second of playing, per 64-sample block. Arg:
    sample rate. */
void MicroPitchBlock(benchmark::State& state)
{
    const double sampleRate = static_cast<double>(state.range(0));
    auto doubler = std::make_unique<Kordo::DSP::MicroPitchDoubler>();
    doubler->sampleRate = sampleRate;
    doubler->bufferA.assign(static_cast<size_t>(0.05 * sampleRate), 0.0f);
    doubler->bufferB.assign(doubler->bufferA.size(), 0.0f);
    doubler->enabled = true;
    doubler->jitter = 1.0f;
    const auto playing = varn::test::PluckedGuitarSignal::make(sampleRate, 1.0);
    const size_t blocks = playing.size() / blockSize;
    std::vector<float> left(blockSize), right(blockSize);

    size_t block = 0;
    for (auto _ : state)
    {
        const float* samples = playing.data() + (block % blocks) * blockSize;
        std::copy(samples, samples + blockSize, left.begin());
        std::copy(samples, samples + blockSize, right.begin());
        doubler->process(left.data(), right.data(), blockSize);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        ++block;
    }
    state.counters["deadline_us"] = 1.0e6 * blockSize / sampleRate;
}
} // namespace

BENCHMARK(PeriodTrackerSearch)->ArgsProduct({ { 44100, 48000, 96000 }, { 0, 1 } })
    ->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(PitchShifterBlock)->Arg(44100)->Arg(48000)->Arg(96000)->Unit(benchmark::kMicrosecond);
BENCHMARK(SubOctaveBlock)->Arg(44100)->Arg(48000)->Arg(96000)->Unit(benchmark::kMicrosecond);
BENCHMARK(MicroPitchBlock)->Arg(44100)->Arg(48000)->Arg(96000)->Unit(benchmark::kMicrosecond);
