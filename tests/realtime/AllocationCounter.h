#pragma once

// Heap-allocation and lock-wait counting for real-time tests. The test binary that links
// AllocationCounter.cpp interposes the C library's malloc family and free (so memory taken by
// JUCE's buffers and arrays through malloc counts as well as operator new); LockCounter.cpp
// interposes the blocking pthread and semaphore calls. Sanitizer builds interpose malloc
// themselves; there only operator new and delete are counted. Both count only on a thread whose counting is switched
// on, so JUCE's or gtest's own threads never disturb a measurement.

namespace varn::test
{
/** Counts the heap allocations this thread makes while the object lives. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter();

    ScopedAllocationCounter(const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator=(const ScopedAllocationCounter&) = delete;

    /** Allocations counted since construction (malloc, calloc, realloc, the aligned forms,
        operator new). */
    long long getCount() const noexcept;

    /** Frees counted since construction (free, a realloc that moves or frees, operator delete). */
    long long getFreeCount() const noexcept;

    /** False in sanitizer builds, where only operator new and delete can be counted. */
    static bool countsMalloc() noexcept;

private:
    long long startCount;
    long long startFrees;
    bool wasCounting;
};

/** Counts the blocking lock acquisitions this thread makes while the object lives: mutex locks,
    reader and writer locks, condition waits and semaphore waits. Non-blocking tries are not
    counted, since a real-time thread may try a lock and carry on when it is busy. */
class ScopedLockCounter
{
public:
    ScopedLockCounter() noexcept;
    ~ScopedLockCounter();

    ScopedLockCounter(const ScopedLockCounter&) = delete;
    ScopedLockCounter& operator=(const ScopedLockCounter&) = delete;

    /** Blocking acquisitions counted since construction. */
    long long getCount() const noexcept;

    /** False in builds where the calls cannot be interposed (the thread sanitizer owns them, and
        taking them away would blind it); the count then stays 0. */
    static bool isAvailable() noexcept;

private:
    long long startCount;
    bool wasCounting;
};
} // namespace varn::test
