#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/StalledNameLookup.h"
#include "services/UpdateChecker.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <regex>
#include <thread>

using VarnAmp::UpdateChecker;
using VarnAmp::UpdateInfo;
using varn::test::deliverWhatWasPosted;
using varn::test::pumpUntil;

namespace
{
/** A feed on 127.0.0.1 with one scripted reply for "/version.json", or (silent) a server that
    accepts and never answers. */
struct LoopbackFeed
{
    LoopbackFeed(int status, const juce::String& body, bool silent = false)
    {
        server.script("/version.json", silent ? VarnTest::LoopbackHttpServer::Reply::silence()
                                              : VarnTest::LoopbackHttpServer::Reply::json(status, body));
    }

    // The root only: the checker itself appends "/version.json", as the recorded request paths
    // show.
    juce::String address() const { return server.root(); }
    size_t requestCount() const { return server.requests().size(); }

    VarnTest::LoopbackHttpServer server;
};

// Whole seconds, the unit in which the checker keeps lastCheckTimestamp; the division drops the
// milliseconds.
juce::int64 nowSeconds()
{
    return juce::Time::currentTimeMillis() / 1000;
}

void writeCache(const juce::String& json)
{
    UpdateChecker::getCacheFile().replaceWithText(json);
}

/** Each test starts from no cache at all (the test HOME's stamped cache is put back afterwards). */
class UpdateCheckerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The text must be read before the file is deleted, or TearDown would have nothing to put
        // back.
        saved = UpdateChecker::getCacheFile().loadFileAsString();
        UpdateChecker::getCacheFile().deleteFile();
    }
    void TearDown() override { writeCache(saved); }

    /** One forced check against the feed; returns what the callback received. */
    UpdateInfo check(UpdateChecker& checker)
    {
        // Stays empty until the callback runs, which tells "no answer yet" from an answer with
        // default values. If the wait runs out, the expectation fails and the caller gets a
        // default UpdateInfo to go on with.
        std::optional<UpdateInfo> received;
        checker.checkForUpdatesAsync(true, [&](const UpdateInfo& info) { received = info; });
        EXPECT_TRUE(pumpUntil([&] { return received.has_value(); }));
        return received.value_or(UpdateInfo {});
    }

    juce::String saved;
};
} // namespace

TEST(UpdateVersions, ComparesVersionsNumberByNumber)
{
    struct Case { const char* current; const char* candidate; bool newer; };
    const Case cases[] = {
        { "1.0.9", "1.0.10", true },  { "1.1.0", "v1.1", false },    { "1.1", "V 1.1.0", false },
        { "1.0.5", "1.0.6-beta", true }, { "1.0.5", "1.0.5-rc1", false }, { "1.0.5", "1.0.5.1", true },
        { "1.0.5", "abc", false },    { "0.0.0", "abc", false },     { "1.0.5", "2", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(VarnAmp::isNewerVersion(c.current, c.candidate), c.newer) << c.current << " vs " << c.candidate;

    // Text without digits reads as 0.0.0, which is why "abc" is not newer even than "0.0.0". An
    // empty part keeps its place as zero, and parts beyond the third are kept.
    EXPECT_EQ(VarnAmp::parseVersion("abc"), juce::Array<int>({ 0, 0, 0 }));
    EXPECT_EQ(VarnAmp::parseVersion("1..2"), juce::Array<int>({ 1, 0, 2 }));
    EXPECT_EQ(VarnAmp::parseVersion("1.0.5.1"), juce::Array<int>({ 1, 0, 5, 1 }));
}

TEST_F(UpdateCheckerTest, ReadsTheFeedAsked)
{
    struct Case
    {
        int status;
        const char* body;
        const char* skipped;
        bool failed;
        const char* error;
        bool available;
        // The expected end of the address, so that the default download can be named without its
        // host.
        const char* download;
    };
    // Where both downloads are given, the Mac one is expected; a missing or plain http one falls
    // back to the default. A 404 counts as a failure even though its body is a valid manifest, and
    // an array is as invalid as text that is no JSON.
    const Case cases[] = {
        { 200, R"({"latestVersion":" 1.2.0 ","downloadUrlMac":"https://example.test/mac","downloadUrl":"https://example.test/win","summary":" New amps "})", "", false, "", true, "https://example.test/mac" },
        { 200, R"({"latestVersion":"1.2.0"})", "", false, "", true, "/downloads/VarnAmp_Setup.exe" },
        { 200, R"({"latestVersion":"1.2.0","downloadUrl":"http://example.test/plain"})", "", false, "", true, "/downloads/VarnAmp_Setup.exe" },
        { 200, R"({"latestVersion":"1.2.0"})", "1.2.0", false, "", false, "/downloads/VarnAmp_Setup.exe" },
        { 200, R"({"latestVersion":"1.0.5"})", "", false, "", false, "/downloads/VarnAmp_Setup.exe" },
        { 404, R"({"latestVersion":"1.2.0"})", "", true, "Could not reach update server (Offline or timeout).", false, "/downloads/VarnAmp_Setup.exe" },
        { 200, "[]", "", true, "Invalid manifest response.", false, "/downloads/VarnAmp_Setup.exe" },
        { 200, "not json", "", true, "Invalid manifest response.", false, "/downloads/VarnAmp_Setup.exe" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.body);
        LoopbackFeed feed(c.status, c.body);
        UpdateChecker checker(feed.address());
        // Set before the check, since it decides the result: 1.2.0 is newer than the running
        // 1.0.5, yet is not offered once skipped.
        checker.skippedVersion = c.skipped;

        const auto info = check(checker);
        EXPECT_EQ(info.checkFailed, c.failed);
        EXPECT_EQ(info.errorMessage, juce::String(c.error));
        EXPECT_EQ(info.updateAvailable, c.available);
        EXPECT_EQ(checker.updateAvailableFlag.load(), c.available);
        EXPECT_TRUE(info.downloadUrl.endsWith(c.download)) << info.downloadUrl;
        EXPECT_EQ(info.currentVersion, "1.0.5");
        EXPECT_EQ(checker.getUpdateInfo().latestVersion, info.latestVersion);

        const auto requests = feed.server.requests();
        // An assertion, because the lines below index the first request.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "GET");
        EXPECT_EQ(requests[0].path, "/version.json");
        EXPECT_TRUE(std::regex_match(requests[0].query.toStdString(), std::regex(R"(t=\d{13})"))) << requests[0].query;
    }
}

TEST_F(UpdateCheckerTest, CacheHoldsTheLastResultOnOneLine)
{
    {
        LoopbackFeed feed(200, R"({"latestVersion":"1.3.0","summary":"Faster","changelogUrl":"https://example.test/log"})");
        UpdateChecker checker(feed.address());
        // Taken before the check; a check that ends within the same second gives an equal stamp,
        // hence "greater or equal".
        const auto before = nowSeconds();
        check(checker);
        EXPECT_GE(checker.lastCheckTimestamp.load(), before);

        const auto cache = UpdateChecker::getCacheFile().loadFileAsString();
        EXPECT_FALSE(cache.containsAnyOf("\r\n"));
        // The whole line must match, so this fixes the keys and their order; only the space after
        // a colon or comma is optional.
        const std::regex order(R"(\{"lastCheckTimestamp": ?\d+, ?"autoCheckEnabled": ?true, ?"skippedVersion": ?"", ?"cachedLatestVersion": ?"1\.3\.0", ?"cachedSummary": ?"Faster", ?"cachedDownloadUrl": ?"[^"]+", ?"cachedChangelogUrl": ?"https://example\.test/log"\})");
        EXPECT_TRUE(std::regex_match(cache.toStdString(), order)) << cache;
    }

    // A new checker knows the result without asking.
    UpdateChecker fromCache("http://127.0.0.1:1");
    // No check has run on this checker, and the feed above is gone with its block, so the answer
    // can only come from the file.
    EXPECT_TRUE(fromCache.getUpdateInfo().updateAvailable);
    EXPECT_TRUE(fromCache.updateAvailableFlag.load());
    EXPECT_EQ(fromCache.getUpdateInfo().summary, "Faster");

    // An offline check leaves an empty latest version, which then means no update.
    check(fromCache);
    EXPECT_TRUE(UpdateChecker::getCacheFile().loadFileAsString().contains("\"cachedLatestVersion\": \"\"")
                || UpdateChecker::getCacheFile().loadFileAsString().contains("\"cachedLatestVersion\":\"\""));
    UpdateChecker afterOffline("http://127.0.0.1:1");
    EXPECT_FALSE(afterOffline.getUpdateInfo().updateAvailable);
}

TEST_F(UpdateCheckerTest, RecentCheckAnswersFromTheCacheOnTheMessageThread)
{
    // Offers a version unlike the cached 1.4.0, so that an answer fetched by mistake would show.
    LoopbackFeed feed(200, R"({"latestVersion":"9.9.9"})");
    // Written before the checker is made, which takes up the cache without being told to. Ten
    // seconds ago counts as recent.
    writeCache("{\"lastCheckTimestamp\": " + juce::String(nowSeconds() - 10)
               + ", \"autoCheckEnabled\": true, \"cachedLatestVersion\": \"1.4.0\"}");
    UpdateChecker checker(feed.address());

    std::optional<UpdateInfo> received;
    checker.checkForUpdatesAsync(false, [&](const UpdateInfo& info) { received = info; });
    EXPECT_FALSE(received.has_value()) << "posted, not called at once";
    ASSERT_TRUE(pumpUntil([&] { return received.has_value(); }));
    EXPECT_EQ(received->latestVersion, "1.4.0");
    EXPECT_TRUE(received->updateAvailable);
    EXPECT_EQ(feed.requestCount(), 0u);

    // Automatic checking off: nothing at all, even when the last check is old.
    checker.autoCheckEnabled = false;
    // With so old a stamp, a recent check cannot be what keeps the checker quiet; only the switch
    // can.
    checker.lastCheckTimestamp = 0;
    bool called = false;
    checker.checkForUpdatesAsync(false, [&](const UpdateInfo&) { called = true; });
    // No thread was started that could post later, and what the call posted itself is delivered.
    EXPECT_FALSE(checker.isThreadRunning());
    ASSERT_TRUE(deliverWhatWasPosted());
    EXPECT_FALSE(called);
    EXPECT_EQ(feed.requestCount(), 0u);
}

TEST_F(UpdateCheckerTest, StoppingDuringARequestEndsTheThreadAtOnceAndKeepsNothing)
{
    // A name lookup that never returns until released: nothing but the exit signal can end the
    // thread's wait for this request.
    varn::test::StalledNameLookup lookup("stop.stalled-lookup.test");
    // Declared before the checker, so they outlive it and the callbacks that refer to them.
    bool firstCalled = false, secondCalled = false;
    auto checker = std::make_unique<UpdateChecker>("https://stop.stalled-lookup.test");
    checker->checkForUpdatesAsync(true, [&](const UpdateInfo&) { firstCalled = true; });
    ASSERT_TRUE(lookup.waitUntilReached());

    // A forced request while a check runs is dropped.
    checker->checkForUpdatesAsync(true, [&](const UpdateInfo&) { secondCalled = true; });

    // The destructor's exit signal ends the thread by itself while the request still waits,
    // rather than leave it for the destructor's stop to kill.
    checker->signalThreadShouldExit();
    EXPECT_TRUE(checker->waitForThreadToExit(60000)) << "the check's thread waited for the network";
    // The thread has ended but its request has not: the request's life does not hang on the
    // thread's.
    EXPECT_GT(UpdateChecker::requestsInFlight(), 0);
    // The checker goes before the lookup is released, so the request finishes with no checker left
    // to report to.
    checker.reset();
    lookup.release();
    EXPECT_TRUE(pumpUntil([] { return UpdateChecker::requestsInFlight() == 0; }));
    // The request has ended: whatever it posted is in the queue, and is delivered now.
    ASSERT_TRUE(deliverWhatWasPosted());

    EXPECT_FALSE(firstCalled);
    EXPECT_FALSE(secondCalled);
    // SetUp deleted the file, so it could exist here only if this check had written it.
    EXPECT_FALSE(UpdateChecker::getCacheFile().existsAsFile()) << "nothing saved";
}

TEST_F(UpdateCheckerTest, FeedMustBeHttpsOrThisMachine)
{
    for (const char* address : { "http://example.test", "ftp://127.0.0.1", "http://127.0.0.10:80", "file:///etc" })
    {
        UpdateChecker checker(address);
        const auto info = check(checker);
        EXPECT_TRUE(info.checkFailed) << address;
        EXPECT_EQ(info.errorMessage, "Could not reach update server (Offline or timeout).");
    }
}
