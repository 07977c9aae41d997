// What a host pays to load the plug-in, measured the way a host pays it: a process of its own
// loads the built VST3 bundle through the framework's own VST3 hosting (scan the bundle, create
// the component and its controller, bring their states into line, prepare at 48 kHz for blocks of
// 512) and reports the CPU time of the whole process, every thread counted. A fresh process per
// measurement, so each is the first instance in its process, as the first plug-in of a project
// is; the same host loads a one-parameter plug-in built on the same framework (bench/reference)
// as the yardstick. Medians of several loads each, the two plug-ins taking turns:
//   cpu_s              Varn Amp, its factory presets already installed in HOME,
//   reference_cpu_s    the one-parameter plug-in,
//   gap_s              cpu_s less reference_cpu_s, and gap_max_s, the most it may be (0.15 s),
//   first_start_cpu_s  Varn Amp in a fresh HOME, which installs the factory presets,
//   wall_s, reference_wall_s, first_start_wall_s   the same loads' wall-clock times,
//   rss_mb, reference_rss_mb   the process's peak resident memory.
// Pin it to one quiet core (taskset -c N): the child processes inherit the pinning. To measure
// another build's plug-in beside this one's yardstick, name its bundle in VARN_HOST_LOAD_BUNDLE.
//   ./build/bench/varn_bench --benchmark_filter=HostLoad
//
// What a host pays to play it: HostPlay/block:N plays the default rig through the same host
// program (`--play N`, see host/LoadPlugin.cpp), a fresh process per run, and reports the median
// real-time factor of the plug-in's calls (rtf) and the time of one call (ns_per_block). Named in
// VARN_HOST_PLAY_OTHER_BUNDLE, another build's bundle plays in turns with this one, run for run on
// the same core (other_rtf, other_ns_per_block, and rtf_ratio, this build's over the other's), so
// that a busy machine's slow stretches fall on both:
//   VARN_HOST_PLAY_OTHER_BUNDLE=/path/to/other/Varn\ Amp.vst3 taskset -c 5 ./build/bench/varn_bench --benchmark_filter=HostPlay
#include "TemporaryHome.h"

#include <juce_core/juce_core.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace
{
double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

using Figures = std::map<std::string, double>;

/** Starts the host program on the bundle (with `options` after it) and reads what it reports. */
Figures loadInChildProcess(const juce::String& bundle, const juce::StringArray& options = {})
{
    juce::ChildProcess child;
    juce::StringArray command { VARN_HOST_LOAD_PROGRAM, bundle };
    command.addArray(options);
    if (! child.start(command, juce::ChildProcess::wantStdOut))
        return {};
    const auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish(60000);
    Figures figures;
    for (const auto& line : juce::StringArray::fromLines(output))
        if (line.contains("="))
            figures[line.upToFirstOccurrenceOf("=", false, false).trim().toStdString()] =
                line.fromFirstOccurrenceOf("=", false, false).getDoubleValue();
    return figures;
}

struct Loads
{
    std::vector<double> cpu, wall, rss;
    bool failed = false;

    void add(const Figures& figures)
    {
        const auto found = figures.find("cpu_s");
        if (found == figures.end())
        {
            failed = true;
            return;
        }
        cpu.push_back(found->second);
        wall.push_back(figures.at("wall_s"));
        rss.push_back(figures.at("rss_mb"));
    }
};

void HostLoad(benchmark::State& state)
{
    constexpr int freshHomes = 3;
    constexpr int loadsEach = 7;
    const char* other = std::getenv("VARN_HOST_LOAD_BUNDLE");
    const juce::String bundle = other != nullptr && *other != 0 ? juce::String(other) : juce::String(VARN_VST3_BUNDLE);
    Loads varn, reference, firstStart;
    for (auto _ : state)
    {
        const auto started = std::chrono::steady_clock::now();
        for (int i = 0; i < freshHomes; ++i)
        {
            const varn::bench::TemporaryHome home;
            firstStart.add(loadInChildProcess(bundle));
        }
        const varn::bench::TemporaryHome home;
        varn.failed = loadInChildProcess(bundle).empty(); // installs the factory presets
        for (int i = 0; i < loadsEach; ++i)
        {
            reference.add(loadInChildProcess(VARN_REFERENCE_VST3_BUNDLE));
            varn.add(loadInChildProcess(bundle));
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        state.SetIterationTime(took.count());
    }
    if (varn.failed || reference.failed || firstStart.failed)
    {
        state.SkipWithError("a host process could not load a bundle");
        return;
    }
    state.counters["cpu_s"] = median(varn.cpu);
    state.counters["reference_cpu_s"] = median(reference.cpu);
    state.counters["gap_s"] = median(varn.cpu) - median(reference.cpu);
    state.counters["gap_max_s"] = 0.15;
    state.counters["first_start_cpu_s"] = median(firstStart.cpu);
    state.counters["wall_s"] = median(varn.wall);
    state.counters["reference_wall_s"] = median(reference.wall);
    state.counters["first_start_wall_s"] = median(firstStart.wall);
    state.counters["rss_mb"] = median(varn.rss);
    state.counters["reference_rss_mb"] = median(reference.rss);
}
} // namespace

BENCHMARK(HostLoad)->Name("HostLoad/FirstInstance")->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

namespace
{
void HostPlay(benchmark::State& state)
{
    constexpr int runs = 7;
    const auto block = juce::String(state.range(0));
    const char* bundleSetting = std::getenv("VARN_HOST_LOAD_BUNDLE");
    const juce::String bundle = bundleSetting != nullptr && *bundleSetting != 0 ? juce::String(bundleSetting)
                                                                               : juce::String(VARN_VST3_BUNDLE);
    const char* otherSetting = std::getenv("VARN_HOST_PLAY_OTHER_BUNDLE");
    const juce::String other = otherSetting != nullptr ? juce::String(otherSetting) : juce::String();
    std::vector<double> rtf, nsPerBlock, otherRtf, otherNsPerBlock;
    bool failed = false;
    const auto playOnce = [&](const juce::String& which, std::vector<double>& factors, std::vector<double>& times) {
        const auto figures = loadInChildProcess(which, { "--play", block });
        const auto found = figures.find("rtf");
        if (found == figures.end())
        {
            failed = true;
            return;
        }
        factors.push_back(found->second);
        times.push_back(figures.at("ns_per_block"));
    };
    for (auto _ : state)
    {
        const varn::bench::TemporaryHome home;
        for (int i = 0; i < runs; ++i)
        {
            // In turns, each build first every other run.
            if (other.isNotEmpty() && i % 2 == 1)
                playOnce(other, otherRtf, otherNsPerBlock);
            playOnce(bundle, rtf, nsPerBlock);
            if (other.isNotEmpty() && i % 2 == 0)
                playOnce(other, otherRtf, otherNsPerBlock);
        }
    }
    if (failed)
    {
        state.SkipWithError("a host process could not play a bundle");
        return;
    }
    state.counters["rtf"] = median(rtf);
    state.counters["ns_per_block"] = median(nsPerBlock);
    state.counters["other_rtf"] = median(otherRtf);
    state.counters["other_ns_per_block"] = median(otherNsPerBlock);
    state.counters["rtf_ratio"] = otherRtf.empty() ? 0.0 : median(rtf) / median(otherRtf);
}
} // namespace

BENCHMARK(HostPlay)->Name("HostPlay")->ArgName("block")->Arg(16)->Arg(128)->Iterations(1)->Unit(benchmark::kSecond);
