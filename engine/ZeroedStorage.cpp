#include "engine/ZeroedStorage.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__unix__) || defined(__APPLE__)
 #include <unistd.h>
#endif
#if defined(__linux__)
 #include <sys/mman.h>
#endif
#if defined(_MSC_VER)
 #include <intrin.h>
#endif

namespace Kordo::Engine::ZeroedStorage
{
namespace
{
struct Construction
{
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
};

// Per thread: two instances may be made at once on two threads.
thread_local Construction underConstruction;

std::uintptr_t systemPageSize() noexcept
{
#if defined(__unix__) || defined(__APPLE__)
    static const auto size = sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::uintptr_t>(size) : 4096;
#else
    return 4096; // the smallest page of every system we run on: a step this long meets every page
#endif
}

/** Writes one word of every page that [begin, end) reaches, each word inside the range, without
    changing what it holds: a compare-and-swap of the word with itself is a write to the system
    (a read would only map the shared page of zeros, and the first real write would still
    fault), and one that cannot lose a sample another thread writes there at the same moment. */
void touchByWriting(std::uintptr_t begin, std::uintptr_t end) noexcept
{
    const auto page = systemPageSize();
    for (auto word = (begin + 3) & ~std::uintptr_t { 3 }; word + 4 <= end; word = (word & ~(page - 1)) + page)
    {
        auto* target = reinterpret_cast<std::uint32_t*>(word);
#if defined(_MSC_VER)
        const auto held = static_cast<long>(*reinterpret_cast<volatile std::uint32_t*>(target));
        _InterlockedCompareExchange(reinterpret_cast<volatile long*>(target), held, held);
#else
        auto held = __atomic_load_n(target, __ATOMIC_RELAXED);
        __atomic_compare_exchange_n(target, &held, held, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED);
#endif
    }
}

/** Asks the system to map the whole pages of the range at once, as writes would (Linux 5.14 on).
    False where it cannot: older kernels refuse the request, other systems have none. */
bool mapWholePagesAtOnce(std::uintptr_t firstPage, std::uintptr_t endPage) noexcept
{
#if defined(__linux__)
 #if ! defined(MADV_POPULATE_WRITE)
  #define MADV_POPULATE_WRITE 23
 #endif
    const int savedErrno = errno;
    const bool mapped = madvise(reinterpret_cast<void*>(firstPage), endPage - firstPage, MADV_POPULATE_WRITE) == 0;
    errno = savedErrno;
    return mapped;
#else
    (void) firstPage;
    (void) endPage;
    return false;
#endif
}
} // namespace

void* allocate(std::size_t size, std::size_t alignment)
{
    if (alignment < alignof(void*))
        alignment = alignof(void*);
    // Room to align, and in front of the object the block's own address for release.
    const std::size_t total = size + alignment + sizeof(void*);
    void* block = std::calloc(1, total);
    if (block == nullptr)
        throw std::bad_alloc();

    auto address = reinterpret_cast<std::uintptr_t>(block) + sizeof(void*);
    address = (address + alignment - 1) & ~(static_cast<std::uintptr_t>(alignment) - 1);
    reinterpret_cast<void**>(address)[-1] = block;
    underConstruction = { address, address + size };
    return reinterpret_cast<void*>(address);
}

void release(void* storage) noexcept
{
    if (storage == nullptr)
        return;
    const auto address = reinterpret_cast<std::uintptr_t>(storage);
    // A constructor that threw ends here too, with nothing more to be built in its storage.
    if (address == underConstruction.begin)
        underConstruction = {};
    std::free(reinterpret_cast<void**>(storage)[-1]);
}

bool isFreshlyZeroed(const void* begin, std::size_t size) noexcept
{
    const auto first = reinterpret_cast<std::uintptr_t>(begin);
    return underConstruction.begin != 0 && first >= underConstruction.begin && first + size <= underConstruction.end;
}

void endConstruction() noexcept
{
    underConstruction = {};
}

void mapNow(const void* begin, std::size_t size) noexcept
{
    if (begin == nullptr || size == 0)
        return;
    const auto page = systemPageSize();
    const auto first = reinterpret_cast<std::uintptr_t>(begin);
    const auto end = first + size;
    // The system request takes whole pages only: the pages at the range's ends may hold other
    // objects, so those two are touched through a word of the range itself.
    const auto firstWholePage = (first + page - 1) & ~(page - 1);
    const auto endWholePages = end & ~(page - 1);
    if (endWholePages > firstWholePage && mapWholePagesAtOnce(firstWholePage, endWholePages))
    {
        touchByWriting(first, firstWholePage);
        touchByWriting(endWholePages, end);
        return;
    }
    touchByWriting(first, end);
}
} // namespace Kordo::Engine::ZeroedStorage
