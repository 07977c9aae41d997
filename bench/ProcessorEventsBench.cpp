// The worst block while a player causes the events of a live rig, at 48 kHz in blocks of 128:
// a preset-style state restore with its fade (also in blocks of 32, where the fade's silent point
// and the reset it runs fall into a block of two thirds of a millisecond; and made by a thread of
// its own while the blocks play, as a host's message thread makes it: the blocks fade out, wait
// silent while the restore builds the new rig, and start it afresh), a routing rebuild, a cabinet and a dual-microphone
// response load, an oversampling change, and parameters moving at 100 Hz; and a restore in the
// middle of the heavy rig (every module on, the costliest delays, reverbs, pitch and synth) in
// blocks of 64, where the fade must clear the lines that ran without one block overrunning. Every event is caused
// over and over between blocks (the message loop runs for its asynchronous part), and each case
// reports
//   worst_us     the slowest processBlock call of the case,
//   p99_us       the 99th-percentile call,
//   deadline_us  the time one block lasts; worst_us must stay below it,
//   worst_block_after_event  how many blocks after its event the slowest call came (0: the
//                block the event was caused before), to tell the event's own cost from the rig's.
// Times are the audio thread's own CPU time, so that another program taking the core for a
// moment does not count as the rig's cost; run on an idle machine all the same. On a virtual
// machine that is not enough: time the host takes from the guest still counts as the thread's
// (a loop of fixed work measured this way showed single 1 ms chunks taking up to 50 ms). The
// `quiet_heavy_rig_64` case runs the heavy rig with no event at all: its worst_us is what the
// machine alone adds, the yardstick for the other cases' worst blocks.
//
// A restore made by another thread while blocks play holds them silent while it builds the new
// rig. `restore_held_silence_busy_32` plays its blocks paced at the wall clock, as a host's device
// calls for them, and makes those restores beside a process that keeps the core busy (this
// process and it pinned to one core), as on a player's loaded machine; it reports the silence a
// listener hears, from the fade's silent point to the first sound of the fade-in:
//   held_silence_median_ms, held_silence_p99_ms, held_silence_worst_ms, held_silences (how many).
//   ./build/bench/varn_bench --benchmark_filter=ProcessorEvents
#include "BusyCore.h"
#include "tests/support/ProcessorRigs.h"

#include "engine/DefaultSignalChain.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double eventsRate = 48000.0;
constexpr int defaultEventsBlock = 128;
constexpr int eventsBlocksPerCase = 3000; // eight seconds of audio at 128

/** A temporary HOME for the session log and presets. JUCE itself is the entry point's: an
    initialiser held here, by a static, would shut JUCE down after other statics were gone and
    crash the program on exit. */
class EventsBenchEnvironment
{
public:
    static EventsBenchEnvironment& get()
    {
        static EventsBenchEnvironment environment;
        return environment;
    }

    ~EventsBenchEnvironment()
    {
        if (home.exists())
            home.deleteRecursively();
    }

    juce::File responseFile(int index) const { return home.getChildFile("response" + juce::String(index) + ".wav"); }

private:
    EventsBenchEnvironment()
    {
        char pattern[] = "/tmp/varn-bench-events-XXXXXX";
        if (const char* made = mkdtemp(pattern))
        {
            home = juce::File(made);
            setenv("HOME", made, 1);
            setenv("XDG_CONFIG_HOME", home.getChildFile(".config").getFullPathName().toRawUTF8(), 1);
        }
        for (int index = 0; index < 2; ++index)
            writeResponse(responseFile(index), index + 1);
    }

    static void writeResponse(const juce::File& file, int seed)
    {
        juce::AudioBuffer<float> response(2, 4096);
        juce::Random random(seed);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < response.getNumSamples(); ++i)
                response.setSample(ch, i, (random.nextFloat() * 2.0f - 1.0f) * std::exp(-static_cast<float>(i) / 500.0f));
        file.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::FileOutputStream(file), eventsRate, 2, 24, {}, 0));
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer(response, 0, response.getNumSamples());
    }

    juce::File home;
};

/** The heavy rig, its delays and reverbs running, with the preamp pushed (`hot`) or not: a
    restore between the two fades through a reset that has every line of the rig to clear. */
juce::MemoryBlock heavyRigState(bool hot)
{
    auto source = std::make_unique<KordoAudioProcessor>();
    varn::test::applyHeavyRig(*source);
    varn::test::setRigParameter(*source, "preampGain", hot ? 0.8f : 0.4f);
    juce::MemoryBlock block;
    source->getStateInformation(block);
    return block;
}

juce::MemoryBlock stateWithDelayAndReverb(bool on)
{
    auto source = std::make_unique<KordoAudioProcessor>(); // tens of megabytes: never on the stack
    for (const char* id : { "delayEnabled", "reverbEnabled", "delay2Enabled", "reverb2Enabled" })
        varn::test::setRigParameter(*source, id, on ? 1.0f : 0.0f);
    varn::test::setRigParameter(*source, "delayMix", 0.4f);
    varn::test::setRigParameter(*source, "reverbMix", 0.3f);
    varn::test::setRigParameter(*source, "preampGain", on ? 0.8f : 0.4f);
    juce::MemoryBlock block;
    source->getStateInformation(block);
    return block;
}

double threadCpuMicroseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return 1.0e6 * static_cast<double>(now.tv_sec) + 1.0e-3 * static_cast<double>(now.tv_nsec);
}

using Event = std::function<void(KordoAudioProcessor&, int)>;

struct Rig
{
    bool dualMicrophone = false;
    bool heavy = false;
    int blockSize = defaultEventsBlock;
    // The event is caused by a thread of its own (the host's message thread) while the blocks
    // play on, as a live host restores a state: its structural work waits for the blocks' fade.
    bool eventFromOtherThread = false;
    // Beside a process that keeps the core busy, both pinned to one core; the blocks paced at
    // the wall clock, and the silence held for each restore measured.
    bool pacedBesideBusyProcess = false;
};

double percentileOf(std::vector<double> values, int percent)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * static_cast<size_t>(percent) / 100)];
}

void ProcessorEvents(benchmark::State& state, const Event& event, int blocksBetween, Rig rig)
{
    EventsBenchEnvironment::get();
    std::unique_ptr<varn::bench::BusyCore> busy;
    if (rig.pacedBesideBusyProcess)
    {
        busy = std::make_unique<varn::bench::BusyCore>();
        if (! busy->ready())
        {
            state.SkipWithError("could not pin to one core beside a busy process");
            return;
        }
    }
    auto processor = std::make_unique<KordoAudioProcessor>();
    // Delays and reverbs on, so that a restore's fade has their lines to clear.
    for (const char* id : { "delayEnabled", "reverbEnabled", "delay2Enabled", "reverb2Enabled" })
        varn::test::setRigParameter(*processor, id, 1.0f);
    varn::test::setRigParameter(*processor, "dualMicEnabled", rig.dualMicrophone ? 1.0f : 0.0f);
    if (rig.heavy && ! varn::test::applyHeavyRig(*processor).isEmpty())
    {
        state.SkipWithError("heavy rig parameters missing");
        return;
    }
    const int eventsBlock = rig.blockSize;
    processor->setRateAndBufferSizeDetails(eventsRate, eventsBlock);
    processor->prepareToPlay(eventsRate, eventsBlock);

    juce::AudioBuffer<float> buffer(2, eventsBlock);
    juce::MidiBuffer midi;
    double phase = 0.0;
    auto play = [&] {
        for (int i = 0; i < eventsBlock; ++i)
        {
            const float v = 0.1f * static_cast<float>(std::sin(phase));
            phase += juce::MathConstants<double>::twoPi * 110.0 / eventsRate;
            buffer.setSample(0, i, v);
            buffer.setSample(1, i, v);
        }
        const double start = threadCpuMicroseconds();
        processor->processBlock(buffer, midi);
        return threadCpuMicroseconds() - start;
    };

    for (int b = 0; b < 200 * defaultEventsBlock / eventsBlock; ++b)
    {
        play();
        if (b % 16 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    }

    std::vector<double> blockMicroseconds;
    blockMicroseconds.reserve(static_cast<size_t>(state.max_iterations));
    // The output of the paced case, for the held silences.
    std::vector<float> heard;
    if (rig.pacedBesideBusyProcess)
        heard.reserve(static_cast<size_t>(state.max_iterations) * static_cast<size_t>(eventsBlock));
    using Clock = std::chrono::steady_clock;
    const auto pacedFrom = Clock::now();
    double worst = 0.0;
    int worstAfterEvent = 0;
    int block = 0;
    // Event -1 makes, on this thread, what the events of another thread use.
    if (rig.eventFromOtherThread)
        event(*processor, -1);
    std::thread eventThread;
    std::atomic<bool> eventUnderWay { false };
    for (auto _ : state)
    {
        // An event of another thread still under way lets its turn pass: waiting for it here
        // would stop the blocks it waits for.
        if (block % blocksBetween == 0 && ! (rig.eventFromOtherThread && eventUnderWay.load()))
        {
            if (eventThread.joinable())
                eventThread.join();
            if (rig.eventFromOtherThread)
            {
                eventUnderWay = true;
                eventThread = std::thread([&processor, &event, &eventUnderWay, i = block / blocksBetween] {
                    event(*processor, i);
                    eventUnderWay = false;
                });
            }
            else
                event(*processor, block / blocksBetween);
        }
        if (block % 4 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        blockMicroseconds.push_back(play());
        if (rig.pacedBesideBusyProcess)
        {
            heard.insert(heard.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + eventsBlock);
            std::this_thread::sleep_until(pacedFrom + std::chrono::microseconds(static_cast<long long>(
                                                          1.0e6 * (block + 1) * eventsBlock / eventsRate)));
        }
        if (blockMicroseconds.back() > worst)
        {
            worst = blockMicroseconds.back();
            worstAfterEvent = block % blocksBetween;
        }
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        ++block;
    }

    // The event still under way finds its fade in the blocks it waits for.
    while (eventUnderWay.load())
        play();
    if (eventThread.joinable())
        eventThread.join();

    // Each run of exact zeros in what was heard is a held silence (the sine never stays at zero
    // for two samples): from the silent point to the first sound of the fade-in.
    std::vector<double> heldMs;
    for (size_t i = 0; i < heard.size();)
    {
        size_t end = i;
        while (end < heard.size() && heard[end] == 0.0f)
            ++end;
        if (end - i > 1 && i > 0 && end < heard.size())
            heldMs.push_back(1000.0 * static_cast<double>(end - i) / eventsRate);
        i = end + 1;
    }
    state.counters["held_silence_median_ms"] = percentileOf(heldMs, 50);
    state.counters["held_silence_p99_ms"] = percentileOf(heldMs, 99);
    state.counters["held_silence_worst_ms"] = heldMs.empty() ? 0.0 : *std::max_element(heldMs.begin(), heldMs.end());
    state.counters["held_silences"] = static_cast<double>(heldMs.size());

    std::sort(blockMicroseconds.begin(), blockMicroseconds.end());
    state.counters["worst_us"] = blockMicroseconds.empty() ? 0.0 : blockMicroseconds.back();
    state.counters["p99_us"] = blockMicroseconds.empty() ? 0.0 : blockMicroseconds[blockMicroseconds.size() * 99 / 100];
    state.counters["deadline_us"] = 1.0e6 * eventsBlock / eventsRate;
    state.counters["worst_block_after_event"] = worstAfterEvent;

    processor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
}

[[maybe_unused]] const bool processorEventsRegistered = [] {
    struct Case
    {
        const char* name;
        Event event;
        int blocksBetween; // 40 blocks of 128: ~107 ms; 4 blocks: ~94 Hz
        Rig rig;
    };
    static const auto restoreStates = std::make_shared<std::vector<juce::MemoryBlock>>();
    static const auto heavyStates = std::make_shared<std::vector<juce::MemoryBlock>>();
    const Case cases[] = {
        { "restore_with_fade",
          [](KordoAudioProcessor& p, int i) {
              if (restoreStates->empty())
                  *restoreStates = { stateWithDelayAndReverb(true), stateWithDelayAndReverb(false) };
              const auto& chunk = (*restoreStates)[static_cast<size_t>(i % 2)];
              p.setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize()));
          },
          40, {} },
        { "restore_with_fade_32",
          [](KordoAudioProcessor& p, int i) {
              if (restoreStates->empty())
                  *restoreStates = { stateWithDelayAndReverb(true), stateWithDelayAndReverb(false) };
              const auto& chunk = (*restoreStates)[static_cast<size_t>(i % 2)];
              p.setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize()));
          },
          160, { false, false, 32 } }, // ~107 ms apart, as at 128
        { "restore_from_message_thread_32",
          [](KordoAudioProcessor& p, int i) {
              if (restoreStates->empty())
                  *restoreStates = { stateWithDelayAndReverb(true), stateWithDelayAndReverb(false) };
              if (i < 0)
                  return; // made on the message thread, before the event's own thread starts
              const auto& chunk = (*restoreStates)[static_cast<size_t>(i % 2)];
              p.setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize()));
          },
          160, { false, false, 32, true } },
        { "restore_held_silence_busy_32",
          [](KordoAudioProcessor& p, int i) {
              if (restoreStates->empty())
                  *restoreStates = { stateWithDelayAndReverb(true), stateWithDelayAndReverb(false) };
              if (i < 0)
                  return;
              const auto& chunk = (*restoreStates)[static_cast<size_t>(i % 2)];
              p.setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize()));
          },
          160, { false, false, 32, true, true } }, // one restore in 107 ms
        { "restore_heavy_rig_64",
          [](KordoAudioProcessor& p, int i) {
              if (heavyStates->empty())
                  *heavyStates = { heavyRigState(true), heavyRigState(false) };
              const auto& chunk = (*heavyStates)[static_cast<size_t>(i % 2)];
              p.setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize()));
          },
          120, { false, true, 64 } }, // one restore in 160 ms, after the last fade has run out
        { "quiet_heavy_rig_64", [](KordoAudioProcessor&, int) {}, 120, { false, true, 64 } },
        { "routing_rebuild",
          [](KordoAudioProcessor& p, int i) {
              p.apvts.state.setProperty("signal_graph",
                                        i % 2 == 0 ? juce::String("[[\"master_in\",0,\"master_out\",0]]")
                                                   : Kordo::Engine::makeDefaultSignalGraphJSON(),
                                        nullptr);
          },
          40, {} },
        { "cabinet_load",
          [](KordoAudioProcessor& p, int i) {
              p.apvts.state.setProperty("cabFilePath",
                                        EventsBenchEnvironment::get().responseFile(i % 2).getFullPathName(), nullptr);
          },
          40, {} },
        { "dual_mic_load",
          [](KordoAudioProcessor& p, int i) {
              p.apvts.state.setProperty("dualMicIrA",
                                        EventsBenchEnvironment::get().responseFile(i % 2).getFullPathName(), nullptr);
          },
          40, { true } },
        { "oversampling_change",
          [](KordoAudioProcessor& p, int i) { varn::test::setRigParameter(p, "oversampleFactor", i % 2 == 0 ? 1.0f : 3.0f); },
          40, {} },
        { "parameters_100Hz",
          [](KordoAudioProcessor& p, int i) {
              static const char* const ids[] = { "preampGain", "masterVol", "driveGain", "delayMix" };
              varn::test::setRigParameter(p, ids[i % 4], 0.3f + 0.05f * static_cast<float>(i % 8));
          },
          4, {} },
    };
    for (const auto& c : cases)
    {
        const auto name = std::string("ProcessorEvents/") + c.name;
        benchmark::RegisterBenchmark(name.c_str(), ProcessorEvents, c.event, c.blocksBetween, c.rig)
            ->Iterations(eventsBlocksPerCase * defaultEventsBlock / c.rig.blockSize)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();
} // namespace
