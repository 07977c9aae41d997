#pragma once

#include "processor/SessionLog.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <thread>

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
    done. */
class ConfigLock : private juce::CriticalSection
{
public:
    ConfigLock() = default;

    /** Any thread but the audio thread: waits for other holders and for a block in progress;
        re-entrant. */
    void enter() const noexcept
    {
        juce::CriticalSection::enter();
        if (holdDepth++ == 0)
        {
            holderThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
            holderWaiting.store(true, std::memory_order_seq_cst);
            // A block ends within its deadline; yielding keeps this thread off the audio core.
            while (blockRunning.load(std::memory_order_seq_cst))
                std::this_thread::yield();
        }
    }

    void exit() const noexcept
    {
        if (--holdDepth == 0)
        {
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
    mutable int holdDepth = 0; // written only by the holding thread: enter's count, which raises and lowers the flag
    mutable std::atomic<bool> blockRunning { false };  // written only by the thread that runs blocks
    mutable std::atomic<bool> holderWaiting { false }; // a holder holds the lock or waits for the running block
    mutable std::atomic<std::thread::id> holderThread {}; // the thread of the outermost hold, or none
};

/** Holds the engine's configuration lock for one structural change. The log lines make long
    holds visible in the session log; those written while the lock is held are written after it
    is released (see ConfigLock). */
class ConfigGuard
{
public:
    explicit ConfigGuard(ConfigLock& lockToHold) : lock(lockToHold)
    {
        juce::Logger::writeToLog("ConfigGuard: WAITING for lock...");
        lock.enter();
        SessionLog::beginDeferring();
        juce::Logger::writeToLog("ConfigGuard: LOCK ACQUIRED");
    }

    ~ConfigGuard()
    {
        // Free first: the kept lines are written once no block waits for them.
        lock.exit();
        SessionLog::endDeferring();
        juce::Logger::writeToLog("ConfigGuard: LOCK RELEASED");
    }

    ConfigGuard(const ConfigGuard&) = delete;
    ConfigGuard& operator=(const ConfigGuard&) = delete;

private:
    ConfigLock& lock;
};
