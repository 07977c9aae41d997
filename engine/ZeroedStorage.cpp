#include "engine/ZeroedStorage.h"

#include <cstdint>
#include <cstdlib>
#include <new>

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
} // namespace Kordo::Engine::ZeroedStorage
