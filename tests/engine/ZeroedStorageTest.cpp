// Sample lines start silent wherever they are made: inside the processor's zero-filled storage
// they keep the zeros it came with (no page written), anywhere else they clear themselves.
#include "engine/ZeroedStorage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace
{
using Kordo::Engine::ZeroedArray;
namespace ZeroedStorage = Kordo::Engine::ZeroedStorage;

using Samples = ZeroedArray<float, 48000>;

bool allZero(const Samples& samples)
{
    return std::all_of(samples.begin(), samples.end(), [](float x) { return x == 0.0f; });
}

/** Made as the processor is: from zero-filled storage, ending the construction in its constructor. */
struct alignas(64) Holder
{
    static void* operator new(std::size_t size, std::align_val_t alignment)
    {
        return ZeroedStorage::allocate(size, static_cast<std::size_t>(alignment));
    }
    static void operator delete(void* storage, std::align_val_t) noexcept { ZeroedStorage::release(storage); }

    Holder() : lineWasFresh(ZeroedStorage::isFreshlyZeroed(&line, sizeof(line)))
    {
        ZeroedStorage::endConstruction();
    }

    Samples line;
    bool lineWasFresh;
};
} // namespace

TEST(ZeroedStorage, LinesInsideTheStorageKeepItsZerosAndLinesMadeLaterClearThemselves)
{
    auto holder = std::make_unique<Holder>();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(holder.get()) % 64, 0u);
    EXPECT_TRUE(holder->lineWasFresh);
    EXPECT_TRUE(allZero(holder->line));

    // After its constructor nothing in the storage counts as fresh: a line made again in place,
    // over samples that played, clears itself.
    std::fill(holder->line.begin(), holder->line.end(), 0.5f);
    EXPECT_FALSE(ZeroedStorage::isFreshlyZeroed(&holder->line, sizeof(holder->line)));
    auto* again = new (&holder->line) Samples();
    EXPECT_TRUE(allZero(*again));
}

TEST(ZeroedStorage, LinesMadeInOrdinaryMemoryClearThemselves)
{
    // Memory the allocator hands back after use holds old samples.
    std::vector<unsigned char> used(sizeof(Samples) + alignof(Samples), 0x7f);
    void* place = used.data();
    std::size_t room = used.size();
    ASSERT_NE(std::align(alignof(Samples), sizeof(Samples), place, room), nullptr);
    auto* line = new (place) Samples();
    EXPECT_TRUE(allZero(*line));

    // The same on the heap, while another thread-local construction is over.
    auto onHeap = std::make_unique<Samples>();
    EXPECT_TRUE(allZero(*onHeap));
}
