#pragma once

#include "processor/EngineWorker.h"

#include <atomic>
#include <cstdint>
#include <thread>

/** The blocks' silence that a structural change asks for before it takes the configuration lock:
    a block that finds the lock busy can only output silence, and silence cut into playing audio is
    a click. So a change first asks the blocks to fade out (hold); they fade to their silent point,
    say so (acknowledge) and stay silent while any change holds; the last one out lets them fade
    back in (the blocks' tryLeave). Holders do not exclude one another: a restore, the
    configuration lock's holders inside it and the engine's worker share one silence.

    A holder waits only while blocks arrive: not before the engine is prepared, not once the host
    said it stopped (releaseResources, reset), not while it renders offline (its blocks wait for
    the lock instead), not while the thread that runs the blocks holds itself (between two of its
    own blocks: no block comes before it is done), and no longer than blocks keep coming: a host
    that stops calling without saying so costs a holder one arrival window, after which holders
    stop waiting until a block comes again.

    Blocks: noteBlock at every block (a few plain stores), isWanted, acknowledge, tryLeave; none of
    them waits, locks or allocates. Holders: any thread. */
class BlockSilence
{
public:
    /** What a hold found, for its release. */
    struct Hold
    {
        bool silent = false;          // the blocks were silent when the hold began
        bool onBlocksThread = false;  // held by the thread that runs the blocks
    };

    /** Asks the blocks for silence and waits until they are silent or no block can come.
        `silent` is true when they are (and stay so until the matching release); false when no
        blocks run to be faded (the change is then not heard before the next block, which finds
        the silence asked for). Every hold needs its release. */
    Hold hold() noexcept;
    void release(const Hold& hold) noexcept
    {
        if (hold.onBlocksThread)
            holdersOnBlocksThread.fetch_sub(1, std::memory_order_acq_rel);
        state.fetch_sub(1, std::memory_order_acq_rel);
    }

    /** Audio thread, at the start of every block (also one that finds the lock busy). */
    void noteBlock() noexcept
    {
        blocksSeen.store(blocksSeen.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        const auto self = std::this_thread::get_id();
        if (blocksThread.load(std::memory_order_relaxed) != self)
            blocksThread.store(self, std::memory_order_relaxed);
        if (stopped.load(std::memory_order_relaxed))
            stopped.store(false, std::memory_order_relaxed);
    }

    /** Audio thread: a holder waits for the blocks to fade out. */
    bool isWanted() const noexcept { return (state.load(std::memory_order_acquire) & holderMask) != 0; }
    /** The blocks have reached their silent point and stay silent while a holder holds. */
    bool isAcknowledged() const noexcept { return (state.load(std::memory_order_acquire) & silentBit) != 0; }

    /** Audio thread, at the silent point: tells the waiting holders. Never waits. */
    void acknowledge() noexcept;
    /** Audio thread: leaves the silence when no holder holds (or `regardless`); false to stay. */
    bool tryLeave(bool regardless = false) noexcept;

    /** Audio stopped (prepare): blocks of `blockSeconds` each may come; nothing is silent. */
    void prepared(double blockSeconds) noexcept;
    /** The host stopped calling for blocks (releaseResources, reset): holders do not wait. */
    void noteStopped() noexcept { stopped.store(true, std::memory_order_release); }
    /** Offline the blocks wait for the lock, so holders need no silence. */
    void setOffline(bool isOffline) noexcept { offline.store(isOffline, std::memory_order_release); }

    /** Holds that stopped waiting because the blocks stopped arriving before they fell silent. */
    std::uint64_t getGiveUpCount() const noexcept { return giveUps.load(std::memory_order_relaxed); }

    /** How long a holder waits for the next block before it takes the blocks for stopped. */
    static constexpr double minimumArrivalWindowSeconds = 0.1;
    static constexpr int arrivalWindowBlocks = 4;

private:
    bool blocksMayArrive() const noexcept;

    static constexpr std::uint32_t silentBit = 1u << 31;
    static constexpr std::uint32_t holderMask = silentBit - 1;
    // The holders (low bits) and the blocks' silence (silentBit) in one word: a block leaves the
    // silence only in a step that finds no holder, so a holder that finds the silence keeps it.
    std::atomic<std::uint32_t> state { 0 };

    std::atomic<std::uint64_t> blocksSeen { 0 };
    std::atomic<std::thread::id> blocksThread {};
    std::atomic<bool> stopped { true }, offline { false };
    std::atomic<std::int64_t> arrivalWindowNs { 100000000 };
    std::atomic<int> waiters { 0 };
    std::atomic<int> holdersOnBlocksThread { 0 };
    std::atomic<std::uint64_t> giveUps { 0 };
    varn::WakeSignal silentSignal;
};
