// How long a listener waits for a delay, a reverb or a pitch follower switched on by host
// automation while the host plays in real time: blocks of 128 at 48 kHz paced at the wall clock on
// an audio thread of their own, as a sound card calls them, the engine's worker left to map the
// module's memory at its own pace, and the lateness taken as the audio time from the block that
// carries the switch to the first sample that differs from the same render without it. Each switch
// is made on a fresh instance, whose memory for the module was never mapped before its settings
// came at the render's start (a reverb off with its mix up has its space mapped from then on; the
// delay and the pitch follower map theirs only once switched on). Counters:
//   median_ms, p95_ms, worst_ms  the lateness over the case's switches,
//   target_ms                    10: what a player may wait for a module switched on,
//   over_target                  how many of the switches came later than that.
// The busy cases run a CPU-bound thread beside the render for their whole length; pinned to one
// core, it takes that core's time from the audio thread and the worker alike:
//   taskset -c 7 ./build/bench/varn_bench --benchmark_filter=RealtimeSwitch
#include "bench/TemporaryHome.h"
#include "tests/support/ProcessorTestSupport.h"
#include "tests/support/RealtimeSwitchModules.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
namespace sw = varn::test::switching;
using Clock = std::chrono::steady_clock;

constexpr int switchesPerCase = 60;

std::unique_ptr<KordoAudioProcessor> realTimeInstance()
{
    return varn::test::preparedProcessor(sw::sampleRate, sw::blockSize, false);
}

/** Renders guitar() with the module's settings from its start and its switch, blocks paced at the
    wall clock, until the module is heard; the lateness in milliseconds of audio time (the rest of
    the render when it is never heard). */
double switchOnLateness(const sw::Module& module, const std::vector<std::vector<float>>& reference)
{
    auto instance = realTimeInstance();
    const auto automation = sw::joined(module.settings, module.switches);
    std::vector<juce::AudioProcessorParameter*> targets;
    for (const auto& point : automation)
        targets.push_back(varn::test::findParameterNamed(*instance, point.name));

    const auto blockDuration = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(sw::blockSize / sw::sampleRate));
    const auto& input = sw::guitar();
    const int length = static_cast<int>(input.size());
    int heardAt = length;
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, sw::blockSize);
        juce::MidiBuffer midi;
        const auto paceFrom = Clock::now();
        int pacedBlocks = 0;
        for (int start = 0; start + sw::blockSize <= length && heardAt == length; start += sw::blockSize)
        {
            // The sound card's call comes; the host sets the values its lanes hold and plays.
            std::this_thread::sleep_until(paceFrom + pacedBlocks++ * blockDuration);
            for (size_t i = 0; i < automation.size(); ++i)
                if (automation[i].at >= start && automation[i].at < start + sw::blockSize && targets[i] != nullptr)
                    targets[i]->setValueNotifyingHost(automation[i].value);
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom(ch, 0, input.data() + start, sw::blockSize);
            instance->processBlock(buffer, midi);
            for (int i = 0; i < sw::blockSize && heardAt == length; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    if (! (buffer.getSample(ch, i) == reference[static_cast<size_t>(ch)][static_cast<size_t>(start + i)]))
                        heardAt = start + i;
        }
    });
    audio.join();
    return (heardAt - sw::switchAt) * 1000.0 / sw::sampleRate;
}

/** Keeps its core busy from construction to destruction. */
class CpuBoundThread
{
public:
    CpuBoundThread()
        : thread([this] {
              volatile unsigned spin = 0;
              while (! stopping.load(std::memory_order_relaxed))
                  spin = spin + 1;
          })
    {
    }
    ~CpuBoundThread()
    {
        stopping = true;
        thread.join();
    }

private:
    std::atomic<bool> stopping { false };
    std::thread thread;
};

void BM_RealtimeSwitch(benchmark::State& state, int moduleIndex, bool busy)
{
    varn::bench::TemporaryHome home;
    auto probe = realTimeInstance();
    const auto module = sw::modulesToSwitch(*probe)[static_cast<size_t>(moduleIndex)];
    probe.reset();
    auto plain = realTimeInstance();
    const auto reference = varn::test::renderWithAutomation(*plain, sw::guitar(), varn::test::BlockPattern::fixed(sw::blockSize),
                                                            module.settings);
    plain.reset();

    std::vector<double> lateness;
    for (auto _ : state)
    {
        std::unique_ptr<CpuBoundThread> neighbour;
        if (busy)
            neighbour = std::make_unique<CpuBoundThread>();
        for (int i = 0; i < switchesPerCase; ++i)
            lateness.push_back(switchOnLateness(module, reference));
    }
    std::sort(lateness.begin(), lateness.end());
    const auto at = [&lateness](double fraction) {
        return lateness[std::min(lateness.size() - 1, static_cast<size_t>(fraction * static_cast<double>(lateness.size())))];
    };
    state.counters["median_ms"] = at(0.5);
    state.counters["p95_ms"] = at(0.95);
    state.counters["worst_ms"] = lateness.back();
    state.counters["target_ms"] = sw::heardWithinMs;
    state.counters["over_target"] = static_cast<double>(
        std::count_if(lateness.begin(), lateness.end(), [](double ms) { return ms > sw::heardWithinMs; }));
}

const bool registered = [] {
    const char* names[] = { "delay", "reverb", "pitch_follower" };
    for (int module = 0; module < 3; ++module)
        for (const bool busy : { false, true })
            benchmark::RegisterBenchmark((std::string("RealtimeSwitch/") + names[module] + (busy ? "/busy" : "/quiet")).c_str(),
                                         [module, busy](benchmark::State& state) { BM_RealtimeSwitch(state, module, busy); })
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
    return true;
}();
} // namespace
