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
//   p99_steady_us the same percentile of a fixed computation as long as the case's median block,
//                timed the same way right after it: what the machine's own interruptions (other
//                processes, a hypervisor) make of a block whose work never varies. Where p99_us
//                sits near it, the tail is the machine's and not work that some blocks bunch up;
//                a rig with a large working set loses more to each interruption than this
//                arithmetic in registers, so on a busy machine p99_us sits somewhat above it,
//   deadline_us  the time one block lasts at 48 kHz; p99_us must stay well below it,
// and, where the rig has a target, the figure it is held to beside it:
//   RTF_min      the real-time factor the case must reach (128-sample blocks),
//   p99_max_us   the 99th-percentile block time it must stay below (64-sample blocks: a quarter of
//                the deadline),
//   cost_x128    cost per sample relative to 128-sample blocks of the same rig, the two run in
//                turns of 12800 samples each (a shared machine's slow stretches then slow both),
//   cost_x128_runs the same ratio from this case's RTF and the 128-sample case's, run seconds
//                apart (it moves by a quarter from run to run on a busy machine), and
//   cost_max     the most cost_x128 may be (2 for 16-sample blocks, 4 for single samples);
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
#include <cstddef>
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

/** A computation that takes the same time every time: a chain of dependent multiply-adds in
    registers, touching no memory. */
float steadyWork(int steps) noexcept
{
    float value = 1.0f;
    for (int i = 0; i < steps; ++i)
    {
        value = value * 0.9999999f + 1.0e-7f;
        benchmark::DoNotOptimize(value);
    }
    return value;
}

double steadyWorkMicroseconds(int steps)
{
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(steadyWork(steps));
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

/** The 99th percentile of `count` timed runs of steadyWork sized to last `medianMicroseconds`
    (its own median): the tail this machine gives a block whose work never varies. */
double steadyWorkP99(double medianMicroseconds, size_t count)
{
    auto medianOf = [](std::vector<double> times) {
        std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2), times.end());
        return times[times.size() / 2];
    };
    // Sized from a thousand steps' median, then once more from the sized work's own.
    int steps = 1000;
    for (int pass = 0; pass < 2; ++pass)
    {
        std::vector<double> trial(101);
        for (auto& time : trial)
            time = steadyWorkMicroseconds(steps);
        const double median = medianOf(trial);
        if (median > 0.0)
            steps = std::max(1, static_cast<int>(steps * medianMicroseconds / median));
    }
    std::vector<double> times(std::max<size_t>(count, 1));
    for (auto& time : times)
        time = steadyWorkMicroseconds(steps);
    std::sort(times.begin(), times.end());
    return times[std::min(times.size() - 1, times.size() * 99 / 100)];
}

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

/** A processor with the default or the heavy rig, prepared at the bench's rate for preparedSize;
    null, with the heavy rig's missing parameters named, where the rig cannot be set. */
std::unique_ptr<KordoAudioProcessor> makeRigProcessor(bool heavy, int preparedSize, juce::String& missing)
{
    auto processor = std::make_unique<KordoAudioProcessor>();
    if (heavy)
    {
        const auto notFound = varn::test::applyHeavyRig(*processor);
        if (! notFound.isEmpty())
        {
            missing = notFound.joinIntoString(", ");
            return nullptr;
        }
    }
    processor->setRateAndBufferSizeDetails(benchRate, preparedSize);
    processor->prepareToPlay(benchRate, preparedSize);
    return processor;
}

/** Half a second of play with the message thread running, so the cabinet responses reach their
    convolvers and every pending push has landed before anything is timed. */
void warmUp(KordoAudioProcessor& processor, BenchFeeder& feeder, int blockSize)
{
    juce::MidiBuffer midi;
    const int warmUpBlocks = static_cast<int>(0.5 * benchRate) / blockSize;
    for (int b = 0; b < warmUpBlocks; ++b)
    {
        processor.processBlock(feeder.next(), midi);
        if (b % std::max(16, 2048 / blockSize) == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}

/** One side of a paired measurement: a processor fed blocks of one size, and the CPU time its
    slices took less what the same feed costs without it. */
struct PairedSide
{
    PairedSide(const std::vector<float>& guitar, std::unique_ptr<KordoAudioProcessor> rig, int size)
        : processor(std::move(rig)), feeder(guitar, size), idleFeeder(guitar, size), blockSize(size)
    {
    }

    void runSlice(int sliceSamples)
    {
        const int blocks = std::max(1, sliceSamples / blockSize);
        double start = threadCpuSeconds();
        for (int b = 0; b < blocks; ++b)
        {
            auto& buffer = feeder.next();
            processor->processBlock(buffer, midi);
            benchmark::DoNotOptimize(buffer.getReadPointer(0));
        }
        const double busy = threadCpuSeconds() - start;
        start = threadCpuSeconds();
        for (int b = 0; b < blocks; ++b)
        {
            auto& buffer = idleFeeder.next();
            benchmark::DoNotOptimize(buffer.getWritePointer(0));
            benchmark::DoNotOptimize(buffer.getReadPointer(0));
        }
        seconds += busy - (threadCpuSeconds() - start);
        samples += static_cast<double>(blocks) * blockSize;
    }

    double secondsPerSample() const { return samples > 0.0 ? seconds / samples : 0.0; }

    std::unique_ptr<KordoAudioProcessor> processor;
    BenchFeeder feeder;
    BenchFeeder idleFeeder;
    juce::MidiBuffer midi;
    int blockSize;
    double seconds = 0.0;
    double samples = 0.0;
};

/** The cost per sample of blockSize-sample blocks (prepared for preparedSize) over that of
    128-sample blocks (prepared for 128), the two rigs run in turns of 12800 samples (a quarter of
    a second of audio) each: a shared machine that slows down for a while slows both alike, where
    the case's own figure over the 128-sample case's, run seconds apart, can read a quarter higher
    or lower from one run to the next. Each turn starts with the other rig's data in the caches:
    shorter turns would charge that to the cheaper 128-sample turns and flatter the ratio. The
    first turns only warm up; the order of each pair of turns alternates. 0 where a rig cannot be
    set. */
double pairedCostOver128(bool heavy, int blockSize, int preparedSize, double audioSeconds)
{
    const auto& guitar = ProcessorBenchEnvironment::get().guitar();
    juce::String missing;
    auto small = makeRigProcessor(heavy, preparedSize, missing);
    auto reference = makeRigProcessor(heavy, 128, missing);
    if (small == nullptr || reference == nullptr)
        return 0.0;
    PairedSide sides[] = { { guitar, std::move(small), blockSize }, { guitar, std::move(reference), 128 } };
    for (auto& side : sides)
        warmUp(*side.processor, side.feeder, side.blockSize);

    constexpr int sliceSamples = 12800; // a multiple of 128 and of 16
    const int turns = std::max(2, static_cast<int>(audioSeconds * benchRate) / sliceSamples);
    for (int turn = -2; turn < turns; ++turn)
    {
        const bool smallFirst = (turn & 1) == 0;
        sides[smallFirst ? 0 : 1].runSlice(sliceSamples);
        sides[smallFirst ? 1 : 0].runSlice(sliceSamples);
        if (turn == -1)
            for (auto& side : sides)
                side.seconds = side.samples = 0.0;
    }
    const double reference128 = sides[1].secondsPerSample();
    const double ratio = reference128 > 0.0 ? sides[0].secondsPerSample() / reference128 : 0.0;
    for (auto& side : sides)
        side.processor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    return ratio;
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
    double costX128Runs = 0.0;
    if (blockSize < preparedSize)
    {
        const auto found = rtfAt128().find(heavy);
        costX128Runs = found != rtfAt128().end() && rtf > 0.0 ? found->second / rtf : 0.0;
        costX128 = pairedCostOver128(heavy, blockSize, preparedSize,
                                     blockSize == 1 ? 4.0 * audioSecondsSingleSample : 2.0 * audioSecondsPerCase);
        costMax = blockSize == 1 ? 4.0 : 2.0;
    }
    state.counters["RTF_min"] = rtfMin;
    state.counters["p99_max_us"] = p99Max;
    state.counters["cost_x128"] = costX128;
    state.counters["cost_x128_runs"] = costX128Runs;
    state.counters["cost_max"] = costMax;
}

void ProcessorRig(benchmark::State& state, bool heavy)
{
    auto& environment = ProcessorBenchEnvironment::get();
    const int blockSize = static_cast<int>(state.range(0));
    const int preparedSize = state.range(1) > 0 ? static_cast<int>(state.range(1)) : blockSize;

    juce::String missing;
    auto processor = makeRigProcessor(heavy, preparedSize, missing);
    if (processor == nullptr)
    {
        state.SkipWithError(("heavy rig parameters missing: " + missing).toRawUTF8());
        return;
    }

    BenchFeeder feeder(environment.guitar(), blockSize);
    juce::MidiBuffer midi;
    warmUp(*processor, feeder, blockSize);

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
    state.counters["p99_steady_us"] = blockMicroseconds.empty()
                                          ? 0.0
                                          : steadyWorkP99(blockMicroseconds[blockMicroseconds.size() / 2],
                                                          blockMicroseconds.size());
    state.counters["deadline_us"] = 1.0e6 * blockSize / benchRate;
    state.SetItemsProcessed(state.iterations() * blockSize);

    processor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    reportTargets(state, heavy, blockSize, preparedSize, rtf);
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
