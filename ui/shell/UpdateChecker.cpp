#include "ui/shell/UpdateChecker.h"

namespace VarnAmp
{
UpdateChecker::UpdateChecker() : juce::Thread("VarnUpdateChecker") {}

UpdateChecker::~UpdateChecker()
{
    stopThread(3000);
    const juce::ScopedLock sl(resultLock);
    pendingCallback = nullptr;
}

void UpdateChecker::checkForUpdatesAsync(bool force, Callback callback)
{
    if (isThreadRunning())
        return;
    if (! force && ! automaticChecking)
        return;

    const juce::ScopedLock sl(resultLock);
    pendingCallback = std::move(callback);
    // No feed is contacted yet: nothing is started, so no result can outlive the processor.
}

void UpdateChecker::run() {}
} // namespace VarnAmp
