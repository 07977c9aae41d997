// Answers that never end, end too early or go on for megabytes, served by a loopback server that
// trickles, cuts off or floods: the client ends each at its deadline or its size limit and says
// which it was, and what a provider writes into an error or a model list reaches the hub cut.
#include "assistant/NetworkClientTestKit.h"
#include "assistant/ProviderRequests.h"

#include <gtest/gtest.h>

using namespace VarnTest;
using Reply = LoopbackHttpServer::Reply;

namespace
{
constexpr const char* chatPath = "/v1/chat/completions";
constexpr size_t megabyte = 1024 * 1024;

/** An OpenAI-style chat answer whose reply text has the given length. */
juce::String chatAnswerOfBytes(size_t bytes)
{
    return R"({"choices":[{"message":{"role":"assistant","content":")" + juce::String::repeatedString("a", (int) bytes)
           + R"("}}]})";
}

const juce::String brokenText = "The connection broke off before the whole answer arrived.";
const juce::String tooLargeText = "The answer was too large: reading stopped at 2 MiB, and nothing was applied.";
} // namespace

TEST(NetworkClientDeadline, ATricklingAnswerEndsAtTheTimeOutNotWhenItStalls)
{
    // 200 bytes a second keeps curl's stall detection (100 bytes a second) content for ever: the
    // whole answer would take 100 s. A request bounded as a whole ends a second in, one bounded
    // only per stall runs to the end; the bounds below tell the two apart on the busiest machine.
    LoopbackHttpServer server;
    server.script(chatPath, Reply::trickle(200, chatAnswerOfBytes(20000), 200));
    NetworkClient client(endpointsAt(server));
    auto config = configFor(NetworkClient::OpenAI, server);
    config.timeoutMs = 1000;

    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto result = chatAndWait(client, config);
    const auto took = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_EQ(result.text, "The AI request exceeded the limit of 1 seconds. You can increase the timeout "
                           "limit in the AI Configuration menu.");
    EXPECT_FALSE(result.success);
    EXPECT_LT(took, 50000.0) << "the whole request, not each stall, is bounded";

    // The client hung up: the server could not write the rest.
    ASSERT_TRUE(server.waitForDeliveries(1));
    EXPECT_FALSE(server.deliveries().front().complete);
    EXPECT_LT(server.deliveries().front().bodyBytesWritten, 10000u);
}

TEST(NetworkClientDeadline, AnAnswerCutOffIsANetworkErrorForEveryOperation)
{
    const auto body = chatAnswerOfBytes(5000);
    juce::StringArray models;
    for (int i = 0; i < 300; ++i)
        models.add(R"({"id":"gpt-4o-)" + juce::String(i) + R"("})");
    const auto modelList = R"({"data":[)" + models.joinIntoString(",") + "]}";
    for (const size_t sent : { size_t(0), size_t(40), size_t(4000) })
    {
        SCOPED_TRACE(sent);
        LoopbackHttpServer server;
        server.script(chatPath, Reply::cutOff(200, body, sent));
        server.script("/v1/models", Reply::cutOff(200, modelList, sent));
        NetworkClient client(endpointsAt(server));
        const auto config = configFor(NetworkClient::OpenAI, server);

        const auto chat = chatAndWait(client, config);
        EXPECT_EQ(chat.text, brokenText);
        EXPECT_FALSE(chat.success);

        const auto test = testAndWait(client, config);
        EXPECT_EQ(test.text, "Network error. Verify connection / URL / API Key.");

        const auto list = listAndWait(client, config);
        EXPECT_FALSE(list.success);
        EXPECT_TRUE(list.models.isEmpty());
    }
}

TEST(NetworkClientBounds, ReadingStopsAtTheLimitWithItsMessage)
{
    const struct
    {
        size_t replyBytes;
        bool whole;
    } cases[] = {
        { 1 * megabyte, true },
        { 2 * megabyte - 200, true },
        { 10 * megabyte, false },
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.replyBytes);
        LoopbackHttpServer server;
        server.script(chatPath, Reply::json(200, chatAnswerOfBytes(testCase.replyBytes)));
        server.script("/v1/models", Reply::json(500, chatAnswerOfBytes(testCase.replyBytes)));
        NetworkClient client(endpointsAt(server, megabyteAnswerTimeoutMs));
        auto config = configFor(NetworkClient::OpenAI, server);
        config.timeoutMs = megabyteAnswerTimeoutMs;

        const auto chat = chatAndWait(client, config);
        ASSERT_EQ(chat.calls, 1);
        if (testCase.whole)
        {
            EXPECT_TRUE(chat.success);
            EXPECT_EQ((size_t) chat.text.length(), testCase.replyBytes);
            continue;
        }
        EXPECT_EQ(chat.text, tooLargeText);
        EXPECT_FALSE(chat.success);
        // The client hung up after its limit; the server got rid of well under the answer.
        ASSERT_TRUE(server.waitForDeliveries(1));
        EXPECT_FALSE(server.deliveries().front().complete);

        // A connection test asks only whether the service answers; its 200 says so.
        const auto test = testAndWait(client, config);
        EXPECT_TRUE(test.text.startsWith("OK (")) << test.text;
        const auto list = listAndWait(client, config);
        EXPECT_FALSE(list.success);
        EXPECT_EQ(list.problem, "Error: The model list was too large: reading stopped at 2 MiB.");
    }
}

TEST(NetworkClientBounds, ProviderErrorsAndModelListsReachTheScreenCut)
{
    LoopbackHttpServer server;
    const auto longMessage = juce::String::repeatedString("quota ", 20000);
    server.script(chatPath, Reply::json(429, R"({"error":{"message":")" + longMessage + R"("}})"));
    juce::StringArray entries;
    for (int i = 0; i < 2000; ++i)
        entries.add(R"({"id":"gpt-)" + juce::String(i).paddedLeft('0', 4) + R"("})");
    entries.add(R"({"id":"gpt-)" + juce::String::repeatedString("x", 5000) + R"("})");
    server.script("/v1/models", Reply::json(200, R"({"data":[)" + entries.joinIntoString(",") + "]}"));
    NetworkClient client(endpointsAt(server));
    const auto config = configFor(NetworkClient::OpenAI, server);

    const auto chat = chatAndWait(client, config);
    const juce::String detail = longMessage.substring(0, Kordo::AI::ProviderRequests::maxErrorDetailCharacters) + "...";
    EXPECT_EQ(chat.text, "OpenAI answered: " + detail + " (Tip: Check your API rate limit/quota or try again later)");

    const auto test = testAndWait(client, config);
    EXPECT_EQ(test.text, "Error: " + detail);

    const auto list = listAndWait(client, config);
    EXPECT_TRUE(list.success);
    EXPECT_EQ(list.models.size(), Kordo::AI::ProviderRequests::maxListedModels);
    EXPECT_EQ(list.models[0], "gpt-0000");
    for (const auto& model : list.models)
        EXPECT_LE(model.length(), Kordo::AI::ProviderRequests::maxModelIdCharacters);
}
