#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace varn
{
/** A counting semaphore that the audio thread may post: posting never waits, never allocates and
    never takes a lock (a futex wake on Linux, a dispatch semaphore on macOS). Only the waiting
    side sleeps. */
class WakeSignal
{
public:
    WakeSignal() noexcept;
    ~WakeSignal();

    void post() noexcept;
    /** Sleeps until a post is there, and takes it. */
    void wait() noexcept;
    /** Takes a post that is there without sleeping; false when there is none. */
    bool tryWait() noexcept;
    /** Sleeps until a post is there (and takes it) or `milliseconds` have passed; false then. */
    bool waitFor(int milliseconds) noexcept;

    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

private:
    alignas(16) unsigned char storage[64];
};

/** A thread of the engine's own for the work a real-time block may not do itself (memory to map,
    nodes to make, responses to load, the host to tell). Any thread, the audio thread included,
    asks for a pass with wake; the pass runs as soon as the system gives the thread time, and
    every wake is followed by a pass that starts after it. The thread starts with the object and
    is stopped and joined by stop or the destructor, so nothing runs after its owner is gone. */
class EngineWorker
{
public:
    /** Starts the thread; `pass` runs on it, once per wake or for several wakes together. */
    explicit EngineWorker(std::function<void()> pass);
    ~EngineWorker() { stop(); }

    /** Any thread: a pass is due. Never waits, allocates or locks. */
    void wake() noexcept
    {
        requested.fetch_add(1, std::memory_order_acq_rel);
        signal.post();
    }

    /** Any thread but the worker's: lets a pass under way end, then ends the thread. Idempotent. */
    void stop();

    /** Any thread but the audio thread and the worker's: waits until a pass that started after
        every wake made before this call has ended. False when `timeoutMs` passed first (or the
        worker was stopped). */
    bool waitUntilServed(int timeoutMs);

    /** How many times a pass was asked for so far. */
    std::uint64_t getWakeCount() const noexcept { return requested.load(std::memory_order_relaxed); }

    /** True when called on the worker's thread. */
    bool isWorkerThread() const noexcept { return std::this_thread::get_id() == threadId.load(); }

    EngineWorker(const EngineWorker&) = delete;
    EngineWorker& operator=(const EngineWorker&) = delete;

private:
    void run();

    std::function<void()> pass;
    WakeSignal signal;
    std::atomic<bool> quitting { false };
    std::atomic<std::uint64_t> requested { 0 };
    std::uint64_t served = 0; // under servedLock
    std::mutex servedLock;
    std::condition_variable servedChanged;
    std::atomic<std::thread::id> threadId {};
    std::mutex stopLock;
    std::thread thread;
};
} // namespace varn
