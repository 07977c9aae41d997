#pragma once

// Heap-allocation counting for real-time tests. The test binary that links AllocationCounter.cpp
// replaces the global operator new and delete; allocations are counted only on a thread whose
// counting is switched on, so JUCE's or gtest's own threads never disturb a measurement.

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

    /** Allocations counted since construction. */
    long long getCount() const noexcept;

private:
    long long startCount;
    bool wasCounting;
};
} // namespace varn::test
