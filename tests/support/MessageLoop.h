#pragma once

// The one way a test waits for the message loop: it runs the loop until what it waits for holds,
// never for a fixed while (a stalled machine delivers nothing in that time, and a check that
// something did not happen would then pass for nothing). For such a check a marker is posted and
// the loop runs until it has been handled: the queue keeps its order, so every message posted
// before the marker has been delivered by then. A window test counts the window's frames instead
// of waiting a time (WindowHarness::waitForFrames, which runs this loop too).
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace varn::test
{
/** Runs the message loop until `done` holds; false when `timeoutMs` passed first (the limit only
    ends a hung test: a sanitizer build on a busy machine may need seconds for what a quick one
    does at once). */
inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 60000)
{
    const auto start = juce::Time::getMillisecondCounter();
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() - start > static_cast<juce::uint32>(timeoutMs))
            return done();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }
    return true;
}

/** Runs the message loop until every message posted before this call has been delivered; false
    when that takes longer than `timeoutMs`. A message posted while one of those is handled comes
    after the marker: a chain of N posts needs N calls. */
inline bool deliverWhatWasPosted(int timeoutMs = 60000)
{
    auto delivered = std::make_shared<std::atomic<bool>>(false);
    juce::MessageManager::callAsync([delivered] { delivered->store(true); });
    return pumpUntil([&delivered] { return delivered->load(); }, timeoutMs);
}
} // namespace varn::test
