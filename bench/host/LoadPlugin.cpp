// The host process of the host-load benchmark (HostLoadBench.cpp): a program that does what a
// plain host built on the framework does to open a plug-in, and nothing else. It scans the VST3
// bundle named on its command line, creates the plug-in (component, controller, their states
// brought into line), prepares it at 48 kHz for blocks of 512, lets the message loop idle for
// 0.3 s (so work the load handed to other threads finishes), and prints what the whole process
// spent, every thread counted, from the program's start:
//   cpu_s         CPU time at the end, the idle included,
//   loaded_cpu_s  CPU time right after the preparation,
//   wall_s        wall-clock time from main to the end of the preparation,
//   rss_mb        the process's peak resident memory.
#include <juce_audio_processors/juce_audio_processors.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>

namespace
{
double cpuSeconds(const rusage& usage)
{
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1.0e-6 * static_cast<double>(t.tv_usec); };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <plug-in.vst3>\n", argv[0]);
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
