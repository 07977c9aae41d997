// The configuration lock between the message thread's structural changes and the audio thread's
// blocks: a block never starts while a change holds the lock or waits for it, a change never
// starts while a block runs, and the holding thread may take the lock again.

#include "processor/ConfigGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

TEST(ConfigGuard, BlocksAndHoldersExcludeEachOtherWithoutTheBlockEverWaiting)
{
    ConfigLock lock;

    // Free: a block runs, and a second try during it fails (one block at a time).
    ASSERT_TRUE(lock.tryBeginBlock());
    EXPECT_FALSE(ConfigLock::BlockScope(lock).isLocked());

    // A holder arriving during the block waits for its end.
    std::atomic<bool> holding { false }, release { false };
    std::thread holder([&] {
        const ConfigGuard outer(lock);
        const ConfigGuard inner(lock); // re-entrant
        holding = true;
        while (! release)
            std::this_thread::yield();
    });
    // It has raised its flag and waits in the lock for the block: counted as a hold from there
    // on. A holder that did not wait would be through at once; a moment more lets it show.
    while (lock.getHoldCount() == 0)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(holding.load()) << "the holder went in while a block ran";
    lock.endBlock();

    // Blocks tried back to back, as a host splitting at every sample would, do not keep the
    // holder out; while it holds, every try is refused at once.
    const auto start = std::chrono::steady_clock::now();
    while (! holding)
    {
        const ConfigLock::BlockScope block(lock);
        ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << "the holder starved";
    }
    for (int i = 0; i < 1000; ++i)
        ASSERT_FALSE(ConfigLock::BlockScope(lock).isLocked());

    // The outermost release lets blocks run again.
    release = true;
    holder.join();
    EXPECT_TRUE(ConfigLock::BlockScope(lock).isLocked());
}
