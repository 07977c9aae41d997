// Cancelling and destroying the provider client while its requests are in flight: nothing is
// delivered afterwards, and the client leaves no thread of its own behind.
#include "assistant/NetworkClientTestKit.h"
#include "services/KeepCodeLoaded.h"
#include "support/ProcessThreads.h"
#include "support/StalledNameLookup.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace VarnTest;
using Reply = LoopbackHttpServer::Reply;

namespace
{
const juce::String openAiAnswer = R"({"choices":[{"message":{"content":"the reply"}}]})";

/** Waits, without running the message loop, until every worker has ended (a minute at most). */
bool workersEndWithoutTheMessageLoop()
{
    return varn::test::waitWithoutMessagesUntil([] { return NetworkClient::workersInFlight() == 0; });
}
} // namespace

TEST(NetworkClientLifetime, CancelSilencesOnlyTheLatestChatEvenWhenItsAnswerHasArrived)
{
    ASSERT_TRUE(pumpUntil([] { return NetworkClient::workersInFlight() == 0; }));
    LoopbackHttpServer server;
    server.script("/v1/chat/completions", Reply::json(200, openAiAnswer));
    NetworkClient client(endpointsAt(server));
    const auto config = configFor(NetworkClient::OpenAI, server);

    TextResult earlier, latest;
    client.sendChatCommand(config, "system", { { "user", "first" } }, [&](const juce::String& text, bool success) {
        earlier = { text, success, earlier.calls + 1 };
    });
    client.sendChatCommand(config, "system", { { "user", "second" } }, [&](const juce::String& text, bool success) {
        latest = { text, success, latest.calls + 1 };
    });

    // Both answers are read and, without the message loop running, their results wait in the
    // queue by the time the client is cancelled (a worker ends after posting its result).
    ASSERT_TRUE(server.waitForRequests(2));
    ASSERT_TRUE(workersEndWithoutTheMessageLoop());
    client.cancel();

    // Both results were posted before the cancel: once both had their turn, only one was heard.
    ASSERT_TRUE(deliverWhatTheWorkersPosted());
    EXPECT_EQ(earlier.calls, 1);
    EXPECT_EQ(earlier.text, "the reply");
    EXPECT_EQ(latest.calls, 0);

    // A new request after a cancel is answered as usual.
    const auto next = chatAndWait(client, config);
    EXPECT_EQ(next.text, "the reply");
    EXPECT_TRUE(next.success);
}

TEST(NetworkClientLifetime, CancelAbortsAChatTheServerIsHolding)
{
    ASSERT_TRUE(pumpUntil([] { return NetworkClient::workersInFlight() == 0; }));
    LoopbackHttpServer server;
    server.script("/v1/chat/completions", Reply::silence());
    auto client = std::make_unique<NetworkClient>(endpointsAt(server));
    // A time-out far beyond the wait below: only the abort can end the worker within it.
    auto config = configFor(NetworkClient::OpenAI, server);
    config.timeoutMs = 600000;

    int calls = 0;
    client->sendChatCommand(config, "system", { { "user", "hello" } }, [&](const juce::String&, bool) { ++calls; });
    ASSERT_TRUE(server.waitForRequests(1));
    client->cancel();

    // The aborted worker ends on its own; the destructor then has nothing left to wait for.
    EXPECT_TRUE(workersEndWithoutTheMessageLoop()) << "the cancelled request was not aborted";
    client.reset();

    ASSERT_TRUE(deliverWhatTheWorkersPosted());
    EXPECT_EQ(calls, 0);
}

TEST(NetworkClientLifetime, DestroyingTheClientMidRequestDeliversNothingAndItsWorkersEnd)
{
    ASSERT_TRUE(pumpUntil([] { return NetworkClient::workersInFlight() == 0; }));
    // Ids, not a count: a worker of an earlier test can still be listed for a moment after it ended.
    const auto threadsBefore = varn::test::processThreadIds();
    int calls = 0;
    {
        LoopbackHttpServer server;
        server.script("/v1/chat/completions", Reply::silence());
        server.script("/v1/models", Reply::silence());
        auto client = std::make_unique<NetworkClient>(endpointsAt(server));
        auto config = configFor(NetworkClient::OpenAI, server);
        config.timeoutMs = 60000;

        client->sendChatCommand(config, "system", { { "user", "one" } }, [&](const juce::String&, bool) { ++calls; });
        client->sendChatCommand(config, "system", { { "user", "two" } }, [&](const juce::String&, bool) { ++calls; });
        client->testConnection(config, [&](const juce::String&, bool) { ++calls; });
        client->fetchAvailableModels(config, [&](const juce::StringArray&, bool, const juce::String&) { ++calls; });
        ASSERT_TRUE(server.waitForRequests(4));
        client.reset();

        // Each aborted stream lets go well before the minute the requests were given, and
        // whatever the workers posted has had its turn.
        EXPECT_TRUE(deliverWhatTheWorkersPosted());
    }
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(pumpUntil([&] { return varn::test::threadsStartedSince(threadsBefore) == 0; }))
        << varn::test::threadsStartedSince(threadsBefore) << " threads it started are still there";
}

// A host closing the plug-in while the assistant waits on the network: the message thread is
// back at once, whatever holds the request, and what is left behind keeps the code it runs.
TEST(NetworkClientLifetime, DestroyingTheClientNeverWaitsForTheNetwork)
{
    const struct
    {
        const char* name;
        bool stalledLookup; // else a loopback server that accepts and never answers
    } cases[] = { { "server that never answers", false }, { "name lookup that never returns", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(pumpUntil([] { return NetworkClient::workersInFlight() == 0; }));
        LoopbackHttpServer server;
        server.script("/v1/chat/completions", Reply::silence());
        varn::test::StalledNameLookup lookup("chat.stalled-lookup.test");

        auto client = std::make_unique<NetworkClient>(endpointsAt(server));
        auto config = configFor(NetworkClient::Local, server);
        config.timeoutMs = 600000; // the network holds the request far longer than the wait below
        if (c.stalledLookup)
            config.localBaseUrl = "http://chat.stalled-lookup.test:11434";

        int calls = 0;
        client->sendChatCommand(config, "system", { { "user", "hello" } }, [&](const juce::String&, bool) { ++calls; });
        ASSERT_TRUE(c.stalledLookup ? lookup.waitUntilReached() : server.waitForRequests(1));
        juce::Thread::sleep(100); // well inside the exchange

        // Were the destructor to wait for the network, the watchdog would find it waiting and end
        // what holds the request (the lookup; the server's silence ends with the server).
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const bool returned = returnsWithin(30000, [&] { client.reset(); }, [&] {
            lookup.release();
            server.stop();
        });
        const auto waitedMs = juce::Time::getMillisecondCounterHiRes() - start;
        std::printf("[          ] %s: the message thread waited %.2f ms\n", c.name, waitedMs);
        EXPECT_TRUE(returned) << "destroying the client waited for the network";

        // The worker outlives the client only with the code it runs kept loaded.
        if (NetworkClient::workersInFlight() > 0)
        {
            EXPECT_TRUE(VarnAmp::isThisCodeKeptLoaded());
        }

        lookup.release();
        EXPECT_TRUE(deliverWhatTheWorkersPosted()) << "a worker left behind never ended";
        EXPECT_EQ(calls, 0);
    }
}
