#include "engine/ZeroedStorage.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__linux__)
 #include <sys/mman.h>
 #include <unistd.h>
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
#if defined(__linux__)
 #if ! defined(MADV_POPULATE_WRITE)
  #define MADV_POPULATE_WRITE 23 // Linux 5.14 on; older kernels refuse it, which costs nothing
 #endif
    static const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    if (pageSize == 0 || size == 0)
        return;
    // Only whole pages of the range: the pages at its ends may belong to other objects.
    const auto first = (reinterpret_cast<std::uintptr_t>(begin) + pageSize - 1) & ~(pageSize - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(begin) + size) & ~(pageSize - 1);
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void) begin;
    (void) size;
#endif
}
} // namespace Kordo::Engine::ZeroedStorage
