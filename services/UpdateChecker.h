#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

namespace VarnAmp
{
/** The version this build calls itself in update matters (the host sees the plug-in version). */
inline constexpr const char* updateCurrentVersion = "1.0.5";
/** Where the update feed lives; the request asks for "/version.json" below it. */
inline constexpr const char* defaultUpdateFeedAddress = "https://updates.varnrivivur.com";
inline constexpr const char* fallbackDownloadUrl = "https://www.varnrivivur.com/downloads/VarnAmp_Setup.exe";
inline constexpr const char* fallbackChangelogUrl = "https://www.varnrivivur.com/varn-amp-changelog";

/** The result of an update check (or of the cache of the last one). */
struct UpdateInfo
{
    bool updateAvailable = false;
    juce::String currentVersion { updateCurrentVersion };
    juce::String latestVersion;
    juce::String releaseDate;
    juce::String downloadUrl { fallbackDownloadUrl };
    juce::String changelogUrl { fallbackChangelogUrl };
    juce::String summary;
    bool isCritical = false;
    bool checkFailed = false;
    juce::String errorMessage;
    juce::String featuredExpansionName;
    juce::String featuredExpansionUrl;
};

/** "v1.2-beta" → {1, 2, 0}: a leading v and anything from the first '-' dropped, at least three
    numbers, each piece's leading decimal number (0 without one). */
juce::Array<int> parseVersion(const juce::String& text);
/** True when candidate is a higher version than current. */
bool isNewerVersion(const juce::String& current, const juce::String& candidate);

/** Asks the vendor's feed for a newer release on its own thread, at most once a day unless forced,
    and keeps the answer in ".update_cache" so the next start knows it without asking. One run of
    the thread is one check; its result reaches the waiting callback on the message thread.

    The request itself runs on a helper thread that the checker never waits for: a name lookup
    can hang inside the network library for many seconds, and cancelling the request then waits
    for the lookup too. Stopping the checker (its destructor included) therefore returns at once
    and leaves an unfinished request to end alone; the helper holds only its own copies and never
    touches the checker. */
class UpdateChecker : public juce::Thread, private juce::Thread::Listener
{
public:
    using Callback = std::function<void(const UpdateInfo&)>;

    explicit UpdateChecker(const juce::String& feedAddress = defaultUpdateFeedAddress);
    ~UpdateChecker() override;

    /** Message thread. Does nothing while a check runs. Forced, it starts a check for the callback;
        otherwise only with automatic checking on, and a check made within the last day answers
        from the cache instead (posted to the callback, when one is given). */
    void checkForUpdatesAsync(bool force, Callback callback);

    UpdateInfo getUpdateInfo() const;

    void loadCache();
    void saveCache();
    static juce::File getCacheFile();

    /** The feed's base address: https, or plain http to 127.0.0.1 only. Set while no check runs. */
    void setFeedAddress(const juce::String& address);
    juce::String getFeedAddress() const;

    /** Feed requests of every checker in this process that have not ended yet, those left behind
        by stopped checkers included. */
    static int requestsInFlight();

    juce::CriticalSection lock;                    // guards skippedVersion and currentInfo
    std::atomic<bool> autoCheckEnabled { true };
    std::atomic<bool> updateAvailableFlag { false };
    std::atomic<juce::int64> lastCheckTimestamp { 0 }; // seconds since 1970
    juce::String skippedVersion;
    UpdateInfo currentInfo;

private:
    struct PendingRequest;

    void run() override;
    /** Stopping the thread wakes the check from its wait for the request, so the thread ends at
        once and is never killed; the request is left to finish alone. */
    void exitSignalSent() override;

    Callback pendingCallback;
    juce::String feedAddress;
    juce::CriticalSection requestLock;
    std::shared_ptr<PendingRequest> activeRequest; // guarded by requestLock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(UpdateChecker)
};
} // namespace VarnAmp
