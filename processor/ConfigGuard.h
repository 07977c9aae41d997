#pragma once

#include <juce_core/juce_core.h>

/** Holds the engine's configuration lock for one structural change on the message thread.
    The audio thread only ever tries that lock, so while a guard lives every block is silent;
    the log lines make long holds visible in the session log. */
class ConfigGuard
{
public:
    explicit ConfigGuard(juce::CriticalSection& lockToHold) : lock(lockToHold)
    {
        juce::Logger::writeToLog("ConfigGuard: WAITING for lock...");
        lock.enter();
        juce::Logger::writeToLog("ConfigGuard: LOCK ACQUIRED");
    }

    ~ConfigGuard()
    {
        lock.exit();
        juce::Logger::writeToLog("ConfigGuard: LOCK RELEASED");
    }

    ConfigGuard(const ConfigGuard&) = delete;
    ConfigGuard& operator=(const ConfigGuard&) = delete;

private:
    juce::CriticalSection& lock;
};
