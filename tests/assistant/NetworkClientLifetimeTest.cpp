// Cancelling and destroying the provider client while its requests are in flight: nothing is
// delivered afterwards, and the client leaves no thread of its own behind.
#include "assistant/NetworkClientTestKit.h"

#include <gtest/gtest.h>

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

TEST(NetworkClientLifetime, DestroyingTheClientMidRequestDeliversNothingAndJoinsItsWorkers)
{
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
        client->fetchAvailableModels(config, [&](const juce::StringArray&, bool) { ++calls; });
        ASSERT_TRUE(server.waitForRequests(4, 10000));

        const auto start = juce::Time::getMillisecondCounterHiRes();
        client.reset();
        EXPECT_LE(juce::Time::getMillisecondCounterHiRes() - start, 2000.0);

        pumpMessagesFor(300);
    }
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(threadCount(), threadsBefore);
}
