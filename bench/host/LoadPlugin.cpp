// The host process of the host benchmarks (HostLoadBench.cpp): a program that does what a plain
// host built on the framework does to open a plug-in and play it, and nothing else. It scans the
// VST3 bundle named on its command line, creates the plug-in (component, controller, their states
// brought into line), prepares it at 48 kHz for blocks of 512, lets the message loop idle for
// 0.3 s (so work the load handed to other threads finishes), and prints what the whole process
// spent, every thread counted, from the program's start:
//   cpu_s         CPU time at the end, the idle included,
//   loaded_cpu_s  CPU time right after the preparation,
//   wall_s        wall-clock time from main to the end of the preparation,
//   rss_mb        the process's peak resident memory.
// With `--play <block>` it plays instead: prepared for that block (for 512 when the block is
// shorter than 32, as hosts that split their buffers prepare), the default rig plays five seconds
// of plucked-string guitar in blocks of that length through the host's own VST3 calls, after one
// second to warm up, and it prints
//   rtf           audio seconds per CPU second the playing thread spends in the plug-in's calls
//                 (the loop's CPU time less its harness_ns per block),
//   ns_per_block  the same as the time of one call,
//   harness_ns    what the loop costs per block without the plug-in (the feed's copy).
#include <juce_audio_processors/juce_audio_processors.h>

#include "support/PluckedGuitarSignal.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace
{
double cpuSeconds(const rusage& usage)
{
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1.0e-6 * static_cast<double>(t.tv_usec); };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double threadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1.0e-9 * static_cast<double>(now.tv_nsec);
}

/** Plays the guitar through the instance in blocks of `block`; the CPU seconds the loop took. */
template <typename Call>
double playGuitar(const std::vector<float>& guitar, int block, juce::AudioBuffer<float>& buffer, Call&& call)
{
    const auto length = static_cast<int>(guitar.size()) / block * block;
    const double started = threadCpuSeconds();
    for (int at = 0; at < length; at += block)
    {
        for (int ch = 0; ch < 2; ++ch)
            std::memcpy(buffer.getWritePointer(ch), guitar.data() + at, sizeof(float) * static_cast<size_t>(block));
        call();
    }
    return threadCpuSeconds() - started;
}

int play(juce::AudioPluginInstance& instance, double rate, int block)
{
    const int prepared = block < 32 ? 512 : block;
    instance.setRateAndBufferSizeDetails(rate, prepared);
    instance.prepareToPlay(rate, prepared);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    const auto warmUp = varn::test::PluckedGuitarSignal::make(rate, 1.0, 3);
    const auto guitar = varn::test::PluckedGuitarSignal::make(rate, 5.0);
    playGuitar(warmUp, block, buffer, [&] { instance.processBlock(buffer, midi); });
    const double cpu = playGuitar(guitar, block, buffer, [&] { instance.processBlock(buffer, midi); });
    const double harness = playGuitar(guitar, block, buffer, [&] { juce::ignoreUnused(buffer.getReadPointer(0)[0]); });
    instance.releaseResources();
    const double blocks = static_cast<double>(guitar.size() / static_cast<size_t>(block));
    const double own = cpu - harness;
    std::printf("rtf=%.4f\nns_per_block=%.2f\nharness_ns=%.2f\n", blocks * block / rate / own, 1.0e9 * own / blocks,
                1.0e9 * harness / blocks);
    std::fflush(stdout);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    const bool playing = argc == 4 && std::strcmp(argv[2], "--play") == 0;
    if (argc != 2 && ! playing)
    {
        std::fprintf(stderr, "usage: %s <plug-in.vst3> [--play <block>]\n", argv[0]);
        return 2;
    }
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    const auto started = std::chrono::steady_clock::now();

    const juce::ScopedJuceInitialiser_GUI framework;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, argv[1]);
    if (found.isEmpty())
        return 1;
    juce::String error;
    const auto instance = format.createInstanceFromDescription(*found[0], rate, block, error);
    if (instance == nullptr)
        return 1;
    if (playing)
        return play(*instance, rate, std::atoi(argv[3]));
    instance->setRateAndBufferSizeDetails(rate, block);
    instance->prepareToPlay(rate, block);
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - started;
    rusage loaded {};
    getrusage(RUSAGE_SELF, &loaded);

    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("cpu_s=%.4f\nloaded_cpu_s=%.4f\nwall_s=%.4f\nrss_mb=%.1f\n", cpuSeconds(usage), cpuSeconds(loaded),
                wall.count(), static_cast<double>(usage.ru_maxrss) / 1024.0);
    std::fflush(stdout);
    return 0;
}
