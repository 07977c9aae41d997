#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace VarnAmp
{
/** The result of an update check. */
struct UpdateInfo
{
    bool updateAvailable = false;
    juce::String latestVersion;
    juce::String downloadUrl;
    juce::String releaseNotes;
};

/** Checks the vendor's feed for a newer version on its own thread. This is the least form the
    processor needs: the thread exists but the network check itself arrives with the about box. */
class UpdateChecker : private juce::Thread
{
public:
    using Callback = std::function<void(const UpdateInfo&)>;

    UpdateChecker();
    ~UpdateChecker() override;

    /** Starts a check unless one is running. Without force, a check made within the last day
        answers from the cache instead. */
    void checkForUpdatesAsync(bool force, Callback callback);

    bool isAutomaticCheckingEnabled() const noexcept { return automaticChecking; }
    void setAutomaticCheckingEnabled(bool shouldCheck) noexcept { automaticChecking = shouldCheck; }

private:
    void run() override;

    bool automaticChecking = true;
    UpdateInfo lastResult;
    juce::CriticalSection resultLock;
    Callback pendingCallback;
};
} // namespace VarnAmp
