// How the provider client reads answers, errors and failed connections, each served by a
// loopback server with the status codes and error bodies the providers send.
#include "assistant/NetworkClientTestKit.h"

#include <gtest/gtest.h>

using namespace VarnTest;
using Reply = LoopbackHttpServer::Reply;

namespace
{
// Gives the path at which a test has to script its chat reply, because the loopback server answers
// by path. OpenAI and Local share the default branch, so both are served at /v1/chat/completions.
// Only chat requests can rely on it for Gemini: connection tests and model listings use
// /v1beta/models there.
juce::String chatPathOf(int provider)
{
    switch (provider)
    {
        case NetworkClient::Gemini: return "/v1beta/models/test-model:generateContent";
        case NetworkClient::Anthropic: return "/v1/messages";
        default: return "/v1/chat/completions";
    }
}
} // namespace

// Each row scripts one canned reply, sends one chat through a real client and compares the text
// handed to the callback. The rows move between three stages of reading: the HTTP status, the
// provider's error body, and the shape of a 200 answer, where a missing part and an empty text get
// different messages.
TEST(NetworkClientAnswers, ChatAnswersBecomeRepliesOrProviderErrors)
{
    const struct
    {
        int provider;
        int status;
        juce::String body;
        // The exact wording, built from what the body offers. A 401 with {"error":{"message":"bad
        // key"}} gives the provider's name, "bad key" and a tip; a 403 with {} has no message, so
        // the status number stands in and the tip stays. An error given as a bare string, as in
        // the 404 row, is read as well. The 200, 302 and 502 rows expect no tip.
        juce::String text;
        // False in every row, including those with status 200: an answer without usable text
        // counts as a failure.
        bool success;
    } cases[] = {
        { NetworkClient::OpenAI, 200, R"({"choices":[]})", "AI response invalid.", false },
        { NetworkClient::OpenAI, 200, R"({"choices":[{"message":{"content":""}}]})", "AI returned empty text.", false },
        { NetworkClient::OpenAI, 200, R"({"error":{"message":"quota used up"}})", "OpenAI answered: quota used up", false },
        { NetworkClient::Local, 200, "not json at all", "AI response invalid.", false },
        { NetworkClient::OpenAI, 401, R"({"error":{"message":"bad key"}})",
          "OpenAI answered: bad key (Tip: Verify your API Key in the Configuration menu)", false },
        { NetworkClient::Local, 502, "<html><body>Bad Gateway</body></html>", "Local LLM answered with HTTP status 502", false },
        { NetworkClient::Gemini, 429, R"({"error":{"code":429,"message":"Resource exhausted","status":"RESOURCE_EXHAUSTED"}})",
          "Gemini answered: Resource exhausted (Tip: Try switching to a preview model like gemini-3.1-flash-lite-preview in the "
          "Configuration menu if using a free-tier API key)",
          false },
        { NetworkClient::Anthropic, 503, R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})",
          "Claude answered: Overloaded (Tip: Check your API rate limit/quota or try again later)", false },
        { NetworkClient::Gemini, 404, R"({"error":"model gone"})",
          "Gemini answered: model gone (Tip: Verify the configured model name or try a default fallback model in the Configuration menu)",
          false },
        { NetworkClient::Anthropic, 403, "{}", "Claude answered with HTTP status 403 (Tip: Verify your API Key in the Configuration menu)", false },
        { NetworkClient::Anthropic, 200, R"({"content":[]})", "Claude response invalid.", false },
        { NetworkClient::Anthropic, 200, R"({"content":[{"type":"text","text":""}]})", "Claude returned empty text.", false },
        { NetworkClient::Gemini, 200, R"({"candidates":[{"content":{"parts":[]}}]})", "Gemini response missing parts.", false },
        { NetworkClient::Gemini, 200, R"({"candidates":[{"content":{"parts":[{"text":""}]}}]})", "Gemini returned empty text.", false },
        { NetworkClient::Gemini, 200, R"({"error":{"message":"blocked"}})", "Gemini answered: blocked", false },
        { NetworkClient::Gemini, 200, R"({"candidates":[]})", "Gemini response invalid.", false },
        // A redirect is reported, not followed: following it would carry the key elsewhere.
        { NetworkClient::OpenAI, 302, "", "OpenAI answered with HTTP status 302", false },
    };

    // Server and client are built anew for each row, so the request count checked at the end
    // starts from zero and no script carries over.
    for (const auto& testCase : cases)
    {
        // The rows have no name of their own, so the expected text identifies the failing one.
        SCOPED_TRACE(testCase.text.toStdString());
        LoopbackHttpServer server;
        auto reply = Reply::json(testCase.status, testCase.body);
        // Added to every reply, though only the 302 row gives it a meaning. It points back at the
        // same server, so a client that followed it would be seen here.
        reply.extraHeaders.add("Location: " + server.root() + "/elsewhere");
        server.script(chatPathOf(testCase.provider), reply);
        // A valid chat answer waits at the redirect's target. If the client followed the 302, the
        // result would be a success reading "followed" and the server would count two requests, so
        // several checks below would fail.
        server.script("/elsewhere", Reply::json(200, R"({"choices":[{"message":{"content":"followed"}}]})"));
        NetworkClient client(endpointsAt(server));

        const auto result = chatAndWait(client, configFor(testCase.provider, server));
        EXPECT_EQ(result.text, testCase.text);
        EXPECT_EQ(result.success, testCase.success);
        // The callback has to run once per chat, not once for the error and again for the end of
        // the request.
        EXPECT_EQ(result.calls, 1);
        // One request also means no silent retry, which matters for the 429 and 503 rows.
        EXPECT_EQ(server.requests().size(), 1u);
    }
}

// Separates the two ways of getting no answer: a connection that is refused or closed yields the
// general network message, while a server that stays silent yields the time-out message with the
// limit in it.
TEST(NetworkClientAnswers, FailedConnectionsTellTimeOutFromNetworkError)
{
    const auto networkError = juce::String("No connection to the AI service. Check your connection or API key.");
    const struct
    {
        const char* name;
        Reply reply;
        // When set, the base URL is pointed at a refusing port and the row's empty reply is never
        // asked for.
        bool refused;
        // Only the silent row is meant to reach its limit: 2000 ms must come back as "2 seconds"
        // in the text. The other rows get far longer limits, so a failure there comes from the
        // connection and not from the clock.
        int timeoutMs;
        juce::String text;
    } cases[] = {
        { "refused", {}, true, 180000, networkError },
        { "closedUnanswered", Reply::closeUnanswered(), false, 10000, networkError },
        { "silent", Reply::silence(), false, 2000,
          "The AI request exceeded the limit of 2 seconds. You can increase the timeout limit in the AI "
          "Configuration menu." },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        LoopbackHttpServer server;
        server.script("/v1/chat/completions", testCase.reply);
        NetworkClient client(endpointsAt(server));

        auto config = configFor(NetworkClient::OpenAI, server);
        // Set after configFor, which supplies the rest of the configuration, so that the row's
        // limit is the one in force.
        config.timeoutMs = testCase.timeoutMs;
        if (testCase.refused)
            config.openaiBaseUrl = "http://127.0.0.1:" + juce::String(LoopbackHttpServer::refusedPort());

        const auto result = chatAndWait(client, config);
        EXPECT_EQ(result.text, testCase.text);
        EXPECT_FALSE(result.success);
    }
}

// One server and one client serve all the steps, so the order counts: the OpenAI step and the
// later Local step script the same chat path, and the Local step expects the newer reply.
TEST(NetworkClientAnswers, ConnectionTestReportsLatencyOrTheProvidersError)
{
    LoopbackHttpServer server;
    NetworkClient client(endpointsAt(server));

    // Any 200 counts as reachable, even one whose body complains.
    server.script("/v1/chat/completions", Reply::json(200, R"({"error":{"message":"max_tokens too small"}})"));
    const auto reachable = testAndWait(client, configFor(NetworkClient::OpenAI, server));
    EXPECT_TRUE(reachable.success);
    EXPECT_TRUE(reachable.text.matchesWildcard("OK (* ms)", false)) << reachable.text;
    // The wildcard above would accept any text in the brackets, so this cuts out the part between
    // "(" and the next space, for example "12" from "OK (12 ms)", and allows only digits in it.
    EXPECT_TRUE(reachable.text.fromFirstOccurrenceOf("(", false, false).upToFirstOccurrenceOf(" ", false, false).containsOnly("0123456789"));

    // The three bodies cover the forms an error takes: a bare string, an object with a message,
    // and a page that is not JSON, for which the status number is reported instead. Unlike chat
    // errors, these carry neither provider name nor tip.
    const struct
    {
        int provider;
        Reply reply;
        juce::String text;
    } failures[] = {
        { NetworkClient::Anthropic, Reply::json(404, R"({"error":"not found"})"), "Error: not found" },
        { NetworkClient::Gemini, Reply::json(401, R"({"error":{"code":401,"message":"API key not valid"}})"), "Error: API key not valid" },
        { NetworkClient::Local, Reply::json(500, "<html>oops</html>"), "Error: HTTP Error 500" },
    };
    for (const auto& failure : failures)
    {
        SCOPED_TRACE(failure.text.toStdString());
        // Gemini is tested through its model listing, the others through their chat path; a reply
        // scripted at the wrong path would never be served.
        server.script(failure.provider == NetworkClient::Gemini ? "/v1beta/models" : chatPathOf(failure.provider), failure.reply);
        const auto result = testAndWait(client, configFor(failure.provider, server));
        EXPECT_EQ(result.text, failure.text);
        EXPECT_FALSE(result.success);
    }

    // A refused connection is worded differently here than in a chat, so the two texts can't be
    // shared between the tests.
    auto refused = configFor(NetworkClient::Local, server);
    refused.localBaseUrl = "http://127.0.0.1:" + juce::String(LoopbackHttpServer::refusedPort());
    const auto result = testAndWait(client, refused);
    EXPECT_EQ(result.text, "Network error. Verify connection / URL / API Key.");
    EXPECT_FALSE(result.success);
}

// Covers filtering, ordering and the reason given when no list results. The reason depends on the
// body first: an error message in it wins, as in the 401 row, and the status number is used when
// the body is plain text.
TEST(NetworkClientAnswers, ModelListingsKeepOnlyUsableModels)
{
    const struct
    {
        const char* name;
        int provider;
        juce::String path;
        int status;
        juce::String body;
        // Compared in order. GeminiFiltered turns seven entries into two: entries without
        // generateContent, speech and embedding models, other families and tuned models drop out,
        // the "models/" prefix goes, and the rest is sorted. For OpenAI, o1-mini precedes
        // o1-Preview only because case is ignored. Local keeps the server's order and loses just
        // the empty name.
        juce::StringArray models;
        bool success;
        juce::String problem = {}; // why the list failed, worded as a connection test words it
    } cases[] = {
        { "GeminiFiltered", NetworkClient::Gemini, "/v1beta/models", 200,
          R"({"models":[
              {"name":"models/gemini-2.0-flash","supportedGenerationMethods":["countTokens","generateContent"]},
              {"name":"models/gemini-2.5-flash-preview-tts","supportedGenerationMethods":["generateContent"]},
              {"name":"models/gemini-embedding-001","supportedGenerationMethods":["generateContent","embedContent"]},
              {"name":"models/gemini-1.5-pro","supportedGenerationMethods":["embedContent"]},
              {"name":"models/gemma-3-27b-it","supportedGenerationMethods":["generateContent"]},
              {"name":"tunedModels/gemini-mine","supportedGenerationMethods":["generateContent"]},
              {"name":"models/gemini-1.5-flash","supportedGenerationMethods":["generateContent","generateContent"]}]})",
          { "gemini-1.5-flash", "gemini-2.0-flash" }, true },
        { "GeminiNothingAccepted", NetworkClient::Gemini, "/v1beta/models", 200,
          R"({"models":[{"name":"models/gemini-embedding-001","supportedGenerationMethods":["generateContent"]}]})", {}, false,
          "Error: no chat model in the list (1 listed)" },
        { "OpenAiSortedIgnoringCase", NetworkClient::OpenAI, "/v1/models", 200,
          R"({"object":"list","data":[{"id":"whisper-1"},{"id":"o1-mini"},{"id":"gpt-4o"},{"id":"o1-Preview"},
              {"id":"chatgpt-4o-latest"},{"id":"dall-e-3"}]})",
          { "chatgpt-4o-latest", "gpt-4o", "o1-mini", "o1-Preview" }, true },
        { "LocalInAnswerOrder", NetworkClient::Local, "/api/tags", 200,
          R"({"models":[{"name":"zephyr:7b"},{"name":""},{"name":"llama3.1:8b"}]})", { "zephyr:7b", "llama3.1:8b" }, true },
        { "LocalWithoutArray", NetworkClient::Local, "/api/tags", 401, R"({"error":"unauthorized"})", {}, false,
          "Error: unauthorized" },
        { "LocalServerFailing", NetworkClient::Local, "/api/tags", 500, "Internal Server Error", {}, false,
          "Error: HTTP Error 500" },
        { "OpenAiEmptyList", NetworkClient::OpenAI, "/v1/models", 200, R"({"object":"list","data":[]})", {}, false,
          "Error: no models listed" },
        { "LocalWebPage", NetworkClient::Local, "/api/tags", 200, "\n  <!DOCTYPE html><html><body>Sign in</body></html>", {},
          false, "Error: web page instead of a model list" },
        { "GeminiOtherJson", NetworkClient::Gemini, "/v1beta/models", 200, R"({"status":"ok"})", {}, false,
          "Error: no model list in the answer" },
        // The status is not looked at: a list in the answer is a list.
        { "OpenAiListDespiteStatus", NetworkClient::OpenAI, "/v1/models", 500, R"({"data":[{"id":"gpt-4o-mini"}]})",
          { "gpt-4o-mini" }, true },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        LoopbackHttpServer server;
        server.script(testCase.path, Reply::json(testCase.status, testCase.body));
        NetworkClient client(endpointsAt(server));

        const auto result = listAndWait(client, configFor(testCase.provider, server));
        EXPECT_EQ(result.models, testCase.models);
        EXPECT_EQ(result.success, testCase.success);
        EXPECT_EQ(result.problem, testCase.problem);
    }

    // Built from a default configuration and a default client, with no loopback server involved: a
    // listing that can't connect must still call back once, with an empty list and a reason.
    auto unreachable = NetworkClient::Config();
    unreachable.provider = NetworkClient::Local;
    unreachable.localBaseUrl = "http://127.0.0.1:" + juce::String(LoopbackHttpServer::refusedPort());
    NetworkClient client;
    const auto result = listAndWait(client, unreachable);
    EXPECT_TRUE(result.models.isEmpty());
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.problem, "Network error. Verify connection / URL / API Key.");
    EXPECT_EQ(result.calls, 1);
}

// Anthropic's list comes from the client itself, yet it is delivered like a fetched one, after the
// call has returned, so callers can treat all providers alike.
TEST(NetworkClientAnswers, AnthropicListingIsFixedAndArrivesLaterWithoutARequest)
{
    LoopbackHttpServer server;
    NetworkClient client(endpointsAt(server));

    ListResult result;
    client.fetchAvailableModels(configFor(NetworkClient::Anthropic, server), [&](const juce::StringArray& models, bool success, const juce::String& problem) {
        // The new value is built before it is assigned, so result.calls + 1 still reads the old
        // count and repeated callbacks would add up.
        result = { models, success, problem, result.calls + 1 };
    });
    // Has to come before any pumping of messages; afterwards the count could no longer show
    // whether the callback ran inside the call.
    EXPECT_EQ(result.calls, 0) << "the callback ran inside the call";

    // An assertion that ends the test, since the checks below mean nothing until the callback has
    // filled the result.
    ASSERT_TRUE(pumpUntil([&] { return result.calls > 0; }));
    EXPECT_EQ(result.models, juce::StringArray({ "claude-3-5-sonnet-latest", "claude-3-5-haiku-latest", "claude-3-opus-latest" }));
    EXPECT_TRUE(result.success);
    // The configuration does point at this server, so an empty request log shows that the list was
    // produced without asking it.
    EXPECT_TRUE(server.requests().empty());
}
