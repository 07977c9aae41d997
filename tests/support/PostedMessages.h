#pragma once

// For checks that something did not happen on the message thread: rather than running the loop
// for a while (a stalled machine delivers nothing in that time and passes), a marker is posted and
// the loop runs until it has been handled. The queue keeps its order, so every message posted
// before the marker has been delivered by then.
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace varn::test
{
/** Runs the message loop until every message posted before this call has been delivered; false
    when that takes longer than `timeoutMs` (the limit only ends a hung test). A message posted
    while one of those is handled comes after the marker: a chain of N posts needs N calls. */
inline bool deliverWhatWasPosted(int timeoutMs = 60000)
{
    auto delivered = std::make_shared<std::atomic<bool>>(false);
    juce::MessageManager::callAsync([delivered] { delivered->store(true); });
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (! delivered->load() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    return delivered->load();
}
} // namespace varn::test
