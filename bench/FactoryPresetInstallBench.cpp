// What a host waits for when it creates an instance: the processor's construction, which brings
// the factory preset set up to date and rewrites all of its files every time. Two cases:
//   FactoryInstall/FirstStart   no presets folder yet (migration, folders, marker, every write),
//   FactoryInstall/Current      an up-to-date installation (every write again, nothing else),
// and the installer alone on a current installation:
//   FactoryInstall/InstallerOnly
// timed in wall-clock milliseconds, since the cost is file work.
//   ./build/bench/varn_bench --benchmark_filter=FactoryInstall
#include "TemporaryHome.h"

#include "presets/PresetManager.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

namespace
{
void timeConstruction(benchmark::State& state, bool firstStart)
{
    varn::bench::TemporaryHome home;
    if (! home.ready())
    {
        state.SkipWithError("no temporary HOME");
        return;
    }
    if (! firstStart)
        std::make_unique<KordoAudioProcessor>().reset(); // leaves a current installation behind

    for (auto _ : state)
    {
        if (firstStart)
        {
            state.PauseTiming();
            Kordo::AI::PresetManager::getPresetsFolder().deleteRecursively();
            state.ResumeTiming();
        }
        const auto start = std::chrono::steady_clock::now();
        auto processor = std::make_unique<KordoAudioProcessor>();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count() / 1000.0);
        state.PauseTiming();
        processor.reset();
        state.ResumeTiming();
    }
}

void FactoryInstallFirstStart(benchmark::State& state) { timeConstruction(state, true); }

void FactoryInstallInstallerOnly(benchmark::State& state)
{
    varn::bench::TemporaryHome home;
    if (! home.ready())
    {
        state.SkipWithError("no temporary HOME");
        return;
    }
    auto processor = std::make_unique<KordoAudioProcessor>();
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        processor->presetManager->installFactoryPresets();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count() / 1000.0);
    }
}
void FactoryInstallCurrent(benchmark::State& state) { timeConstruction(state, false); }
} // namespace

BENCHMARK(FactoryInstallFirstStart)->Name("FactoryInstall/FirstStart")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(FactoryInstallCurrent)->Name("FactoryInstall/Current")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(FactoryInstallInstallerOnly)->Name("FactoryInstall/InstallerOnly")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
