// What a host pays to open one instance of a saved project: the processor's construction (the
// factory preset installation included, on an installation that is already up to date), the
// restore of the saved state, preparation at 48 kHz for blocks of 512 and the first block. Two
// saved rigs: the default rig and the heavy rig (every module on, the dual-microphone cabinet,
// 8x oversampling). Each case reports, per instance (medians over the iterations):
//   cpu_s        CPU seconds of the four steps, every thread of the process counted (the
//                convolution loader threads as well as the one that loads),
//   cpu_max_s    the most cpu_s may be: 0.3 s on one core of a machine like CI's,
//   construct_s, restore_s, prepare_s, first_block_s   cpu_s by step,
//   factory_s    the factory preset installer's share of construct_s, timed on its own,
//   rss_mb       resident memory the instance holds after its first block (the process's VmRSS
//                with the instance less without it),
// and what holds the memory (whether or not its pages are resident yet):
//   object_mb    the processor object itself, the engine with every module inside it,
//   delays_mb    the two delays inside it (their lines live in the object),
//   reverbs_mb   the two reverbs inside it (tanks and pre-delays),
//   looper_mb    the looper's loop, 60 s at the prepared rate, allocated by prepare.
// The figures are for knowing, not targets, except cpu_s.
//   ./build/bench/varn_bench --benchmark_filter=ProcessorLoad
#include "TemporaryHome.h"

#include "tests/support/ProcessorRigs.h"

#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double loadRate = 48000.0;
constexpr int loadBlock = 512;
constexpr double megabyte = 1024.0 * 1024.0;

double processCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1.0e-9 * static_cast<double>(now.tv_nsec);
}

/** The process's resident memory in bytes, from /proc/self/status. */
double residentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) * 1024.0;
    return 0.0;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

/** The chunk a host saved with the project: the rig set through its parameters, as a player
    would have dialled it in. */
juce::MemoryBlock savedRig(bool heavy)
{
    auto processor = std::make_unique<KordoAudioProcessor>();
    if (heavy)
        varn::test::applyHeavyRig(*processor);
    juce::MemoryBlock chunk;
    processor->getStateInformation(chunk);
    return chunk;
}

void timeLoad(benchmark::State& state, bool heavy)
{
    varn::bench::TemporaryHome home;
    if (! home.ready())
    {
        state.SkipWithError("no temporary HOME");
        return;
    }
    const auto chunk = savedRig(heavy); // also leaves an up-to-date factory installation behind
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);

    std::vector<double> cpu, construct, restore, prepare, firstBlock, factory, wall, resident;
    juce::AudioBuffer<float> block(2, loadBlock);
    juce::MidiBuffer midi;
    double objectBytes = sizeof(KordoAudioProcessor), delayBytes = 0.0, reverbBytes = 0.0, looperBytes = 0.0;

    for (auto _ : state)
    {
        block.clear();
        const double rssBefore = residentBytes();
        const auto wallStart = std::chrono::steady_clock::now();
        const double t0 = processCpuSeconds();
        auto processor = std::make_unique<KordoAudioProcessor>();
        const double t1 = processCpuSeconds();
        processor->setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize()));
        const double t2 = processCpuSeconds();
        processor->setRateAndBufferSizeDetails(loadRate, loadBlock);
        processor->prepareToPlay(loadRate, loadBlock);
        const double t3 = processCpuSeconds();
        processor->processBlock(block, midi);
        const double t4 = processCpuSeconds();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - wallStart;
        state.SetIterationTime(took.count());
        resident.push_back(residentBytes() - rssBefore);

        state.PauseTiming();
        cpu.push_back(t4 - t0);
        construct.push_back(t1 - t0);
        restore.push_back(t2 - t1);
        prepare.push_back(t3 - t2);
        firstBlock.push_back(t4 - t3);
        wall.push_back(took.count());

        const double f0 = processCpuSeconds();
        processor->presetManager->installFactoryPresets();
        factory.push_back(processCpuSeconds() - f0);

        delayBytes = 2.0 * sizeof(processor->engine.getDelay(0));
        reverbBytes = 2.0 * sizeof(processor->engine.getReverb(0));
        looperBytes = processor->engine.getLooper().getCapacity() * static_cast<double>(sizeof(float));
        processor.reset();
        // What the instance left to the message thread (its deletion queues, the logger) goes
        // before the next one is timed.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        state.ResumeTiming();
    }

    state.counters["cpu_s"] = median(cpu);
    state.counters["cpu_max_s"] = 0.3;
    state.counters["construct_s"] = median(construct);
    state.counters["restore_s"] = median(restore);
    state.counters["prepare_s"] = median(prepare);
    state.counters["first_block_s"] = median(firstBlock);
    state.counters["factory_s"] = median(factory);
    state.counters["wall_s"] = median(wall);
    state.counters["rss_mb"] = median(resident) / megabyte;
    state.counters["object_mb"] = objectBytes / megabyte;
    state.counters["delays_mb"] = delayBytes / megabyte;
    state.counters["reverbs_mb"] = reverbBytes / megabyte;
    state.counters["looper_mb"] = looperBytes / megabyte;
}

void ProcessorLoadDefaultRig(benchmark::State& state) { timeLoad(state, false); }
void ProcessorLoadHeavyRig(benchmark::State& state) { timeLoad(state, true); }
} // namespace

BENCHMARK(ProcessorLoadDefaultRig)->Name("ProcessorLoad/DefaultRig")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(ProcessorLoadHeavyRig)->Name("ProcessorLoad/HeavyRig")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);
