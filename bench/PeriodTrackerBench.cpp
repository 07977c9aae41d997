// The trackers' work runs on their own grid of samples: a chunk's products in slices over the
// next chunk, a search on a chunk's last sample. Timed per synthesizer hop over a second of playing
// (a search asked for at the hop's start, the full one or the local one around the last lag, a
// fifth of it either side); the heavy rig's three trackers on one 128-sample host block each; and
// the same three fed one sample at a time, where no single call may carry a whole search.
#include "dsp/effects/PeriodTracker.h"
#include "tests/support/PluckedGuitarSignal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace
{
using Kordo::DSP::PeriodTracker;

/** A search around the last lag where there is one, else the full one. */
PeriodTracker::Search hopSearch(const PeriodTracker& tracker)
{
    const int hint = tracker.lastLag > 0 ? tracker.lastLag : -1;
    return { true, hint, hint > 0 ? std::max(24, hint / 5) : -1, 0.12f };
}

/** Args: sample rate, hop in samples, 1 for the local search around the last lag. */
void PeriodTrackerHop(benchmark::State& state)
{
    const double sampleRate = static_cast<double>(state.range(0));
    const int hop = static_cast<int>(state.range(1));
    const bool local = state.range(2) != 0;
    auto tracker = std::make_unique<PeriodTracker>();
    tracker->prepare(sampleRate);
    const auto playing = varn::test::PluckedGuitarSignal::make(sampleRate, 1.0);
    const size_t hops = playing.size() / static_cast<size_t>(hop);

    size_t index = 0;
    PeriodTracker::Answer answer;
    for (auto _ : state)
    {
        const float* samples = playing.data() + (index % hops) * static_cast<size_t>(hop);
        const auto start = std::chrono::steady_clock::now();
        tracker->requestSearch(local ? hopSearch(*tracker) : PeriodTracker::Search {});
        tracker->pushSamples(samples, hop);
        benchmark::DoNotOptimize(tracker->takeAnswer(answer));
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
/** The heavy rig's three trackers: the pitch shifter's and the sub-octave's with their standing full
    search, the synthesizer's asked for a local search every 60 samples ("Fast"). */
std::vector<std::unique_ptr<PeriodTracker>> heavyRigTrackers(double sampleRate)
{
    std::vector<std::unique_ptr<PeriodTracker>> trackers;
    for (int k = 0; k < 3; ++k)
    {
        trackers.push_back(std::make_unique<PeriodTracker>());
        trackers.back()->setPhase(k); // as their owners stagger them
        trackers.back()->prepare(sampleRate);
        if (k < 2)
            trackers.back()->searchEvery(4, {});
    }
    return trackers;
}

/** Pushes count samples into the three trackers from sample `at` of the passage. */
void feedHeavyRigTrackers(std::vector<std::unique_ptr<PeriodTracker>>& trackers, const float* samples, int count,
                          long long at)
{
    PeriodTracker::Answer answer;
    for (size_t k = 0; k < trackers.size(); ++k)
    {
        auto& tracker = *trackers[k];
        for (int done = 0; done < count;)
        {
            int run = std::min(count - done, tracker.samplesUntilAnswer());
            if (k == 2)
            {
                const int toHop = 60 - static_cast<int>((at + done) % 60);
                if (toHop == 60)
                    tracker.requestSearch(hopSearch(tracker));
                run = std::min(run, toHop);
            }
            tracker.pushSamples(samples + done, run);
            done += run;
            benchmark::DoNotOptimize(tracker.takeAnswer(answer));
        }
    }
}

// Their running sums, kept chunk rows and rings together outgrow the core's second-level cache,
// as they do in the rig.
void PeriodTrackerThreeAtOnce(benchmark::State& state)
{
    constexpr double sampleRate = 48000.0;
    constexpr int block = 128;
    auto trackers = heavyRigTrackers(sampleRate);
    const auto playing = varn::test::PluckedGuitarSignal::make(sampleRate, 2.0);
    const size_t blocks = playing.size() / block;

    size_t index = 0;
    for (auto _ : state)
    {
        const size_t at = (index % blocks) * block;
        feedHeavyRigTrackers(trackers, playing.data() + at, block, static_cast<long long>(index) * block);
        ++index;
    }
}
} // namespace

BENCHMARK(PeriodTrackerThreeAtOnce)->Unit(benchmark::kMicrosecond);

namespace
{
// The three fed one sample at a time, each call timed: the 99th percentile and the slowest call
// against a single sample's deadline at 48 kHz (20.8 us).
void PeriodTrackerThreeSingleSamples(benchmark::State& state)
{
    constexpr double sampleRate = 48000.0;
    auto trackers = heavyRigTrackers(sampleRate);
    const auto playing = varn::test::PluckedGuitarSignal::make(sampleRate, 2.0);
    std::vector<double> callMicroseconds;
    callMicroseconds.reserve(playing.size());

    long long index = 0;
    for (auto _ : state)
    {
        const size_t at = static_cast<size_t>(index) % playing.size();
        const auto start = std::chrono::steady_clock::now();
        feedHeavyRigTrackers(trackers, playing.data() + at, 1, index);
        const auto stop = std::chrono::steady_clock::now();
        if (callMicroseconds.size() < callMicroseconds.capacity())
            callMicroseconds.push_back(std::chrono::duration<double, std::micro>(stop - start).count());
        ++index;
    }
    std::sort(callMicroseconds.begin(), callMicroseconds.end());
    if (! callMicroseconds.empty())
    {
        state.counters["p99_us"] = callMicroseconds[callMicroseconds.size() * 99 / 100];
        state.counters["max_us"] = callMicroseconds.back();
    }
    state.counters["deadline_us"] = 1.0e6 / sampleRate;
}
} // namespace

BENCHMARK(PeriodTrackerThreeSingleSamples)->Iterations(96000)->Unit(benchmark::kMicrosecond);

namespace
{
// Conditioning a 128-sample host block: one call per sample (arg 0) or the block at once (arg 1).
void PeriodTrackerPush(benchmark::State& state)
{
    const bool whole = state.range(0) != 0;
    constexpr int block = 128;
    auto tracker = std::make_unique<PeriodTracker>();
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
