// The synthesizer searches once per analysis hop, which does not line up with the tracker's
// chunks: every search also slides the samples since the last chunk boundary in and out. Timed
// per hop over a second of playing, with the full search and with the synthesizer's local one
// (around the last lag, a fifth of it either side).
#include "dsp/effects/PeriodTracker.h"
#include "tests/support/PluckedGuitarSignal.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace
{
/** Args: sample rate, hop in samples, 1 for the local search around the last lag. */
void PeriodTrackerHop(benchmark::State& state)
{
    const double sampleRate = static_cast<double>(state.range(0));
    const int hop = static_cast<int>(state.range(1));
    const bool local = state.range(2) != 0;
    auto tracker = std::make_unique<Kordo::DSP::PeriodTracker>();
    tracker->prepare(sampleRate);
    const auto playing = varn::test::PluckedGuitarSignal::make(sampleRate, 1.0);
    const size_t hops = playing.size() / static_cast<size_t>(hop);

    size_t index = 0;
    float confidence = 0.0f;
    for (auto _ : state)
    {
        const float* samples = playing.data() + (index % hops) * static_cast<size_t>(hop);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < hop; ++i)
            tracker->pushSample(samples[i]);
        const int hint = local && tracker->lastLag > 0 ? tracker->lastLag : -1;
        const int radius = hint > 0 ? std::max(24, hint / 5) : -1;
        benchmark::DoNotOptimize(tracker->detect(confidence, true, hint, radius, 0.12f));
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        ++index;
    }
}
} // namespace

BENCHMARK(PeriodTrackerHop)
    ->ArgsProduct({ { 44100, 48000, 88200 }, { 90 }, { 0, 1 } })
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

namespace
{
// The heavy rig's three trackers (pitch shifter and sub-octave with the full search, the
// synthesizer around its last lag) on one 128-sample host block each: their running sums, kept
// chunk rows and rings together outgrow the core's second-level cache, as they do in the rig.
void PeriodTrackerThreeAtOnce(benchmark::State& state)
{
    constexpr double sampleRate = 48000.0;
    constexpr int block = 128;
    std::vector<std::unique_ptr<Kordo::DSP::PeriodTracker>> trackers;
    for (int k = 0; k < 3; ++k)
    {
        trackers.push_back(std::make_unique<Kordo::DSP::PeriodTracker>());
        trackers.back()->prepare(sampleRate);
    }
    const auto playing = varn::test::PluckedGuitarSignal::make(sampleRate, 2.0);
    const size_t blocks = playing.size() / block;

    size_t index = 0;
    float confidence = 0.0f;
    for (auto _ : state)
    {
        const float* samples = playing.data() + (index % blocks) * block;
        for (size_t k = 0; k < trackers.size(); ++k)
        {
            auto& tracker = *trackers[k];
            for (int i = 0; i < block; ++i)
                tracker.pushSample(samples[i] * (1.0f - 0.2f * static_cast<float>(k)));
            const bool local = k == 2 && tracker.lastLag > 0;
            const int hint = local ? tracker.lastLag : -1;
            const int radius = local ? std::max(24, hint / 5) : -1;
            benchmark::DoNotOptimize(tracker.detect(confidence, true, hint, radius, 0.12f));
        }
        ++index;
    }
}
} // namespace

BENCHMARK(PeriodTrackerThreeAtOnce)->Unit(benchmark::kMicrosecond);

namespace
{
// Conditioning a 128-sample host block: one call per sample (arg 0) or the block at once (arg 1).
void PeriodTrackerPush(benchmark::State& state)
{
    const bool whole = state.range(0) != 0;
    constexpr int block = 128;
    auto tracker = std::make_unique<Kordo::DSP::PeriodTracker>();
    tracker->prepare(48000.0);
    const auto playing = varn::test::PluckedGuitarSignal::make(48000.0, 1.0);
    const size_t blocks = playing.size() / block;
    size_t index = 0;
    for (auto _ : state)
    {
        const float* samples = playing.data() + (index++ % blocks) * block;
        if (whole)
            tracker->pushSamples(samples, block);
        else
            for (int i = 0; i < block; ++i)
                tracker->pushSample(samples[i]);
        benchmark::DoNotOptimize(tracker->lowPassB);
    }
}
} // namespace

BENCHMARK(PeriodTrackerPush)->Arg(0)->Arg(1);
