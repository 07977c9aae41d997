#pragma once

#include <juce_core/juce_core.h>

#include <thread>

/** The engine's configuration lock: re-entrant, taken on the message thread around structural
    changes and only tried by the audio thread. While a thread holds it, every block is silent,
    so that thread writes no file: its log lines wait in memory and reach the real logger, in
    their order, once the outermost hold ends. */
class ConfigLock : public juce::CriticalSection
{
public:
    ConfigLock() = default;

private:
    friend class ConfigGuard;

    /** Stands in for the current logger while the lock is held: lines of the holding thread
        are kept, lines of any other thread pass straight through. */
    class DeferringLogger final : public juce::Logger
    {
    public:
        juce::Logger* previous = nullptr;
        std::thread::id holder;
        juce::StringArray held;

    private:
        void logMessage(const juce::String& message) override
        {
            if (std::this_thread::get_id() == holder)
                held.add(message);
            else if (previous != nullptr)
                forward(*previous, message);
        }

        // Another logger's logMessage is protected; its member pointer, taken through a class
        // derived from Logger, may be called on any logger.
        struct Forwarder : juce::Logger
        {
            static void to(juce::Logger& target, const juce::String& message)
            {
                (target.*(&Forwarder::logMessage))(message);
            }
        };
        static void forward(juce::Logger& target, const juce::String& message) { Forwarder::to(target, message); }
    };

    DeferringLogger deferring;
    int depth = 0; // written only by the thread that holds the lock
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
        if (lock.depth++ == 0)
        {
            lock.deferring.holder = std::this_thread::get_id();
            lock.deferring.previous = juce::Logger::getCurrentLogger();
            juce::Logger::setCurrentLogger(&lock.deferring);
        }
        juce::Logger::writeToLog("ConfigGuard: LOCK ACQUIRED");
    }

    ~ConfigGuard()
    {
        juce::StringArray heldLines;
        if (--lock.depth == 0)
        {
            juce::Logger::setCurrentLogger(lock.deferring.previous);
            heldLines.swapWith(lock.deferring.held);
            lock.deferring.previous = nullptr;
            lock.deferring.holder = {};
        }
        lock.exit();

        for (const auto& line : heldLines)
            juce::Logger::writeToLog(line);
        juce::Logger::writeToLog("ConfigGuard: LOCK RELEASED");
    }

    ConfigGuard(const ConfigGuard&) = delete;
    ConfigGuard& operator=(const ConfigGuard&) = delete;

private:
    ConfigLock& lock;
};
