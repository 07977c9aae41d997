#include "realtime/PageFaultCounter.h"

#include <atomic>
#include <cerrno>

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
 #define VARN_SANITIZED_BUILD 1
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
  #define VARN_SANITIZED_BUILD 1
 #endif
#endif
#ifndef VARN_SANITIZED_BUILD
 #define VARN_SANITIZED_BUILD 0
#endif

#ifndef MADV_POPULATE_READ
 #define MADV_POPULATE_READ 22
#endif
#ifndef MADV_POPULATE_WRITE
 #define MADV_POPULATE_WRITE 23
#endif

namespace
{
// Before main: a fixed threshold also stops the C library from raising it after each large free.
[[maybe_unused]] const bool largeBlocksComeFromTheSystem = mallopt(M_MMAP_THRESHOLD, 256 * 1024) != 0;

std::atomic<bool> refusingEarlyMapping { false };
std::atomic<long long> earlyMappingsRefused { 0 };
} // namespace

namespace varn::test
{
ScopedPageFaultCounter::ScopedPageFaultCounter() noexcept : start(ofThisThread()) {}

long long ScopedPageFaultCounter::getCount() const noexcept { return ofThisThread() - start; }

long long ScopedPageFaultCounter::ofThisThread() noexcept
{
    rusage usage {};
    if (getrusage(RUSAGE_THREAD, &usage) != 0)
        return 0;
    return static_cast<long long>(usage.ru_minflt) + static_cast<long long>(usage.ru_majflt);
}

bool ScopedPageFaultCounter::countsOnlyTheProgramsPages() noexcept { return VARN_SANITIZED_BUILD == 0; }

ScopedEarlyMappingRefusal::ScopedEarlyMappingRefusal() noexcept : wasRefusing(refusingEarlyMapping.exchange(true)) {}

ScopedEarlyMappingRefusal::~ScopedEarlyMappingRefusal() { refusingEarlyMapping.store(wasRefusing); }

long long ScopedEarlyMappingRefusal::refusedCount() noexcept { return earlyMappingsRefused.load(); }
} // namespace varn::test

// A definition in the executable wins over the C library's, for our code and JUCE's alike (the
// tests compile with hidden visibility, as the library does: exported, it takes the C library's
// place for the shared libraries too); every other request goes on to the kernel unchanged.
#pragma GCC visibility push(default)
extern "C" int madvise(void* address, size_t length, int advice) noexcept
{
    if ((advice == MADV_POPULATE_READ || advice == MADV_POPULATE_WRITE) && refusingEarlyMapping.load())
    {
        earlyMappingsRefused.fetch_add(1);
        errno = EINVAL;
        return -1;
    }
    return static_cast<int>(syscall(SYS_madvise, address, length, advice));
}
#pragma GCC visibility pop
