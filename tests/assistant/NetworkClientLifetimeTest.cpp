// Cancelling and destroying the provider client while its requests are in flight: nothing is
// delivered afterwards, and the client leaves no thread of its own behind.
#include "assistant/NetworkClientTestKit.h"
#include "services/KeepCodeLoaded.h"
#include "support/StalledNameLookup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

using namespace VarnTest;
using Reply = LoopbackHttpServer::Reply;

namespace
{
const juce::String openAiAnswer = R"({"choices":[{"message":{"content":"the reply"}}]})";

size_t threadCount()
{
    const std::filesystem::path tasks("/proc/self/task");
    return (size_t) std::distance(std::filesystem::directory_iterator(tasks), std::filesystem::directory_iterator());
}
} // namespace

TEST(NetworkClientLifetime, CancelSilencesOnlyTheLatestChatEvenWhenItsAnswerHasArrived)
{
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

    // Both answers are sent and, without the message loop running, their results wait in the
    // queue by the time the client is cancelled.
    ASSERT_TRUE(server.waitForRequests(2, 10000));
    juce::Thread::sleep(300);
    client.cancel();

    pumpMessagesFor(500);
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
    LoopbackHttpServer server;
    server.script("/v1/chat/completions", Reply::silence());
    auto client = std::make_unique<NetworkClient>(endpointsAt(server));

    int calls = 0;
    client->sendChatCommand(configFor(NetworkClient::OpenAI, server), "system", { { "user", "hello" } },
                            [&](const juce::String&, bool) { ++calls; });
    ASSERT_TRUE(server.waitForRequests(1, 10000));
    client->cancel();

    // The aborted worker ends on its own long before the 10 s time-out; the destructor then has
    // nothing left to wait for.
    juce::Thread::sleep(1500);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    client.reset();
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - start, 500.0);

    pumpMessagesFor(300);
    EXPECT_EQ(calls, 0);
}

TEST(NetworkClientLifetime, DestroyingTheClientMidRequestDeliversNothingAndItsWorkersEnd)
{
    ASSERT_TRUE(pumpMessagesUntil([] { return NetworkClient::workersInFlight() == 0; }, 30000));
    const auto threadsBefore = threadCount();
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
        ASSERT_TRUE(server.waitForRequests(4, 10000));
        client.reset();

        // Each aborted stream lets go well before the minute the requests were given.
        EXPECT_TRUE(pumpMessagesUntil([] { return NetworkClient::workersInFlight() == 0; }, 10000));
        pumpMessagesFor(300);
    }
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(pumpMessagesUntil([&] { return threadCount() == threadsBefore; }, 5000))
        << threadCount() << " threads, " << threadsBefore << " before";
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
        ASSERT_TRUE(pumpMessagesUntil([] { return NetworkClient::workersInFlight() == 0; }, 30000));
        LoopbackHttpServer server;
        server.script("/v1/chat/completions", Reply::silence());
        varn::test::StalledNameLookup lookup("chat.stalled-lookup.test");

        auto client = std::make_unique<NetworkClient>(endpointsAt(server));
        auto config = configFor(NetworkClient::Local, server);
        config.timeoutMs = 60000;
        if (c.stalledLookup)
            config.localBaseUrl = "http://chat.stalled-lookup.test:11434";

        int calls = 0;
        client->sendChatCommand(config, "system", { { "user", "hello" } }, [&](const juce::String&, bool) { ++calls; });
        ASSERT_TRUE(c.stalledLookup ? lookup.waitUntilReached(10000) : server.waitForRequests(1, 10000));
        juce::Thread::sleep(100); // well inside the exchange

        const auto start = juce::Time::getMillisecondCounterHiRes();
        client.reset();
        const auto waitedMs = juce::Time::getMillisecondCounterHiRes() - start;
        std::printf("[          ] %s: the message thread waited %.2f ms\n", c.name, waitedMs);
        EXPECT_LT(waitedMs, 50.0);

        // The worker outlives the client only with the code it runs kept loaded.
        if (NetworkClient::workersInFlight() > 0)
        {
            EXPECT_TRUE(VarnAmp::isThisCodeKeptLoaded());
        }

        pumpMessagesFor(300);
        lookup.release();
        EXPECT_TRUE(pumpMessagesUntil([] { return NetworkClient::workersInFlight() == 0; }, 15000))
            << "a worker left behind never ended";
        pumpMessagesFor(100);
        EXPECT_EQ(calls, 0);
    }
}
