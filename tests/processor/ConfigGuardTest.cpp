// The configuration lock between the message thread's structural changes and the audio thread's
// blocks: a block never starts while a change holds the lock or waits for it, a change never
// starts while a block runs, and the holding thread may take the lock again.

#include "processor/ConfigGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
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

// Before a holder takes the lock while blocks play, it has them fade out to silence: it waits
// for their word that they are silent, as long as they keep coming, and not at all where no block
// can come (none yet, offline, or the holder's own thread is the one that runs them).
TEST(BlockSilence, AHolderWaitsForTheBlocksSilenceOnlyWhileTheyCome)
{
    BlockSilence silence;
    // Blocks ten seconds long: the holder waits for the blocks below however slowly they run.
    constexpr double rate = 1000.0;
    constexpr int blockLength = 10000;
    silence.prepared(rate);
    auto hold = silence.hold();
    EXPECT_FALSE(hold.silent) << "no block has come since the preparation";
    silence.release(hold);

    std::atomic<bool> stop { false }, sawHolder { false }, leftWhileHeld { false }, left { false };
    std::atomic<int> blocksWanted { 0 }, blocksCome { 0 };
    std::thread blocks([&] {
        bool silent = false;
        while (! stop.load())
        {
            silence.noteBlock(blockLength);
            ++blocksCome;
            if (silent)
            {
                const bool holderStillThere = silence.isWanted();
                if (silence.tryLeave())
                {
                    leftWhileHeld = leftWhileHeld.load() || holderStillThere;
                    silent = false;
                    left = true;
                }
            }
            else if (silence.isWanted())
            {
                sawHolder = true;
                // A few blocks of fade-out, then the silent point.
                if (++blocksWanted == 4)
                {
                    silence.acknowledge();
                    silent = true;
                }
            }
            std::this_thread::yield();
        }
    });
    while (blocksCome.load() == 0)
        std::this_thread::yield();
    hold = silence.hold();
    EXPECT_TRUE(hold.silent) << "the holder stopped waiting while blocks came";
    EXPECT_TRUE(silence.isAcknowledged());
    EXPECT_GE(blocksWanted.load(), 4) << "the holder went on before the blocks were silent";
    silence.release(hold);
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (! left.load() && std::chrono::steady_clock::now() < giveUpAt)
        std::this_thread::yield();
    EXPECT_TRUE(left.load()) << "the blocks stayed silent after the holder let go";
    EXPECT_FALSE(leftWhileHeld.load()) << "the blocks left the silence while the holder held it";
    stop = true;
    blocks.join();
    EXPECT_TRUE(sawHolder.load());
    EXPECT_EQ(silence.getGiveUpCount(), 0u);

    // The blocks' own thread between two of its blocks (and anyone while it holds: no block comes
    // before it is done), and an offline render: nothing to wait for.
    silence.noteBlock(blockLength);
    const auto ownHold = silence.hold();
    EXPECT_FALSE(ownHold.silent);
    std::thread([&] {
        const auto other = silence.hold();
        EXPECT_FALSE(other.silent);
        silence.release(other);
    }).join();
    silence.release(ownHold);
    std::thread([&] {
        silence.setOffline(true);
        const auto offline = silence.hold();
        EXPECT_FALSE(offline.silent);
        silence.release(offline);
        silence.setOffline(false);
    }).join();
    EXPECT_EQ(silence.getGiveUpCount(), 0u);
}

TEST(BlockSilence, AHolderStopsWaitingFourOfTheLastBlocksAfterTheyStopComingAndTheNextOneDoesNotWaitAgain)
{
    // Prepared for the longest blocks a host may send, playing 128 at 48 kHz: what the host
    // prepared for says nothing of how often its blocks come.
    BlockSilence silence;
    constexpr double rate = 48000.0;
    constexpr int blockLength = 128;
    silence.prepared(rate);
    // Blocks came, on a thread that is gone: the host stopped calling without saying so. Four of
    // them last as long as they do, or as long as they took to come, which is no longer than all
    // of them took.
    const auto notingStarted = std::chrono::steady_clock::now();
    std::thread([&] {
        for (int i = 0; i < 40; ++i)
            silence.noteBlock(blockLength);
    }).join();
    const std::chrono::duration<double> noting = std::chrono::steady_clock::now() - notingStarted;
    const double fourBlocks = BlockSilence::arrivalWindowBlocks * blockLength / rate;
    const double window = silence.arrivalWindowSeconds();
    EXPECT_GE(window, BlockSilence::arrivalWindowSecondsFor(fourBlocks) - 1.0e-6);
    EXPECT_LE(window, BlockSilence::arrivalWindowSecondsFor(std::max(fourBlocks, noting.count())) + 1.0e-6)
        << "the window is not four of the blocks that last came";
    const auto holdAndRelease = [&silence](BlockSilence::Change change = BlockSilence::Change::structure) {
        const auto hold = silence.hold(change);
        silence.release(hold);
        return hold.silent;
    };
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(holdAndRelease());
    const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(silence.getGiveUpCount(), 1u);
    // The window counts from the last block, so a holder starting later waits less; it ends at the
    // window, not a slice of the wait later.
    EXPECT_LE(waited.count(), window + 0.01) << "the holder waited past four of the last blocks";
    std::cout << "[ note     ] window " << 1000.0 * window << " ms, waited " << 1000.0 * waited.count() << " ms"
              << std::endl;

    // Taken for stopped until a block comes again: the next holder goes on at once.
    EXPECT_FALSE(holdAndRelease());
    EXPECT_EQ(silence.getGiveUpCount(), 1u);
    EXPECT_FALSE(silence.isAcknowledged());
    // A host that says it stopped costs no wait at all.
    std::thread([&] { silence.noteBlock(blockLength); }).join();
    silence.noteStopped();
    EXPECT_FALSE(holdAndRelease());
    EXPECT_EQ(silence.getGiveUpCount(), 1u);

    // A rig change made while no blocks come leaves them its silence, to start from when they
    // come back; the next preparation starts them afresh.
    EXPECT_TRUE(holdAndRelease(BlockSilence::Change::rig));
    EXPECT_TRUE(silence.isAcknowledged());
    EXPECT_TRUE(silence.tryLeave());
    EXPECT_FALSE(silence.isAcknowledged());
    EXPECT_TRUE(holdAndRelease(BlockSilence::Change::rig));
    silence.prepared(rate);
    EXPECT_FALSE(silence.isAcknowledged());
    // Offline the blocks go on from where they are and fade through the change.
    silence.setOffline(true);
    EXPECT_FALSE(holdAndRelease(BlockSilence::Change::rig));
    EXPECT_FALSE(silence.isAcknowledged());
}
