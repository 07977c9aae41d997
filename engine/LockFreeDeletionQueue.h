#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <utility>
#include <vector>

namespace Kordo::Engine
{
/** Keeps retired objects alive long enough for an audio block that may still read them to finish,
    then deletes them on the message thread. The audio thread never touches the queue: it only
    loses its last reference by loading a newer processing order.

    The clock is injectable so tests can walk time (and its 32-bit wrap) without sleeping. */
template <typename T>
class LockFreeDeletionQueue : public juce::Timer
{
public:
    using Clock = std::function<juce::uint32()>;

    /** Age in milliseconds an object must exceed before it may be deleted. */
    static constexpr juce::uint32 gracePeriodMs = 200;
    static constexpr int tickIntervalMs = 100;

    explicit LockFreeDeletionQueue(Clock clockToUse = {})
        : clock(clockToUse ? std::move(clockToUse) : Clock(&juce::Time::getMillisecondCounter))
    {
    }

    ~LockFreeDeletionQueue() override
    {
        {
            const juce::ScopedLock sl(lock);
            for (auto& entry : entries)
                delete entry.object;
            entries.clear();
        }
        stopTimer();
    }

    /** Takes ownership of object; any thread but the audio thread. */
    void scheduleDeletion(T* object)
    {
        if (object == nullptr)
            return;
        const juce::ScopedLock sl(lock);
        entries.push_back({ object, clock() });
        // The tick runs only while something waits: an idle program is not woken ten times a
        // second for an empty queue. Starting and stopping happen under the queue's lock, so a
        // tick that empties the queue and a new entry cannot leave an entry without a tick.
        if (! isTimerRunning())
            startTimer(tickIntervalMs);
    }

    void timerCallback() override
    {
        const juce::ScopedLock sl(lock);
        const auto now = clock();
        // Unsigned difference: the millisecond counter wraps after about 49 days.
        auto isDue = [now](const Entry& e) { return static_cast<juce::uint32>(now - e.stamp) > gracePeriodMs; };

        auto keep = entries.begin();
        for (auto it = entries.begin(); it != entries.end(); ++it)
        {
            if (isDue(*it))
                delete it->object;
            else
                *keep++ = *it;
        }
        entries.erase(keep, entries.end());
        if (entries.empty())
            stopTimer();
    }

    size_t getNumPending() const
    {
        const juce::ScopedLock sl(lock);
        return entries.size();
    }

    bool isPending(const T* object) const
    {
        const juce::ScopedLock sl(lock);
        for (const auto& entry : entries)
            if (entry.object == object)
                return true;
        return false;
    }

private:
    struct Entry
    {
        T* object = nullptr;
        juce::uint32 stamp = 0;
    };

    std::vector<Entry> entries;
    juce::CriticalSection lock;
    Clock clock;

    JUCE_DECLARE_NON_COPYABLE(LockFreeDeletionQueue)
};
} // namespace Kordo::Engine
