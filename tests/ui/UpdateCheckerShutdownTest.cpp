// A host removing the plug-in while its update check waits on the network: the processor and
// its editor go at once, whatever the network does, and the request left behind ends by itself
// without reaching anything that was freed. The stalls are real: a server on 127.0.0.1 that
// accepts and never answers, and a name lookup that never returns, held inside the C library's
// getaddrinfo that curl's resolver thread calls, where no cancel can end it.
#include "support/LoopbackHttpServer.h"
#include "support/MessageLoop.h"
#include "support/ProcessorTestSupport.h"
#include "support/StalledNameLookup.h"
#include "services/UpdateChecker.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

using VarnAmp::UpdateChecker;
using varn::test::pumpUntil;

namespace
{
using Clock = std::chrono::steady_clock;

/** Runs `action` on this (the message) thread; should it not return within the limit, the whole
    test program stops with a message rather than leave the run hanging. Returns how long it took. */
Clock::duration timeUnderWatchdog(const char* what, const std::function<void()>& action, int limitSeconds = 60)
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (! done.wait_for(lock, std::chrono::seconds(limitSeconds), [&] { return finished; }))
        {
            std::fprintf(stderr, "FAILED: %s did not return within %d s\n", what, limitSeconds);
            std::fflush(stderr);
            std::_Exit(EXIT_FAILURE);
        }
    });

    const auto start = Clock::now();
    action();
    const auto took = Clock::now() - start;
    {
        const std::lock_guard lock(mutex);
        finished = true;
    }
    done.notify_all();
    watchdog.join();
    return took;
}

class UpdateCheckerShutdown : public ::testing::Test
{
protected:
    void SetUp() override { savedCache = UpdateChecker::getCacheFile().loadFileAsString(); }

    void TearDown() override
    {
        // What a stopped check leaves behind must end by itself, and meet nothing freed on its way.
        EXPECT_TRUE(pumpUntil([] { return UpdateChecker::requestsInFlight() == 0; }))
            << UpdateChecker::requestsInFlight() << " requests still running";
        UpdateChecker::getCacheFile().replaceWithText(savedCache);
    }

    /** A processor with its editor open and a forced check under way against `feed`; returns
        once the request has reached the point where `requestWaits` says it waits. */
    void startCheck(const juce::String& feed, const std::function<bool()>& requestWaits)
    {
        // Requests an earlier test left behind end on their own first.
        ASSERT_TRUE(pumpUntil([] { return UpdateChecker::requestsInFlight() == 0; }));
        processor = varn::test::makeProcessor();
        editor.reset(processor->createEditor());
        processor->updateChecker.setFeedAddress(feed);
        processor->updateChecker.checkForUpdatesAsync(true, [this](const VarnAmp::UpdateInfo&) { answered = true; });
        ASSERT_TRUE(requestWaits()) << "the request never reached the stalled step";
    }

    /** Closes the editor and destroys the processor as a host removing the plug-in does. */
    void removePlugin()
    {
        const auto took = timeUnderWatchdog("destroying the editor and the processor", [this] {
            editor.reset();
            processor.reset();
        });
        const auto ms = std::chrono::duration<double, std::milli>(took).count();
        RecordProperty("destruction_ms", std::to_string(ms));
        std::printf("[          ] editor and processor destroyed in %.1f ms\n", ms);

        // Returned without waiting for the network: the request is still on its way.
        EXPECT_GT(UpdateChecker::requestsInFlight(), 0);
        pumpUntil([] { return false; }, 200);
        EXPECT_FALSE(answered) << "a result reached the destroyed editor's callback";
    }

    std::unique_ptr<KordoAudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool answered = false;
    juce::String savedCache;
};
} // namespace

TEST_F(UpdateCheckerShutdown, ServerThatNeverAnswersDoesNotHoldUpTheHost)
{
    VarnTest::LoopbackHttpServer server;
    server.script("/version.json", VarnTest::LoopbackHttpServer::Reply::silence());

    startCheck(server.root(), [&server] { return server.waitForRequests(1); });
    removePlugin();
}

TEST_F(UpdateCheckerShutdown, NameLookupThatNeverReturnsDoesNotHoldUpTheHost)
{
    varn::test::StalledNameLookup lookup("updates.stalled-lookup.test");

    startCheck("https://updates.stalled-lookup.test", [&lookup] { return lookup.waitUntilReached(); });
    removePlugin();

    // A lookup that finally gives up lets the request end; it touches only its own copies.
    lookup.release();
}

TEST_F(UpdateCheckerShutdown, AStoppedCheckerStoresAndPostsNothingWhenTheLookupReturns)
{
    varn::test::StalledNameLookup lookup("late.stalled-lookup.test");
    bool called = false;
    auto checker = std::make_unique<UpdateChecker>("https://late.stalled-lookup.test");
    checker->checkForUpdatesAsync(true, [&called](const VarnAmp::UpdateInfo&) { called = true; });
    ASSERT_TRUE(lookup.waitUntilReached());
    UpdateChecker::getCacheFile().deleteFile();

    timeUnderWatchdog("destroying the checker", [&checker] { checker.reset(); });
    lookup.release();
    EXPECT_TRUE(pumpUntil([] { return UpdateChecker::requestsInFlight() == 0; }));
    pumpUntil([] { return false; }, 200);

    EXPECT_FALSE(called);
    EXPECT_FALSE(UpdateChecker::getCacheFile().existsAsFile()) << "nothing saved";
}
