// The whole processor as a host runs it: 48 kHz, blocks of 32, 64, 128 and 512 samples, the
// default rig and the heavy rig (every module on, 8x oversampling, all modulation slots busy), fed
// five seconds of plucked-string guitar; and, prepared for 512, host blocks of 16 and of 1 (hosts
// that split their buffers at automation points or for sample-accurate MIDI do this). Each case
// reports
//   RTF          audio seconds processed per CPU second the processor itself takes on the audio
//                thread (higher is better): the loop's CPU time less its harness_ns per block,
//   harness_ns   what the loop costs per block without the processor (the feed's copy, the two
//                clock reads, storing the time), measured after it over as many blocks: about
//                50 ns, which is 7 % of a single-sample call and would count as the rig's cost,
//   RTF_gross    the real-time factor with the harness left in,
//   p99_us       the 99th-percentile time of one processBlock call,
//   deadline_us  the time one block lasts at 48 kHz; p99_us must stay well below it,
// and, where the rig has a target, the figure it is held to beside it:
//   RTF_min      the real-time factor the case must reach (128-sample blocks),
//   p99_max_us   the 99th-percentile block time it must stay below (64-sample blocks: a quarter of
//                the deadline),
//   cost_x128    cost per sample relative to the same rig's 128-sample case of this run, and
//   cost_max     the most that ratio may be (2 for 16-sample blocks, 4 for single samples);
// the heavy rig's 32-, 128- and 512-sample cases must reach an RTF of 8 and keep p99_us below half
// the deadline. Every row has every column; 0 marks a target the case does not have.
// The number of blocks is fixed, so `varn_bench --benchmark_filter=ProcessorRig
// --benchmark_format=csv` gives rows that line up between two builds.
#include "tests/support/PluckedGuitarSignal.h"
#include "tests/support/ProcessorRigs.h"
#include "tests/support/QuietUpdateCache.h"

#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr double benchRate = 48000.0;
constexpr double audioSecondsPerCase = 5.0;
// Single-sample blocks cost the most per sample; one second of them is plenty of calls.
constexpr double audioSecondsSingleSample = 1.0;

/** The processor writes its session log and the factory presets under HOME: the benchmark gets
    a temporary one, removed at exit. The message manager belongs to main (BenchMain.cpp). */
class ProcessorBenchEnvironment
{
public:
    static ProcessorBenchEnvironment& get()
    {
        static ProcessorBenchEnvironment environment;
        return environment;
    }

    ~ProcessorBenchEnvironment()
    {
        if (! home.empty())
            juce::File(home).deleteRecursively();
    }

    const std::vector<float>& guitar() const { return signal; }

private:
    ProcessorBenchEnvironment()
    {
        char pattern[] = "/tmp/varn-bench-home-XXXXXX";
        if (const char* made = mkdtemp(pattern))
        {
            home = made;
            setenv("HOME", made, 1);
            setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
            varn::test::writeFreshUpdateCache();
        }
        signal = varn::test::PluckedGuitarSignal::make(benchRate, 10.0);
    }

    std::string home;
    std::vector<float> signal;
};

double threadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1.0e-9 * static_cast<double>(now.tv_nsec);
}

class BenchFeeder
{
public:
    BenchFeeder(const std::vector<float>& source, int blockSize) : input(source), buffer(2, blockSize) {}

    juce::AudioBuffer<float>& next()
    {
        const int n = buffer.getNumSamples();
        if (position + static_cast<size_t>(n) > input.size())
            position = 0;
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, input.data() + position, n);
        position += static_cast<size_t>(n);
        return buffer;
    }

private:
    const std::vector<float>& input;
    juce::AudioBuffer<float> buffer;
    size_t position = 0;
};

/** The timed loop's own cost per block with no processor in it: the same feed, clock reads and
    stores over the same number of blocks, so that the loop's CPU time less this is the processor's. */
double harnessSecondsPerBlock(BenchFeeder& feeder, benchmark::IterationCount blocks)
{
    std::vector<double> blockMicroseconds;
    blockMicroseconds.reserve(static_cast<size_t>(blocks));
    const double start = threadCpuSeconds();
    for (benchmark::IterationCount b = 0; b < blocks; ++b)
    {
        auto& buffer = feeder.next();
        const auto before = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(buffer.getWritePointer(0));
        const auto after = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        blockMicroseconds.push_back(std::chrono::duration<double, std::micro>(after - before).count());
    }
    const double seconds = threadCpuSeconds() - start;
    benchmark::DoNotOptimize(blockMicroseconds.data());
    return blocks > 0 ? seconds / static_cast<double>(blocks) : 0.0;
}

/** The real-time factor of each rig's 128-sample case in this run, the yardstick of the small
    host blocks (registered after it, so it has run by then). */
std::map<bool, double>& rtfAt128()
{
    static std::map<bool, double> figures;
    return figures;
}

void reportTargets(benchmark::State& state, bool heavy, int blockSize, int preparedSize, double rtf)
{
    // Every row carries every counter (the CSV output needs the same columns in each row); 0
    // means the case has no such target.
    double rtfMin = 0.0, p99Max = 0.0, costX128 = 0.0, costMax = 0.0;
    const double deadline = 1.0e6 * blockSize / benchRate;
    if (blockSize == 128 && preparedSize == 128)
    {
        rtfAt128()[heavy] = rtf;
        rtfMin = heavy ? 20.0 : 100.0;
    }
    if (! heavy && blockSize == 64 && preparedSize == 64)
        p99Max = 0.25 * deadline;
    // The heavy rig must stay real-time with margin wherever a host commonly sets its buffer.
    if (heavy && preparedSize == blockSize && (blockSize == 32 || blockSize == 128 || blockSize == 512))
    {
        rtfMin = std::max(rtfMin, 8.0);
        p99Max = 0.5 * deadline;
    }
    if (blockSize < preparedSize)
    {
        const auto found = rtfAt128().find(heavy);
        costX128 = found != rtfAt128().end() && rtf > 0.0 ? found->second / rtf : 0.0;
        costMax = blockSize == 1 ? 4.0 : 2.0;
    }
    state.counters["RTF_min"] = rtfMin;
    state.counters["p99_max_us"] = p99Max;
    state.counters["cost_x128"] = costX128;
    state.counters["cost_max"] = costMax;
}

void ProcessorRig(benchmark::State& state, bool heavy)
{
    auto& environment = ProcessorBenchEnvironment::get();
    const int blockSize = static_cast<int>(state.range(0));
    const int preparedSize = state.range(1) > 0 ? static_cast<int>(state.range(1)) : blockSize;

    auto processor = std::make_unique<KordoAudioProcessor>();
    if (heavy)
    {
        const auto missing = varn::test::applyHeavyRig(*processor);
        if (! missing.isEmpty())
        {
            state.SkipWithError(("heavy rig parameters missing: " + missing.joinIntoString(", ")).toRawUTF8());
            return;
        }
    }
    processor->setRateAndBufferSizeDetails(benchRate, preparedSize);
    processor->prepareToPlay(benchRate, preparedSize);

    BenchFeeder feeder(environment.guitar(), blockSize);
    juce::MidiBuffer midi;

    // Half a second of play with the message thread running, so the cabinet responses reach their
    // convolvers and every pending push has landed before anything is timed.
    const int warmUpBlocks = static_cast<int>(0.5 * benchRate) / blockSize;
    for (int b = 0; b < warmUpBlocks; ++b)
    {
        processor->processBlock(feeder.next(), midi);
        if (b % std::max(16, 2048 / blockSize) == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);

    std::vector<double> blockMicroseconds;
    blockMicroseconds.reserve(static_cast<size_t>(state.max_iterations));
    const double cpuStart = threadCpuSeconds();
    for (auto _ : state)
    {
        auto& buffer = feeder.next();
        const auto start = std::chrono::steady_clock::now();
        processor->processBlock(buffer, midi);
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        blockMicroseconds.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    const double loopSeconds = threadCpuSeconds() - cpuStart;
    const double harnessSeconds = harnessSecondsPerBlock(feeder, state.iterations());
    const double cpuSeconds = loopSeconds - harnessSeconds * static_cast<double>(state.iterations());

    std::sort(blockMicroseconds.begin(), blockMicroseconds.end());
    const size_t p99Index = std::min(blockMicroseconds.size() - 1, blockMicroseconds.size() * 99 / 100);
    const double audioSeconds = static_cast<double>(state.iterations()) * blockSize / benchRate;

    const double rtf = cpuSeconds > 0.0 ? audioSeconds / cpuSeconds : 0.0;
    state.counters["RTF"] = rtf;
    state.counters["RTF_gross"] = loopSeconds > 0.0 ? audioSeconds / loopSeconds : 0.0;
    state.counters["harness_ns"] = 1.0e9 * harnessSeconds;
    state.counters["p99_us"] = blockMicroseconds.empty() ? 0.0 : blockMicroseconds[p99Index];
    state.counters["deadline_us"] = 1.0e6 * blockSize / benchRate;
    reportTargets(state, heavy, blockSize, preparedSize, rtf);
    state.SetItemsProcessed(state.iterations() * blockSize);

    processor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
}

[[maybe_unused]] const bool processorRigsRegistered = [] {
    // { host block, prepared block }; the small host blocks come after the 128 case they are
    // measured against.
    const std::pair<int, int> cases[] = { { 32, 32 }, { 64, 64 }, { 128, 128 }, { 512, 512 }, { 16, 512 }, { 1, 512 } };
    for (const bool heavy : { false, true })
        for (const auto& [blockSize, preparedSize] : cases)
        {
            const auto name = std::string("ProcessorRig/") + (heavy ? "heavy" : "default");
            benchmark::RegisterBenchmark(name.c_str(), ProcessorRig, heavy)
                ->ArgNames({ "block", "prepared" })
                ->Args({ blockSize, preparedSize })
                ->Iterations(static_cast<benchmark::IterationCount>(
                    (blockSize == 1 ? audioSecondsSingleSample : audioSecondsPerCase) * benchRate / blockSize))
                ->Unit(benchmark::kMicrosecond);
        }
    return true;
}();
} // namespace
