#pragma once

#include "processor/BlockSilence.h"
#include "processor/SessionLog.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <utility>

/** The engine's configuration lock: re-entrant, held on the message thread around structural
    changes and only tried by the audio thread. While a thread holds it, every block is silent,
    so that thread writes no file: its log lines wait in memory and reach the real logger, in
    their order, once the outermost hold ends (SessionLog::beginDeferring).

    Holders enter a juce::CriticalSection (re-entrant, and they wait for one another there); the
    outermost hold then raises its flag and waits for a block that is running to end. The audio
    thread never touches the critical section: a block raises its own flag with one exchange,
    then backs out if a holder's flag is up, and ends with a plain store. Each side raises its
    flag before it reads the other's (both in one total order), so at most one of them goes on.
    A block thus costs one locked instruction instead of a mutex's try and release, which
    1-sample host blocks feel, and it still never waits and never runs while a change is half
    done.

    A silent block cut into playing audio is a click, so a holder that takes the lock while blocks
    run (enterFaded) first has them fade out to silence (BlockSilence) and keeps them silent
    until its outermost hold ends; they then fade back in. The holders of a preparation, which
    the host makes while audio is stopped, take it at once (enter). */
class ConfigLock : private juce::CriticalSection
{
public:
    ConfigLock() = default;

    /** Any thread but the audio thread: waits for other holders and for a block in progress;
        re-entrant. */
    void enter() const noexcept
    {
        enterQueue();
        raise();
    }

    /** As enter, but an outermost hold first fades the blocks out and waits for their silence
        (as long as blocks keep coming, see BlockSilence); they stay silent until it ends. The
        other holders wait meanwhile, as they would for the lock. */
    void enterFaded() const noexcept
    {
        enterQueue();
        fadeOutFirst();
        raise();
    }

    /** As enterFaded, but holds (and silences blocks) only when `stillNeeded()` says so, asked
        once the holders before this one are done: a thread that found work without the lock does
        not silence the blocks for work such a holder has just done (a preparation applying the
        values the thread looked at). `stillNeeded` reads what holders publish, so its answer is
        the one they left. True when held (exit must follow). */
    template <typename Predicate>
    bool enterIfStillNeeded(Predicate&& stillNeeded) const
    {
        enterQueue();
        if (holdDepth == 0 && ! stillNeeded())
        {
            juce::CriticalSection::exit();
            return false;
        }
        fadeOutFirst();
        raise();
        return true;
    }

    void exit() const noexcept
    {
        if (--holdDepth == 0)
        {
            // The silence first: the next block that runs finds it ended and fades back in.
            if (std::exchange(holdsSilence, false))
                silence.release(silenceHold);
            holderThread.store(std::thread::id(), std::memory_order_relaxed);
            holderWaiting.store(false, std::memory_order_release);
        }
        juce::CriticalSection::exit();
    }

    /** Audio thread: true when no holder holds or waits, and the block may run (endBlock must
        follow); false at once otherwise, also while a block already runs. */
    bool tryBeginBlock() const noexcept
    {
        if (blockRunning.exchange(true, std::memory_order_seq_cst))
            return false;
        if (! holderWaiting.load(std::memory_order_seq_cst))
            return true;
        blockRunning.store(false, std::memory_order_release);
        return false;
    }

    /** Offline rendering: as tryBeginBlock, but waits while another thread holds the lock, so
        that no block of a bounce is silenced by the moment a change happened to run. False only
        when the calling thread holds the lock itself (it would wait for itself). */
    bool beginBlockWaiting() const noexcept
    {
        while (! tryBeginBlock())
        {
            if (holderThread.load(std::memory_order_relaxed) == std::this_thread::get_id())
                return false;
            std::this_thread::yield();
        }
        return true;
    }

    // Only the thread whose try succeeded writes the flag now: a plain store ends the block.
    void endBlock() const noexcept { blockRunning.store(false, std::memory_order_release); }

    /** How many outermost holds were taken so far: each one may have cost a silent block. */
    std::uint64_t getHoldCount() const noexcept { return holdsTaken.load(std::memory_order_acquire); }
    /** How many threads wait for another holder to let go. */
    int getWaitingHolders() const noexcept { return waitingHolders.load(std::memory_order_acquire); }

    /** The blocks' fade to silence that holders ask for before they hold (enterFaded). */
    mutable BlockSilence silence;

    /** The audio thread's try for one scope; waiting for holders when rendering offline. */
    class BlockScope
    {
    public:
        explicit BlockScope(const ConfigLock& lockToTry, bool waitForHolders = false) noexcept
            : lock(lockToTry), began(waitForHolders ? lockToTry.beginBlockWaiting() : lockToTry.tryBeginBlock())
        {
        }
        ~BlockScope()
        {
            if (began)
                lock.endBlock();
        }
        bool isLocked() const noexcept { return began; }

        BlockScope(const BlockScope&) = delete;
        BlockScope& operator=(const BlockScope&) = delete;

    private:
        const ConfigLock& lock;
        const bool began;
    };

private:
    void enterQueue() const noexcept
    {
        waitingHolders.fetch_add(1, std::memory_order_acq_rel);
        juce::CriticalSection::enter();
        waitingHolders.fetch_sub(1, std::memory_order_acq_rel);
    }

    // In the queue, before the outermost hold raises its flag: blocks still run, so they can fade.
    void fadeOutFirst() const noexcept
    {
        if (holdDepth == 0)
        {
            silenceHold = silence.hold();
            holdsSilence = true;
        }
    }

    void raise() const noexcept
    {
        if (holdDepth++ == 0)
        {
            holdsTaken.fetch_add(1, std::memory_order_acq_rel);
            holderThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
            holderWaiting.store(true, std::memory_order_seq_cst);
            // A block ends within its deadline; yielding keeps this thread off the audio core.
            while (blockRunning.load(std::memory_order_seq_cst))
                std::this_thread::yield();
        }
    }

    mutable int holdDepth = 0; // written only by the holding thread: enter's count, which raises and lowers the flag
    mutable bool holdsSilence = false; // the outermost hold asked the blocks for silence (holding thread only)
    mutable BlockSilence::Hold silenceHold; // what it found, for its release
    mutable std::atomic<bool> blockRunning { false };  // written only by the thread that runs blocks
    mutable std::atomic<bool> holderWaiting { false }; // a holder holds the lock or waits for the running block
    mutable std::atomic<std::thread::id> holderThread {}; // the thread of the outermost hold, or none
    mutable std::atomic<std::uint64_t> holdsTaken { 0 };
    mutable std::atomic<int> waitingHolders { 0 };
};

/** Holds the engine's configuration lock for one structural change. The log lines make long
    holds visible in the session log; those written while the lock is held are written after it
    is released (see ConfigLock). */
class ConfigGuard
{
public:
    /** The hold of a structural change: the blocks fade out to silence first (ConfigLock::
        enterFaded). */
    explicit ConfigGuard(ConfigLock& lockToHold) : lock(lockToHold)
    {
        juce::Logger::writeToLog("ConfigGuard: WAITING for lock...");
        lock.enterFaded();
        SessionLog::beginDeferring();
        juce::Logger::writeToLog("ConfigGuard: LOCK ACQUIRED");
    }

    /** A preparation's hold, which the host makes while audio is stopped: taken at once. */
    enum class AudioStopped
    {
        yes
    };
    ConfigGuard(ConfigLock& lockToHold, AudioStopped) : lock(lockToHold)
    {
        juce::Logger::writeToLog("ConfigGuard: WAITING for lock...");
        lock.enter();
        SessionLog::beginDeferring();
        juce::Logger::writeToLog("ConfigGuard: LOCK ACQUIRED");
    }

    /** Holds the lock only when `stillNeeded()`, asked under it (ConfigLock::enterIfStillNeeded);
        isHeld tells. */
    template <typename Predicate>
    ConfigGuard(ConfigLock& lockToHold, Predicate&& stillNeeded)
        : lock(lockToHold), held(lock.enterIfStillNeeded(std::forward<Predicate>(stillNeeded)))
    {
        if (! held)
            return;
        SessionLog::beginDeferring();
        juce::Logger::writeToLog("ConfigGuard: LOCK ACQUIRED");
    }

    bool isHeld() const noexcept { return held; }

    ~ConfigGuard()
    {
        if (! held)
            return;
        // Free first: the kept lines are written once no block waits for them.
        lock.exit();
        SessionLog::endDeferring();
        juce::Logger::writeToLog("ConfigGuard: LOCK RELEASED");
    }

    ConfigGuard(const ConfigGuard&) = delete;
    ConfigGuard& operator=(const ConfigGuard&) = delete;

private:
    ConfigLock& lock;
    const bool held = true;
};
