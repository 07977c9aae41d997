#pragma once

// Page-fault counting for real-time tests, beside the allocation and lock counters: the audio
// thread's own faults, as the system counts them per thread. And a way to run on this machine as
// on one whose kernel refuses the early mapping of memory (older than Linux 5.14): the test
// binary that links PageFaultCounter.cpp answers that request itself.
//
// That binary also takes every large block (256 KiB and more) fresh from the system, as the first
// ones of a host's process are: the C library would otherwise serve a block like one it freed
// before from memory still mapped, and a count would depend on what the tests before it did.

namespace varn::test
{
/** Counts the page faults (minor and major) this thread takes while the object lives. */
class ScopedPageFaultCounter
{
public:
    ScopedPageFaultCounter() noexcept;

    ScopedPageFaultCounter(const ScopedPageFaultCounter&) = delete;
    ScopedPageFaultCounter& operator=(const ScopedPageFaultCounter&) = delete;

    long long getCount() const noexcept;

    /** The faults this thread has taken since it started. */
    static long long ofThisThread() noexcept;

    /** False in sanitizer builds: their shadow memory takes faults of its own wherever the
        program first touches memory, whatever the program mapped. */
    static bool countsOnlyTheProgramsPages() noexcept;

private:
    long long start;
};

/** While it lives, every request to map memory early (madvise with MADV_POPULATE_READ or
    MADV_POPULATE_WRITE) fails with EINVAL, on every thread, as it does on a kernel older than
    5.14. */
class ScopedEarlyMappingRefusal
{
public:
    ScopedEarlyMappingRefusal() noexcept;
    ~ScopedEarlyMappingRefusal();

    ScopedEarlyMappingRefusal(const ScopedEarlyMappingRefusal&) = delete;
    ScopedEarlyMappingRefusal& operator=(const ScopedEarlyMappingRefusal&) = delete;

    /** Requests refused while any refusal lived. */
    static long long refusedCount() noexcept;

private:
    bool wasRefusing;
};
} // namespace varn::test
