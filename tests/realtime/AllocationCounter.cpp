/*
 * Replaces the C allocation functions and the global operator new and delete with versions that
 * tally calls in per-thread totals before passing them on. The tally runs only while a
 * ScopedAllocationCounter has switched it on for the calling thread, and that object reports how
 * far the totals have moved since it was constructed. In sanitizer builds the C functions are left
 * alone and the operators do the tallying themselves, so either way an allocation through operator
 * new counts once.
 */
#include "realtime/AllocationCounter.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
 #define VARN_MALLOC_COUNTING 0
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
  #define VARN_MALLOC_COUNTING 0
 #endif
#endif
#ifndef VARN_MALLOC_COUNTING
 // Reached only when neither sanitizer check above has already set the macro to 0.
 #define VARN_MALLOC_COUNTING 1
#endif

namespace
{
// Constant-initialised thread-locals: reading them never allocates, also inside malloc itself.
thread_local bool countingOn = false;
// These totals only grow and are never reset; each scoped counter subtracts the value it started
// from, which lets counters nest.
thread_local long long allocationsCounted = 0;
thread_local long long freesCounted = 0;

// Callers run this before the request is passed on, so an allocation that then fails is counted
// too.
inline void countAllocation() noexcept
{
    if (countingOn)
        ++allocationsCounted;
}

// Freeing a null pointer does nothing, so it is not counted.
inline void countFree(void* p) noexcept
{
    if (countingOn && p != nullptr)
        ++freesCounted;
}
} // namespace

namespace varn::test
{
// Saves the previous state of the switch along with both totals, so that an inner counter can hand
// counting back to an outer one.
ScopedAllocationCounter::ScopedAllocationCounter() noexcept
    : startCount(allocationsCounted), startFrees(freesCounted), wasCounting(countingOn)
{
    countingOn = true;
}

// Restores the switch instead of clearing it: an outer counter goes on counting after an inner one
// ends. It must run on the constructing thread, because the switch is thread-local.
ScopedAllocationCounter::~ScopedAllocationCounter() { countingOn = wasCounting; }

// Reads the calling thread's total, so the result means something only on the thread that
// constructed the object.
long long ScopedAllocationCounter::getCount() const noexcept { return allocationsCounted - startCount; }
long long ScopedAllocationCounter::getFreeCount() const noexcept { return freesCounted - startFrees; }
bool ScopedAllocationCounter::countsMalloc() noexcept { return VARN_MALLOC_COUNTING != 0; }
} // namespace varn::test

#if VARN_MALLOC_COUNTING

// The C library's own entry points: calling them needs no symbol lookup, which could itself
// allocate and come back here.
extern "C"
{
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

// The tests compile with hidden visibility, as the library does: a definition that takes the C
// library's place for the whole process, shared libraries included, must be exported to do so.
#pragma GCC visibility push(default)
void* malloc(std::size_t size) noexcept
{
    countAllocation();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept
{
    countAllocation();
    return __libc_calloc(count, size);
}

void* realloc(void* p, std::size_t size) noexcept
{
    // Growing or shrinking in place still goes to the allocator and may take its locks.
    if (p == nullptr || size != 0)
        countAllocation();
    // A non-null block counts as freed even if it is resized in place. So realloc(p, 64) adds one
    // allocation and one free, realloc(nullptr, 64) only an allocation, and realloc(p, 0) only a
    // free.
    if (p != nullptr)
        countFree(p);
    return __libc_realloc(p, size);
}

void free(void* p) noexcept
{
    countFree(p);
    __libc_free(p);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept
{
    countAllocation();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept
{
    countAllocation();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size) noexcept
{
    // A power of two shares no bit with the number below it: 32 & 31 is 0 and passes, 24 & 23 is
    // 16 and is refused. A refused call is not counted.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return 22; // EINVAL
    countAllocation();
    void* p = __libc_memalign(alignment, size);
    // Failure is reported by the return value, and *result is written only on success.
    if (p == nullptr)
        return 12; // ENOMEM
    *result = p;
    return 0;
}
#pragma GCC visibility pop
}

namespace
{
// operator new goes through malloc above, which does the counting.
void* allocate(std::size_t size)
{
    // malloc(0) may return null, which would look like exhaustion here, while operator new must
    // return a non-null pointer; hence at least one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void release(void* p) noexcept { std::free(p); }
} // namespace

#else

namespace
{
void* allocate(std::size_t size)
{
    // malloc is not replaced in this build, so the count has to be taken here.
    countAllocation();
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void release(void* p) noexcept
{
    countFree(p);
    std::free(p);
}
} // namespace

#endif

namespace
{
void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    void* p = nullptr;
    // posix_memalign refuses alignments smaller than a pointer, so small ones are raised: with
    // 8-byte pointers, 4 becomes 8.
    const auto align = static_cast<std::size_t>(alignment) < sizeof(void*) ? sizeof(void*)
                                                                          : static_cast<std::size_t>(alignment);
#if ! VARN_MALLOC_COUNTING
    // Only where posix_memalign is not replaced above; otherwise the same allocation would count
    // twice.
    countAllocation();
#endif
    if (posix_memalign(&p, align, size == 0 ? 1 : size) != 0)
        throw std::bad_alloc();
    return p;
}
} // namespace

#pragma GCC visibility push(default)
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms must turn bad_alloc into null, since an exception leaving a noexcept
    // function ends the program.
    try { return allocate(size); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate(size); } catch (...) { return nullptr; }
}
void* operator new(std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try { return allocateAligned(size, alignment); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try { return allocateAligned(size, alignment); } catch (...) { return nullptr; }
}

// Every form of delete ends in free, which also takes memory from posix_memalign, so size and
// alignment can be ignored.
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
#pragma GCC visibility pop
