#pragma once

// What the threads of a process ran, for the EditorIdle benchmark: from each thread's own run
// time (/proc/<pid>/task/<tid>/schedstat, which counts every nanosecond a thread ran, where the
// tick-based process clock misses short runs) and its wake-ups (the voluntary context switches of
// /proc/<pid>/task/<tid>/status: each time the thread went to sleep and was woken again). How
// often a thread was put on a core would count, beside its wake-ups, every time another process
// on the same core took it off and gave it back, which on a busy machine is more often than it
// wakes, and more often the longer each of its runs. A look costs a few microseconds a thread,
// read with plain system calls: the benchmark looks at both of its processes several times a
// second, and what it spends looking counts as the editor's own.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>

namespace varn::bench
{
/** One thread's run time and how often it was woken. */
struct ThreadRun
{
    double seconds = 0.0;
    double wakeups = 0.0;
};

/** Every thread of one process, by id. */
struct ProcessRun
{
    std::map<long, ThreadRun> threads;

    /** The threads of the process whose task folder is `tasks` ("/proc/self/task", "/proc/<pid>/task"). */
    static ProcessRun of(const std::string& tasks)
    {
        ProcessRun run;
        DIR* folder = ::opendir(tasks.c_str());
        if (folder == nullptr)
            return run;
        while (const dirent* entry = ::readdir(folder))
        {
            if (entry->d_name[0] == '.')
                continue;
            const auto thread = tasks + "/" + entry->d_name;
            char text[128] {};
            char status[2048] {};
            if (! read(thread + "/schedstat", text, sizeof(text)) || ! read(thread + "/status", status, sizeof(status)))
                continue; // the thread ended meanwhile
            const double ranNs = std::strtod(text, nullptr);
            const char* woken = std::strstr(status, "\nvoluntary_ctxt_switches:");
            const double wakeups = woken != nullptr ? std::strtod(woken + std::strlen("\nvoluntary_ctxt_switches:"), nullptr) : 0.0;
            run.threads[std::atol(entry->d_name)] = { ranNs * 1e-9, wakeups };
        }
        ::closedir(folder);
        return run;
    }

    /** A thread's name, as the process named it. */
    static std::string nameOf(const std::string& tasks, long thread)
    {
        char text[64] {};
        if (! read(tasks + "/" + std::to_string(thread) + "/comm", text, sizeof(text)))
            return {};
        std::string name(text);
        while (! name.empty() && (name.back() == '\n'))
            name.pop_back();
        return name;
    }

    /** What the threads passing `include` ran since `earlier`; a thread that started since
        counts from zero. */
    ThreadRun since(const ProcessRun& earlier, const std::function<bool(long)>& include = {}) const
    {
        ThreadRun total;
        for (const auto& [thread, run] : threads)
        {
            if (include && ! include(thread))
                continue;
            const auto before = earlier.threads.find(thread);
            const ThreadRun start = before != earlier.threads.end() ? before->second : ThreadRun {};
            total.seconds += run.seconds - start.seconds;
            total.wakeups += run.wakeups - start.wakeups;
        }
        return total;
    }

private:
    /** The file's first bytes, ended by a zero. */
    static bool read(const std::string& path, char* text, size_t room)
    {
        const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (file < 0)
            return false;
        const auto got = ::read(file, text, room - 1);
        ::close(file);
        if (got <= 0)
            return false;
        text[got] = 0;
        return true;
    }
};
} // namespace varn::bench
