// What a player waits for when a file that is no pack is dropped on the preset browser or chosen
// to import: its refusal, on the message thread. Target: under 50 ms for a file just under the
// largest a pack may be (80 MiB), which once took the archive reader up to 800 ms and 50 000 reads.
//   PackImport/NonArchive79MB   79 MB of random bytes named ".varnpack"
// Each refusal is timed in wall-clock milliseconds (`median_ms`, `max_ms` beside `target_max_ms`).
//   ./build/bench/varn_bench --benchmark_filter=PackImport
#include "TemporaryHome.h"

#include "presets/PresetManager.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace
{
constexpr double targetMs = 50.0;

void NonArchive79MB(benchmark::State& state)
{
    varn::bench::TemporaryHome home;
    if (! home.ready())
    {
        state.SkipWithError("no temporary HOME");
        return;
    }
    auto processor = std::make_unique<KordoAudioProcessor>();
    auto& presets = *processor->presetManager;

    const auto file = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("Noise.varnpack");
    {
        juce::FileOutputStream out(file);
        juce::Random random(79);
        juce::HeapBlock<char> chunk(1 << 20);
        for (int written = 0; written < 79; ++written)
        {
            random.fillBitsRandomly(chunk.get(), 1000 * 1000);
            out.write(chunk.get(), 1000 * 1000);
        }
    }

    std::vector<double> ms;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const bool installed = presets.importExpansionPack(file);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        if (installed)
        {
            state.SkipWithError("the noise was installed as a pack");
            return;
        }
        ms.push_back(took.count());
        state.SetIterationTime(took.count() / 1000.0);
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["max_ms"] = ms.back();
    state.counters["target_max_ms"] = targetMs;
}
} // namespace

BENCHMARK(NonArchive79MB)->Name("PackImport/NonArchive79MB")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
