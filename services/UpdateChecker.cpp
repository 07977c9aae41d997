/*
 * Fetches a version manifest, decides whether it names a newer release and keeps the outcome in a
 * cache file. checkForUpdatesAsync either answers from the cache or starts the thread, whose run
 * hands the download to a detached helper and waits on a shared PendingRequest. An exit signal
 * abandons that request, which wakes run and lets it leave without storing anything. Otherwise run
 * updates currentInfo, saves the cache and posts the callback to the message thread. The callback
 * and feed address are set only while the thread is stopped, because run reads them without a
 * lock.
 */
#include "services/UpdateChecker.h"

#include "services/KeepCodeLoaded.h"

#include <juce_events/juce_events.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace VarnAmp
{
namespace
{
constexpr int connectionTimeoutMs = 4000;
// Compared with <=, so a check 86399 seconds old still answers from the cache and one 86400
// seconds old, a full day, does not.
constexpr juce::int64 secondsBetweenChecks = 86399;
const char* const unreachableText = "Could not reach update server (Offline or timeout).";
const char* const invalidManifestText = "Invalid manifest response.";

juce::int64 nowSeconds()
{
    return juce::Time::currentTimeMillis() / 1000;
}

/** Links are opened in a browser later: anything that is not https falls back to our own. */
juce::String safeLink(const juce::String& link, const char* fallback)
{
    // The comparison is case-sensitive, and an empty link falls back as well.
    return link.startsWith("https://") ? link : juce::String(fallback);
}

bool has(const juce::DynamicObject& object, const char* key)
{
    return object.hasProperty(key);
}

juce::String text(const juce::DynamicObject& object, const char* key)
{
    // A missing key gives an empty string, so callers need has only where absence must differ from
    // empty.
    return object.getProperty(key).toString();
}

void postToMessageThread(UpdateChecker::Callback callback, const UpdateInfo& info)
{
    // The lambda owns copies of both, so it does not need the checker; the callback may therefore
    // run after the checker is gone and must not count on it.
    juce::MessageManager::callAsync([callback = std::move(callback), info] { callback(info); });
}

std::atomic<int> requestsRunning { 0 };

bool feedAddressAllowed(const juce::String& feedAddress)
{
    if (feedAddress.startsWith("https://"))
        return true;
    // Plain http only to this machine (a local test feed): an answer from elsewhere could be forged.
    const auto rest = feedAddress.fromFirstOccurrenceOf("http://", false, false);
    // The host must end right after the last digit, or go on with a port or path, so a longer name
    // that merely begins with the loopback address is refused.
    return feedAddress.startsWith("http://")
           && (rest == "127.0.0.1" || rest.startsWith("127.0.0.1:") || rest.startsWith("127.0.0.1/"));
}

/** One request to the feed and the reading of its answer. Uses nothing but its argument, so it
    may outlive the checker that asked for it. */
UpdateInfo fetchFeed(const juce::String& feedAddress)
{
    UpdateInfo info;
    // Starts out as a failure, so each early return below already carries the right state and
    // text.
    info.checkFailed = true;
    info.errorMessage = unreachableText;
    if (! feedAddressAllowed(feedAddress))
        return info;

    // The time in the query makes each address different, so a cache along the way finds no
    // earlier copy to serve.
    const auto address = feedAddress.trimCharactersAtEnd("/") + "/version.json?t="
                         + juce::String(juce::Time::currentTimeMillis());
    juce::WebInputStream stream(juce::URL(address), false);
    // Without redirects the address tested above is the one that answers; a 301 ends at the status
    // test as a failure.
    stream.withConnectionTimeout(connectionTimeoutMs).withNumRedirectsToFollow(0);
    const bool connected = stream.connect(nullptr) && ! stream.isError();
    // A connected stream that reports status 0 is still read, while 404 or 500 counts as
    // unreachable.
    const int status = connected ? stream.getStatusCode() : 0;
    if (! connected || (status != 200 && status != 0))
        return info;
    const auto body = stream.readEntireStreamAsString();

    const auto parsed = juce::JSON::parse(body);
    // Null when the body is not JSON or is something other than an object, such as an array. The
    // pointer belongs to parsed, which must stay alive while it is used.
    auto* object = parsed.getDynamicObject();
    if (object == nullptr || ! has(*object, "latestVersion"))
    {
        info.errorMessage = invalidManifestText;
        return info;
    }

    info.checkFailed = false;
    info.errorMessage = {};
    info.latestVersion = text(*object, "latestVersion").trim();
    info.releaseDate = text(*object, "releaseDate").trim();
    // With neither key present, the fallback that UpdateInfo starts with stays in place.
    if (has(*object, "downloadUrlMac"))
        info.downloadUrl = safeLink(text(*object, "downloadUrlMac").trim(), fallbackDownloadUrl);
    else if (has(*object, "downloadUrl"))
        info.downloadUrl = safeLink(text(*object, "downloadUrl").trim(), fallbackDownloadUrl);
    if (has(*object, "changelogUrl"))
        info.changelogUrl = safeLink(text(*object, "changelogUrl").trim(), fallbackChangelogUrl);
    info.summary = text(*object, "summary").trim();
    info.isCritical = has(*object, "isCritical") && static_cast<bool>(object->getProperty("isCritical"));
    if (auto* featured = object->getProperty("featuredExpansion").getDynamicObject())
    {
        info.featuredExpansionName = text(*featured, "name");
        info.featuredExpansionUrl = text(*featured, "url");
    }
    return info;
}
} // namespace

/** What the check's thread and its request's helper share. Both hold it, so either may end
    first; the helper reaches nothing else. */
struct UpdateChecker::PendingRequest
{
    // Guards the two flags, and result until finished is set.
    std::mutex mutex;
    std::condition_variable changed;
    bool finished = false;
    bool abandoned = false;
    UpdateInfo result;

    /** Runs the request on a helper thread of its own; false when no thread could be made. */
    static bool start(const std::shared_ptr<PendingRequest>& request, const juce::String& feedAddress)
    {
        // Counted before the thread exists, so the helper's own decrement cannot come first; the
        // catch below gives the count back when no thread starts.
        requestsRunning.fetch_add(1);
        try
        {
            // The captured shared_ptr keeps the mutex and the condition alive for the helper even
            // after the checker has dropped its own.
            std::thread([request, feedAddress] {
                auto info = fetchFeed(feedAddress);
                {
                    // The result and the flag change under one lock, so a waiter that sees
                    // finished also sees the complete result.
                    const std::lock_guard lock(request->mutex);
                    request->result = std::move(info);
                    request->finished = true;
                }
                request->changed.notify_all();
                requestsRunning.fetch_sub(1);
            }).detach();
            return true;
        }
        catch (const std::system_error&)
        {
            requestsRunning.fetch_sub(1);
            return false;
        }
    }

    /** Waits until the answer is in or the check is abandoned; true with an answer. */
    bool waitForAnswer()
    {
        std::unique_lock lock(mutex);
        // The predicate also covers an answer or an abandonment that came before the wait began,
        // when the notification found nobody waiting.
        changed.wait(lock, [this] { return finished || abandoned; });
        // When both flags are set, abandonment wins and the answer is dropped.
        return finished && ! abandoned;
    }

    /** Stops the wait; returns whether the request was still running. */
    bool abandon()
    {
        bool running = false;
        {
            const std::lock_guard lock(mutex);
            abandoned = true;
            // Read under the same lock that sets abandoned. A request that was published but not
            // yet started counts as running too.
            running = ! finished;
        }
        changed.notify_all();
        return running;
    }
};

juce::Array<int> parseVersion(const juce::String& textIn)
{
    auto version = textIn.trim();
    if (version.startsWithIgnoreCase("v"))
        version = version.substring(1).trim();
    // The suffix goes before the split, so "1.0.5-rc.2" yields 1, 0, 5 and not a fourth number
    // from the suffix.
    if (version.containsChar('-'))
        version = version.upToFirstOccurrenceOf("-", false, false);

    juce::Array<int> numbers;
    if (version.isNotEmpty())
    {
        juce::StringArray pieces;
        pieces.addTokens(version, ".", {});
        for (const auto& piece : pieces)
            numbers.add(piece.initialSectionContainingOnly("0123456789").getIntValue());
    }
    while (numbers.size() < 3)
        numbers.add(0);
    return numbers;
}

bool isNewerVersion(const juce::String& current, const juce::String& candidate)
{
    auto a = parseVersion(current);
    auto b = parseVersion(candidate);
    while (a.size() < b.size())
        a.add(0);
    while (b.size() < a.size())
        b.add(0);

    for (int i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return b[i] > a[i];
    return false;
}

UpdateChecker::UpdateChecker(const juce::String& address) : juce::Thread("VarnUpdateChecker"), feedAddress(address)
{
    // Registers for exitSignalSent, without which stopping the thread would not wake run from its
    // wait.
    addListener(this);
    loadCache();
}

// The listener may be removed only after the thread has stopped, because the wake-up arrives
// through it. In the other order run could wait on the network until the timeout, when stopThread
// kills the thread.
UpdateChecker::~UpdateChecker()
{
    // The exit signal ends the wait for the request at once, so this never waits for the network.
    stopThread(3000);
    removeListener(this);
    pendingCallback = nullptr;
}

int UpdateChecker::requestsInFlight()
{
    return requestsRunning.load();
}

void UpdateChecker::setFeedAddress(const juce::String& address)
{
    // run reads feedAddress on its own thread without a lock, so a new address is ignored while a
    // check runs.
    if (! isThreadRunning())
        feedAddress = address;
}

juce::String UpdateChecker::getFeedAddress() const
{
    return feedAddress;
}

void UpdateChecker::checkForUpdatesAsync(bool force, Callback callback)
{
    // The callback of a call made during a check is dropped, not queued.
    if (isThreadRunning())
        return;

    if (! force)
    {
        if (! autoCheckEnabled.load())
            return;
        // Reads the file again because another instance may have checked since this one loaded it.
        loadCache();
        if (nowSeconds() - lastCheckTimestamp.load() <= secondsBetweenChecks)
        {
            if (callback)
                postToMessageThread(std::move(callback), getUpdateInfo());
            return;
        }
    }

    // Must be set before the thread starts, since run takes it from there.
    pendingCallback = std::move(callback);
    startThread();
}

UpdateInfo UpdateChecker::getUpdateInfo() const
{
    const juce::ScopedLock sl(lock);
    return currentInfo;
}

void UpdateChecker::exitSignalSent()
{
    // The local copy keeps the request alive after requestLock is released, even if run resets
    // activeRequest in the meantime.
    std::shared_ptr<PendingRequest> request;
    {
        const juce::ScopedLock sl(requestLock);
        request = activeRequest;
    }
    // The request may still be inside the network library when the host unloads the plug-in's
    // code after destroying it; the code it returns into must stay.
    if (request != nullptr && request->abandon())
        keepThisCodeLoaded();
}

void UpdateChecker::run()
{
    // Taken before the request, so a check that fails also counts toward the daily limit.
    lastCheckTimestamp.store(nowSeconds());

    auto request = std::make_shared<PendingRequest>();
    {
        const juce::ScopedLock sl(requestLock);
        activeRequest = request;
    }
    // An exit signal sent before the request was published shows in threadShouldExit; one sent
    // after it abandons the request, which ends the wait.
    const bool started = ! threadShouldExit() && PendingRequest::start(request, feedAddress);
    const bool answered = started && request->waitForAnswer();
    {
        const juce::ScopedLock sl(requestLock);
        activeRequest.reset();
    }
    if (threadShouldExit())
        return; // stopped mid-check: nothing is stored, saved or posted

    UpdateInfo info;
    if (answered)
    {
        // Needs no lock: waitForAnswer saw finished under the mutex, and the helper does not touch
        // result after setting it.
        info = request->result;
    }
    else
    {
        info.checkFailed = true; // no thread for the request
        info.errorMessage = unreachableText;
    }

    // A failed check leaves updateAvailableFlag at its earlier value.
    if (! info.checkFailed)
    {
        juce::String skipped;
        {
            const juce::ScopedLock sl(lock);
            skipped = skippedVersion;
        }
        // Skipping matches the exact text of one version, so with 1.0.6 skipped, 1.0.7 is offered
        // again.
        info.updateAvailable = isNewerVersion(updateCurrentVersion, info.latestVersion) && info.latestVersion != skipped;
        updateAvailableFlag.store(info.updateAvailable);
    }

    {
        const juce::ScopedLock sl(lock);
        currentInfo = info;
    }
    saveCache();

    // The exchange empties the member, so a callback is posted once and whatever it captured is
    // not held until the next check.
    if (pendingCallback)
        postToMessageThread(std::exchange(pendingCallback, nullptr), info);
}

juce::File UpdateChecker::getCacheFile()
{
    const auto folder = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile("VarnAmp");
    // Creates the folder even when the caller only wants to read, so saveCache can write without a
    // step of its own.
    if (! folder.isDirectory())
        folder.createDirectory();
    return folder.getChildFile(".update_cache");
}

void UpdateChecker::loadCache()
{
    const auto file = getCacheFile();
    // A missing or unreadable cache leaves the current values alone, and below each key is
    // optional in the same way.
    if (! file.existsAsFile())
        return;

    const auto parsed = juce::JSON::parse(file.loadFileAsString());
    auto* object = parsed.getDynamicObject();
    if (object == nullptr)
        return;

    if (has(*object, "lastCheckTimestamp"))
        lastCheckTimestamp.store(static_cast<juce::int64>(object->getProperty("lastCheckTimestamp")));
    if (has(*object, "autoCheckEnabled"))
        autoCheckEnabled.store(static_cast<bool>(object->getProperty("autoCheckEnabled")));

    // Held to the end, because skippedVersion and currentInfo are compared with each other below;
    // the values stored above are atomics and do without it.
    const juce::ScopedLock sl(lock);
    if (has(*object, "skippedVersion"))
        skippedVersion = text(*object, "skippedVersion");
    if (has(*object, "cachedLatestVersion"))
    {
        currentInfo.latestVersion = text(*object, "cachedLatestVersion");
        currentInfo.summary = text(*object, "cachedSummary");
        // Links from the file pass the same https test as those from the feed.
        currentInfo.downloadUrl = has(*object, "cachedDownloadUrl")
                                      ? safeLink(text(*object, "cachedDownloadUrl"), fallbackDownloadUrl)
                                      : juce::String(fallbackDownloadUrl);
        currentInfo.changelogUrl = has(*object, "cachedChangelogUrl")
                                       ? safeLink(text(*object, "cachedChangelogUrl"), fallbackChangelogUrl)
                                       : juce::String(fallbackChangelogUrl);
        currentInfo.currentVersion = updateCurrentVersion;
        // Worked out again instead of being stored, since the build may have been updated after
        // the cache was written: a cached 1.0.5 is no update for 1.0.5.
        currentInfo.updateAvailable = isNewerVersion(updateCurrentVersion, currentInfo.latestVersion)
                                      && currentInfo.latestVersion != skippedVersion;
        currentInfo.checkFailed = false;
        updateAvailableFlag.store(currentInfo.updateAvailable);
    }
}

void UpdateChecker::saveCache()
{
    auto* object = new juce::DynamicObject();
    // The var shares ownership of the object by reference count, so the raw pointer stays valid
    // while json lives and needs no delete.
    const juce::var json(object);
    object->setProperty("lastCheckTimestamp", lastCheckTimestamp.load());
    object->setProperty("autoCheckEnabled", autoCheckEnabled.load());
    {
        // Released before the file is written, so getUpdateInfo does not wait for the disk.
        const juce::ScopedLock sl(lock);
        object->setProperty("skippedVersion", skippedVersion);
        object->setProperty("cachedLatestVersion", currentInfo.latestVersion);
        object->setProperty("cachedSummary", currentInfo.summary);
        object->setProperty("cachedDownloadUrl", currentInfo.downloadUrl);
        object->setProperty("cachedChangelogUrl", currentInfo.changelogUrl);
    }
    getCacheFile().replaceWithText(juce::JSON::toString(json, true), false, false, "\r\n");
}
} // namespace VarnAmp
