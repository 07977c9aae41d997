#pragma once

// For the benchmarks that measure what a player meets beside other work: this process pinned to
// one core, and a process that keeps that core busy.

#include <juce_core/juce_core.h>

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace varn::bench
{
/** This process on one core of those it may use, and a process that keeps that core busy, as a
    compiler or a second app a player runs does. Both end with this. */
class BusyCore
{
public:
    BusyCore()
    {
        if (sched_getaffinity(0, sizeof(original), &original) != 0)
            return;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &original))
            {
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                core = cpu;
                break;
            }
        if (core < 0 || ! pinEveryThread(one))
            return;
        neighbour = fork();
        if (neighbour == 0)
        {
            // The child only spins (nothing it may not do after a fork in a process with threads).
            for (volatile unsigned long spin = 0;; spin = spin + 1)
            {
            }
        }
    }

    ~BusyCore()
    {
        if (neighbour > 0)
        {
            kill(neighbour, SIGKILL);
            waitpid(neighbour, nullptr, 0);
        }
        if (core >= 0)
            pinEveryThread(original);
    }

    BusyCore(const BusyCore&) = delete;
    BusyCore& operator=(const BusyCore&) = delete;

    bool ready() const { return neighbour > 0; }
    int coreNumber() const { return core; }

private:
    /** Every thread this process has now; the threads made later take their maker's cores. */
    static bool pinEveryThread(const cpu_set_t& cores)
    {
        bool all = true;
        for (const auto& task : juce::File("/proc/self/task").findChildFiles(juce::File::findDirectories, false))
            all = sched_setaffinity(static_cast<pid_t>(task.getFileName().getIntValue()), sizeof(cores), &cores) == 0 && all;
        return all;
    }

    cpu_set_t original {}, one {};
    int core = -1;
    pid_t neighbour = -1;
};
} // namespace varn::bench
