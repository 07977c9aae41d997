/*
 * Reads the process's threads from Linux's /proc, where each thread has a directory named by its
 * id; new threads are found by comparing a later listing with ids taken earlier.
 */
#include "support/ProcessThreads.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace varn::test
{
std::map<int, std::string> processThreads()
{
    std::map<int, std::string> threads;
    std::error_code error;
    // With the error code, a failed open or step ends the loop with the threads found so far
    // instead of throwing.
    for (std::filesystem::directory_iterator task("/proc/self/task", error), end; ! error && task != end;
         task.increment(error))
    {
        std::string name;
        // A thread that ended since the listing has no name left to read; it is not counted.
        if (std::ifstream comm(task->path() / "comm"); ! std::getline(comm, name))
            continue;
        threads.emplace(std::stoi(task->path().filename().string()), name);
    }
    return threads;
}

std::set<int> processThreadIds()
{
    std::set<int> ids;
    for (const auto& [id, name] : processThreads())
        ids.insert(id);
    return ids;
}

int threadsStartedSince(const std::set<int>& before, const std::string& name)
{
    int count = 0;
    // With ids 10 and 11 in `before` and 10, 11 and 12 now, an empty `name` gives 1. Linux keeps
    // 15 characters of a thread's name, so a longer `name` matches none.
    for (const auto& [id, threadName] : processThreads())
        if (before.count(id) == 0 && (name.empty() || threadName == name))
            ++count;
    return count;
}

bool waitWithoutMessagesUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (! done())
    {
        // Asked once more at the limit, so a condition met during the last sleep still counts.
        if (std::chrono::steady_clock::now() > giveUp)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
} // namespace varn::test
