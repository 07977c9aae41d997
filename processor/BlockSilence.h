#pragma once

#include "processor/EngineWorker.h"

#include <array>
#include <atomic>
#include <chrono>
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
    own blocks: no block comes before it is done), and no longer than blocks keep coming. A host
    that stops calling without saying so costs a holder one arrival window, judged from the blocks
    as they last arrived (arrivalWindowSeconds), after which holders stop waiting until a block
    comes again.

    A rig change (Change::rig: a restore, a preset load) made where no blocks come to be faded
    leaves the blocks in its silence: nothing of the old rig is heard when they come back, as
    nothing of it was faded out; they start from the silent point and fade the new rig in.

    Blocks: noteBlock at every block (a clock read and a few plain stores), isWanted, acknowledge,
    tryLeave; none of them waits, locks or allocates. Holders: any thread. */
class BlockSilence
{
public:
    /** What a hold found, for its release. */
    struct Hold
    {
        bool silent = false;          // the blocks were silent when the hold began
        bool onBlocksThread = false;  // held by the thread that runs the blocks
    };

    /** What a holder changes: the structure the blocks play (the rig playing on afterwards), or
        the whole rig, which starts afresh from the silence. */
    enum class Change
    {
        structure,
        rig
    };

    /** Asks the blocks for silence and waits until they are silent or no block can come.
        `silent` is true when they are (and stay so until the matching release); false when no
        blocks run to be faded (the change is then not heard before the next block, which finds
        the silence asked for). Every hold needs its release. */
    Hold hold(Change change = Change::structure) noexcept;
    void release(const Hold& hold) noexcept
    {
        if (hold.onBlocksThread)
            holdersOnBlocksThread.fetch_sub(1, std::memory_order_acq_rel);
        state.fetch_sub(1, std::memory_order_acq_rel);
    }

    /** Audio thread, at the start of every block of `numSamples` (also one that finds the lock
        busy): for the holders, that it came, and every arrivalWindowBlocks blocks how long the
        last ones took to come (the clock is read once for them). */
    void noteBlock(int numSamples) noexcept
    {
        const auto count = blocksSeen.load(std::memory_order_relaxed) + 1;
        blocksSeen.store(count, std::memory_order_release);
        groupSamples += numSamples;
        if (++groupBlocks == arrivalWindowBlocks || stopped.load(std::memory_order_relaxed))
            noteGroup(count);
        const auto self = std::this_thread::get_id();
        if (blocksThread.load(std::memory_order_relaxed) != self)
            blocksThread.store(self, std::memory_order_relaxed);
    }

    /** Audio thread: a holder holds, or the blocks are to stay silent (one look for both). */
    bool isAsked() const noexcept { return state.load(std::memory_order_acquire) != 0; }
    /** Audio thread: a holder waits for the blocks to fade out. */
    bool isWanted() const noexcept { return (state.load(std::memory_order_acquire) & holderMask) != 0; }
    /** The blocks are at their silent point (or, after a rig change made while none came, to
        start there) and stay silent while a holder holds. */
    bool isAcknowledged() const noexcept { return (state.load(std::memory_order_acquire) & silentBit) != 0; }

    /** Audio thread, at the silent point: tells the waiting holders. Never waits. */
    void acknowledge() noexcept;
    /** Audio thread: leaves the silence when no holder holds (or `regardless`); false to stay. */
    bool tryLeave(bool regardless = false) noexcept;

    /** Audio stopped (prepare, at `sampleRate`): nothing is silent; no block has arrived. */
    void prepared(double sampleRate) noexcept;
    /** The host stopped calling for blocks (releaseResources, reset): holders do not wait. */
    void noteStopped() noexcept { stopped.store(true, std::memory_order_release); }
    /** Offline the blocks wait for the lock, so holders need no silence. */
    void setOffline(bool isOffline) noexcept { offline.store(isOffline, std::memory_order_release); }

    /** How long a holder waiting now goes on without a block before it takes the blocks for
        stopped: as long as four of the blocks that last arrived took to come (or last, when they
        came faster; a host that sends several at once and then waits for its device shows its
        pause here), and a little over for a host's jitter. */
    double arrivalWindowSeconds() const noexcept { return 1.0e-9 * static_cast<double>(arrivalWindowNs()); }
    /** The window the blocks make whose longest recent span of four blocks lasts `longestSpanSeconds`. */
    static constexpr double arrivalWindowSecondsFor(double longestSpanSeconds) noexcept
    {
        return longestSpanSeconds + arrivalSlackSeconds;
    }

    /** Holds that stopped waiting because the blocks stopped arriving before they fell silent.
        Nothing of the program reads it: it is kept for the tests of live restores and of the
        configuration lock, which tell a change judged silent from one that gave up waiting (the
        sound is the same either way, only the time the holder waited differs). */
    std::uint64_t getGiveUpCount() const noexcept { return giveUps.load(std::memory_order_relaxed); }

    static constexpr int arrivalWindowBlocks = 4;
    static constexpr double arrivalSlackSeconds = 0.01;
    /** The spans of four blocks the window looks back over: a host that sends a device period in
        several blocks at once shows its pause among them. */
    static constexpr int numSpans = 4;
    /** The longest pause between two blocks that counts as the host's pace: longer ones are a
        host that paused, and would keep the next holders waiting for nothing. */
    static constexpr double longestCreditedPauseSeconds = 0.1;

private:
    using Clock = std::chrono::steady_clock;
    static std::int64_t nowNs() noexcept
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    }
    std::int64_t arrivalWindowNs() const noexcept;
    /** The block that ends a span of arrivalWindowBlocks (or the first after a stop): its arrival
        and the span. Out of line: the blocks between pay a count and a comparison. */
    void noteGroup(std::uint64_t count) noexcept;
    bool blocksMayArrive() const noexcept;
    /** A rig change where no blocks come: they start from its silence when they come back. */
    void silenceBlocksToCome(Hold& hold, Change change) noexcept;

    static constexpr std::uint32_t silentBit = 1u << 31;
    static constexpr std::uint32_t holderMask = silentBit - 1;
    // The holders (low bits) and the blocks' silence (silentBit) in one word: a block leaves the
    // silence only in a step that finds no holder, so a holder that finds the silence keeps it.
    std::atomic<std::uint32_t> state { 0 };

    // Written by the blocks only; read by holders.
    std::atomic<std::uint64_t> blocksSeen { 0 };
    std::atomic<std::uint64_t> stampedBlock { 0 }; // the count at the last arrival stamped
    std::atomic<std::int64_t> stampedNs { 0 };     // its time
    std::array<std::atomic<std::int64_t>, numSpans> spans {};
    std::atomic<std::thread::id> blocksThread {};
    // The blocks' own, since the last stamp.
    int groupBlocks = 0;
    std::int64_t groupSamples = 0;
    unsigned spansNoted = 0;

    std::atomic<std::int64_t> nsPerSample { 0 };
    std::atomic<bool> stopped { true }, offline { false };
    std::atomic<int> waiters { 0 };
    std::atomic<int> holdersOnBlocksThread { 0 };
    std::atomic<std::uint64_t> giveUps { 0 };
    varn::WakeSignal silentSignal;
};
