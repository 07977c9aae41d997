/*
 * Runs one background thread that sleeps on a semaphore and calls a supplied function when woken.
 * The semaphore is the platform's own, built in raw storage inside the object. A wake raises a
 * request count and then posts; the thread takes the post, reads the count, runs the pass and
 * publishes that count as served. Waiters compare the served count with the requests they saw, and
 * stopping sends one last post with the quit flag set.
 */
#include "processor/EngineWorker.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <new>

#if JUCE_MAC || JUCE_IOS
 #include <dispatch/dispatch.h>
#elif JUCE_WINDOWS
 #include <windows.h>
#else
 #include <cerrno>
 #include <ctime>
 #include <semaphore.h>
#endif

namespace varn
{
namespace
{
#if JUCE_MAC || JUCE_IOS
using Semaphore = dispatch_semaphore_t;
#elif JUCE_WINDOWS
using Semaphore = HANDLE;
#else
using Semaphore = sem_t;
#endif
static_assert(sizeof(Semaphore) <= 64, "WakeSignal's storage holds the system's semaphore");
} // namespace

WakeSignal::WakeSignal() noexcept
{
    auto* s = reinterpret_cast<Semaphore*>(storage);
#if JUCE_MAC || JUCE_IOS
    *s = dispatch_semaphore_create(0);
#elif JUCE_WINDOWS
    *s = CreateSemaphoreW(nullptr, 0, 0x7fffffff, nullptr);
#else
    new (s) Semaphore;
    sem_init(s, 0, 0);
#endif
}

WakeSignal::~WakeSignal()
{
    auto* s = reinterpret_cast<Semaphore*>(storage);
#if JUCE_MAC || JUCE_IOS
    dispatch_release(*s);
#elif JUCE_WINDOWS
    CloseHandle(*s);
#else
    sem_destroy(s);
#endif
}

void WakeSignal::post() noexcept
{
    auto* s = reinterpret_cast<Semaphore*>(storage);
#if JUCE_MAC || JUCE_IOS
    dispatch_semaphore_signal(*s);
#elif JUCE_WINDOWS
    ReleaseSemaphore(*s, 1, nullptr);
#else
    // An atomic increment, and a futex wake only when a thread sleeps on it.
    sem_post(s);
#endif
}

void WakeSignal::wait() noexcept
{
    auto* s = reinterpret_cast<Semaphore*>(storage);
#if JUCE_MAC || JUCE_IOS
    dispatch_semaphore_wait(*s, DISPATCH_TIME_FOREVER);
#elif JUCE_WINDOWS
    WaitForSingleObject(*s, INFINITE);
#else
    while (sem_wait(s) != 0 && errno == EINTR)
    {
    }
#endif
}

bool WakeSignal::tryWait() noexcept
{
    auto* s = reinterpret_cast<Semaphore*>(storage);
#if JUCE_MAC || JUCE_IOS
    return dispatch_semaphore_wait(*s, DISPATCH_TIME_NOW) == 0;
#elif JUCE_WINDOWS
    return WaitForSingleObject(*s, 0) == WAIT_OBJECT_0;
#else
    return sem_trywait(s) == 0;
#endif
}

bool WakeSignal::waitFor(int milliseconds) noexcept
{
    auto* s = reinterpret_cast<Semaphore*>(storage);
#if JUCE_MAC || JUCE_IOS
    // The cast comes before the multiplication: in 32 bits the nanoseconds would overflow from
    // 2148 ms on.
    return dispatch_semaphore_wait(*s, dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(milliseconds) * 1000000)) == 0;
#elif JUCE_WINDOWS
    return WaitForSingleObject(*s, static_cast<DWORD>(milliseconds)) == WAIT_OBJECT_0;
#else
  #if defined(__GLIBC__)
    // On the monotonic clock: a change of the wall clock neither shortens nor stretches the wait.
    constexpr clockid_t clock = CLOCK_MONOTONIC;
  #else
    constexpr clockid_t clock = CLOCK_REALTIME;
  #endif
    timespec until {};
    clock_gettime(clock, &until);
    until.tv_sec += milliseconds / 1000;
    until.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    // Keeps the nanoseconds below one second, as the timed waits require: 1500 ms from 10.7 s
    // gives 11 s and 1200000000 ns, carried to 12.2 s.
    if (until.tv_nsec >= 1000000000L)
    {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    for (;;)
    {
  #if defined(__GLIBC__)
        const int result = sem_clockwait(s, clock, &until);
  #else
        const int result = sem_timedwait(s, &until);
  #endif
        if (result == 0)
            return true;
        // A signal handler's interruption only retries; the deadline is absolute, so retries do
        // not lengthen the wait.
        if (errno != EINTR)
            return false;
    }
#endif
}

EngineWorker::EngineWorker(std::function<void()> passToRun) : pass(std::move(passToRun))
{
    thread = std::thread([this] { run(); });
}

void EngineWorker::stop()
{
    const std::lock_guard<std::mutex> stopping(stopLock);
    // A later caller waits on stopLock until the join is done, then finds nothing to join.
    if (! thread.joinable())
        return;
    // Set before the post, so that the thread this post wakes sees it and returns.
    quitting.store(true, std::memory_order_release);
    signal.post();
    thread.join();
    // A waiter must not wait for a pass that will never come.
    {
        const std::lock_guard<std::mutex> lock(servedLock);
        // The largest count satisfies every waiter's comparison. Written after the join, it cannot
        // be overwritten by the last pass.
        served = ~std::uint64_t { 0 };
    }
    servedChanged.notify_all();
}

void EngineWorker::run()
{
    threadId.store(std::this_thread::get_id());
    juce::Thread::setCurrentThreadName("Varn worker"); // at most 15 bytes, or Linux keeps no name
    for (;;)
    {
        signal.wait();
        // Posts that came meanwhile are served by the pass below: it starts after all of them.
        while (signal.tryWait())
        {
        }
        if (quitting.load(std::memory_order_acquire))
            return;
        // Read before the pass, so a wake during it is not counted as served: with 3 read and a
        // fourth wake arriving meanwhile, served becomes 3, and the fourth wake's post starts
        // another pass.
        const auto due = requested.load(std::memory_order_acquire);
        pass();
        {
            // Under the lock, the update cannot fall between a waiter's check and its sleep, where
            // the notification would be lost.
            const std::lock_guard<std::mutex> lock(servedLock);
            served = due;
        }
        servedChanged.notify_all();
    }
}

bool EngineWorker::waitUntilServed(int timeoutMs)
{
    const auto due = requested.load(std::memory_order_acquire);
    std::unique_lock<std::mutex> lock(servedLock);
    // Stopping also satisfies the comparison, so the quit flag turns that result into false. With
    // no wake made yet, 0 >= 0 holds and nothing is waited for.
    return servedChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this, due] { return served >= due; })
        && ! quitting.load(std::memory_order_acquire);
}
} // namespace varn
