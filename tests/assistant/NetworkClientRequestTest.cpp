// What the provider client puts on the wire, checked at a loopback server that records every
// request: method, path, query, header lines in order and the body's members in order.
#include "assistant/NetworkClientTestKit.h"

#include <gtest/gtest.h>

using namespace VarnTest;

namespace
{
// The third turn has the role system in mid-conversation, which is where the providers differ.
// Gemini sends it as a user turn, so its roles read user, model, user, user. For Anthropic and the
// OpenAI-style bodies it gets no message of its own, which leaves user, assistant, user.
const std::vector<NetworkClient::ChatMessage> conversation {
    { "user", "Give me crunch" },
    { "assistant", "{\"explanation\":\"More gain\"}" },
    { "system", "Rig was reset" },
    { "user", "Brighter please" },
};

/** True when the expected lines occur among the recorded ones in the given order. */
bool containsInOrder(const juce::StringArray& recorded, const juce::StringArray& expected)
{
    // Index of the first expected line not matched yet. Lines between matches are skipped, so
    // additional headers do no harm. With A, B expected and B, A recorded, only A is matched, next
    // stops at 1 and the result is false. An empty expectation is always met.
    int next = 0;
    for (const auto& line : recorded)
        if (next < expected.size() && line == expected[next])
            ++next;
    return next == expected.size();
}

// A member that is missing or is no array gives an empty list, so the caller's comparison fails
// with a readable difference.
juce::StringArray rolesOf(const juce::var& messages)
{
    juce::StringArray roles;
    if (const auto* array = messages.getArray())
        for (const auto& message : *array)
            roles.add(message["role"].toString());
    return roles;
}

/** Method, address and headers of a recorded request; keys never travel in the address. */
void expectRequest(const LoopbackHttpServer::Request& request, const juce::String& method, const juce::String& path,
                   const juce::String& query, const juce::StringArray& headersInOrder, const juce::StringArray& absentHeaders)
{
    // These are EXPECTs, not ASSERTs, so one run reports every mismatch of the request. Path and
    // query must match exactly, while the headers only have to contain the expected lines in
    // order.
    EXPECT_EQ(request.method, method);
    EXPECT_EQ(request.path, path);
    EXPECT_EQ(request.query, query);
    // The key from configFor is "secret-api-key", so a search for "secret" finds it wherever it
    // lands in the address.
    EXPECT_FALSE(request.path.contains("secret")) << request.path;
    EXPECT_FALSE(request.query.contains("secret") || request.query.contains("key=")) << request.query;
    EXPECT_TRUE(containsInOrder(request.headerLines(), headersInOrder)) << request.headerLines().joinIntoString(" | ");
    // The ordered check above lets unexpected headers pass, so a header that must not be sent has
    // to be named here.
    for (const auto& name : absentHeaders)
        EXPECT_FALSE(request.hasHeader(name)) << name.toStdString();
}

// One row of the chat table: what goes into the configuration, what must reach the server, and the
// answer with the text to be read from it.
struct ChatCase
{
    const char* name;
    int provider;
    // Goes into config.localApiKey; empty stands for a local server without a token.
    juce::String localToken;
    juce::String path;
    juce::StringArray headers;       // in this order
    juce::StringArray absentHeaders; // header names that must not be sent
    // Compared as a whole list, unlike the headers: an added, missing or moved member fails the
    // row.
    juce::StringArray members;       // top-level body members in this order
    juce::String conversationMember;
    juce::StringArray roles;
    // Empty when the body has no top-level limit, which skips the check. Gemini nests its limit in
    // generationConfig, where the next test reads it.
    juce::String tokenLimitMember;
    int tokenLimit;
    juce::String answer;
    juce::String reply;
};

// Shared by the OpenAI row and both Local rows, whose replies are read from the same JSON shape.
const juce::String openAiAnswer = R"({"choices":[{"message":{"role":"assistant","content":"openai says"}}]})";

// configFor sets apiKey for every row, so LocalWithoutToken also proves that the cloud key is not
// sent to a local server under any of the three key headers. The Local rows expect the members of
// the OpenAI row except response_format.
const ChatCase chatCases[] = {
    { "Gemini", NetworkClient::Gemini, {}, "/v1beta/models/test-model:generateContent",
      { "Content-Type: application/json", "x-goog-api-key: secret-api-key" }, { "Authorization" },
      { "system_instruction", "contents", "generationConfig" }, "contents", { "user", "model", "user", "user" }, {}, 0,
      R"({"candidates":[{"content":{"parts":[{"text":"gemini says"}]}}]})", "gemini says" },
    { "Anthropic", NetworkClient::Anthropic, {}, "/v1/messages",
      { "x-api-key: secret-api-key", "anthropic-version: 2023-06-01", "Content-Type: application/json" }, { "Authorization" },
      { "model", "system", "max_tokens", "temperature", "messages" }, "messages", { "user", "assistant", "user" }, "max_tokens", 16384,
      R"({"content":[{"type":"text","text":"claude says"}]})", "claude says" },
    { "OpenAI", NetworkClient::OpenAI, {}, "/v1/chat/completions",
      { "Authorization: Bearer secret-api-key", "Content-Type: application/json" }, {},
      { "model", "temperature", "max_tokens", "response_format", "messages" }, "messages", { "system", "user", "assistant", "user" },
      "max_tokens", 8192, openAiAnswer, "openai says" },
    { "LocalWithoutToken", NetworkClient::Local, {}, "/v1/chat/completions", { "Content-Type: application/json" },
      { "Authorization", "x-api-key", "x-goog-api-key" }, { "model", "temperature", "max_tokens", "messages" }, "messages",
      { "system", "user", "assistant", "user" }, "max_tokens", 8192, openAiAnswer, "openai says" },
    { "LocalWithToken", NetworkClient::Local, "local-token", "/v1/chat/completions",
      { "Content-Type: application/json", "Authorization: Bearer local-token" }, {},
      { "model", "temperature", "max_tokens", "messages" }, "messages", { "system", "user", "assistant", "user" }, "max_tokens", 8192,
      openAiAnswer, "openai says" },
};
} // namespace

// Each row gets its own server and client, so the recorded list holds that row's request alone.
TEST(NetworkClientRequests, ChatRequestPerProviderIsExactAndItsReplyIsRead)
{
    for (const auto& testCase : chatCases)
    {
        SCOPED_TRACE(testCase.name);
        LoopbackHttpServer server;
        // Scripted before the chat starts, and only for the expected path, so the reply text also
        // depends on the request having gone to the right place.
        server.script(testCase.path, LoopbackHttpServer::Reply::json(200, testCase.answer));
        NetworkClient client(endpointsAt(server));

        auto config = configFor(testCase.provider, server);
        config.localApiKey = testCase.localToken;
        const auto result = chatAndWait(client, config, conversation);
        EXPECT_EQ(result.text, testCase.reply);
        EXPECT_TRUE(result.success);

        const auto requests = server.requests();
        // Must be an ASSERT, because front() needs an element. It ends the whole test, so later
        // rows do not run after a failure here.
        ASSERT_EQ(requests.size(), 1u);
        const auto& request = requests.front();
        expectRequest(request, "POST", testCase.path, "", testCase.headers, testCase.absentHeaders);

        const auto body = juce::JSON::parse(request.body);
        // memberNames keeps the order of the text, which makes this a check of the order on the
        // wire as well.
        EXPECT_EQ(memberNames(body), testCase.members);
        EXPECT_EQ(rolesOf(body[juce::Identifier(testCase.conversationMember)]), testCase.roles);
        if (testCase.tokenLimitMember.isNotEmpty())
        {
            EXPECT_EQ((int) body[juce::Identifier(testCase.tokenLimitMember)], testCase.tokenLimit);
        }
    }
}

// One configuration goes to three providers in turn with only the provider changed. The replies
// are ignored; the recorded bodies are what counts.
TEST(NetworkClientRequests, BodiesCarryTheSystemTextAndSettingsWhereEachProviderWantsThem)
{
    LoopbackHttpServer server;
    NetworkClient client(endpointsAt(server));

    auto config = configFor(NetworkClient::Gemini, server);
    // The space, slash and question mark would break a URL if sent raw: the slash would start a
    // new path segment and the question mark a query. Gemini carries the model in the path and
    // needs them escaped, while Anthropic's body must hold the name unchanged.
    config.model = "odd model/name?";
    // 0.25 and 0.5 are exact in binary, so they survive the step from float to double and can be
    // compared exactly below. A value such as 0.1f would not.
    config.temperature = 0.25f;
    config.topP = 0.5f;
    chatAndWait(client, config, conversation);

    config.provider = NetworkClient::Anthropic;
    chatAndWait(client, config, conversation);
    config.provider = NetworkClient::OpenAI;
    chatAndWait(client, config, conversation);

    // Each chatAndWait waits for its callback before the next chat starts, so the index follows
    // the call order: 0 Gemini, 1 Anthropic, 2 OpenAI.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);

    // The model ID is one path segment, whatever it holds.
    EXPECT_EQ(requests[0].path, "/v1beta/models/odd%20model%2Fname%3F:generateContent");
    const auto gemini = juce::JSON::parse(requests[0].body);
    EXPECT_EQ(gemini["system_instruction"]["parts"][0]["text"].toString(), "You are a tone assistant.");
    // Index 2 is the system turn of the conversation: Gemini changes its role but keeps its text
    // and place.
    EXPECT_EQ(gemini["contents"][2]["parts"][0]["text"].toString(), "Rig was reset");
    const auto generation = gemini["generationConfig"];
    EXPECT_EQ(memberNames(generation), juce::StringArray({ "temperature", "topP", "maxOutputTokens", "response_mime_type" }));
    EXPECT_DOUBLE_EQ((double) generation["temperature"], 0.25);
    EXPECT_DOUBLE_EQ((double) generation["topP"], 0.5);
    EXPECT_EQ((int) generation["maxOutputTokens"], 8192);
    EXPECT_EQ(generation["response_mime_type"].toString(), "application/json");

    const auto anthropic = juce::JSON::parse(requests[1].body);
    EXPECT_EQ(anthropic["system"].toString(), "You are a tone assistant.");
    EXPECT_EQ(anthropic["model"].toString(), "odd model/name?");
    EXPECT_DOUBLE_EQ((double) anthropic["temperature"], 0.25);

    const auto openAi = juce::JSON::parse(requests[2].body);
    EXPECT_EQ(openAi["messages"][0]["content"].toString(), "You are a tone assistant.");
    // The system text takes index 0 and the mid-conversation system turn takes none, so the last
    // of the four turns lands at 3, not 4.
    EXPECT_EQ(openAi["messages"][3]["content"].toString(), "Brighter please");
    EXPECT_EQ(openAi["response_format"]["type"].toString(), "json_object");
}

TEST(NetworkClientRequests, OpenAiBaseGetsVersionedChatAndModelPaths)
{
    LoopbackHttpServer server;
    NetworkClient client(endpointsAt(server));
    const auto root = server.root();

    // An empty base falls back to the client's public root, which endpointsAt points at the same
    // server. A base that already ends in /v1, with or without a slash, must not get a second one,
    // while any other path is kept and has /v1 added.
    const struct
    {
        juce::String base;
        juce::String chatPath;
        juce::String modelsPath;
    } cases[] = {
        { "", "/v1/chat/completions", "/v1/models" }, // the default root
        { root, "/v1/chat/completions", "/v1/models" },
        { root + "/", "/v1/chat/completions", "/v1/models" },
        { root + "/v1", "/v1/chat/completions", "/v1/models" },
        { root + "/v1/", "/v1/chat/completions", "/v1/models" },
        { root + "/proxy/openai", "/proxy/openai/v1/chat/completions", "/proxy/openai/v1/models" },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.base.toStdString());
        auto config = configFor(NetworkClient::OpenAI, server);
        config.openaiBaseUrl = testCase.base;
        // The server is shared by all rows and its record keeps growing, so each row counts from
        // here. The third row starts at 4, must end at 6 and reads entries 4 and 5.
        const auto before = server.requests().size();
        // The chat has to come first: the indices below take the first new request as the chat and
        // the second as the listing.
        chatAndWait(client, config);
        listAndWait(client, config);

        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), before + 2);
        EXPECT_EQ(requests[before].path, testCase.chatPath);
        EXPECT_EQ(requests[before + 1].path, testCase.modelsPath);
        EXPECT_EQ(requests[before + 1].method, "GET");
    }
}

TEST(NetworkClientRequests, ConnectionTestsAndListingsSendTheirOwnRequests)
{
    // Chooses between testAndWait and listAndWait for a row; both run through the same checks
    // afterwards.
    enum class Operation
    {
        test,
        list
    };
    const struct
    {
        const char* name;
        Operation operation;
        int provider;
        juce::String localToken;
        juce::String method;
        juce::String path;
        juce::String query;
        juce::StringArray headers;
        juce::StringArray absentHeaders;
        // Empty for the GET rows. A body that is no JSON object yields no names, so the comparison
        // then demands that no object was sent.
        juce::StringArray members;
    } cases[] = {
        { "GeminiTest", Operation::test, NetworkClient::Gemini, {}, "GET", "/v1beta/models", "pageSize=1",
          { "x-goog-api-key: secret-api-key" }, { "Authorization" }, {} },
        { "AnthropicTest", Operation::test, NetworkClient::Anthropic, {}, "POST", "/v1/messages", "",
          { "x-api-key: secret-api-key", "anthropic-version: 2023-06-01", "Content-Type: application/json" }, {},
          { "model", "max_tokens", "messages" } },
        { "OpenAiTest", Operation::test, NetworkClient::OpenAI, {}, "POST", "/v1/chat/completions", "",
          { "Authorization: Bearer secret-api-key", "Content-Type: application/json" }, {}, { "model", "max_tokens", "messages" } },
        { "LocalTest", Operation::test, NetworkClient::Local, {}, "POST", "/v1/chat/completions", "",
          { "Content-Type: application/json" }, { "Authorization" }, { "model", "max_tokens", "messages" } },
        { "GeminiList", Operation::list, NetworkClient::Gemini, {}, "GET", "/v1beta/models", "",
          { "Content-Type: application/json", "x-goog-api-key: secret-api-key" }, {}, {} },
        { "OpenAiList", Operation::list, NetworkClient::OpenAI, {}, "GET", "/v1/models", "",
          { "Authorization: Bearer secret-api-key", "Content-Type: application/json" }, {}, {} },
        { "LocalList", Operation::list, NetworkClient::Local, "local-token", "GET", "/api/tags", "",
          { "Content-Type: application/json", "Authorization: Bearer local-token" }, {}, {} },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        LoopbackHttpServer server;
        NetworkClient client(endpointsAt(server));
        auto config = configFor(testCase.provider, server);
        config.localApiKey = testCase.localToken;
        // The outcome is not looked at, as no answer is scripted; only the request matters here.
        if (testCase.operation == Operation::test)
            testAndWait(client, config);
        else
            listAndWait(client, config);

        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        const auto& request = requests.front();
        expectRequest(request, testCase.method, testCase.path, testCase.query, testCase.headers, testCase.absentHeaders);

        const auto body = juce::JSON::parse(request.body);
        EXPECT_EQ(memberNames(body), testCase.members);
        // Only the POST tests have a body. For a GET, max_tokens would read as 0 and fail. A
        // connection test asks for a single token in answer to one short message.
        if (! testCase.members.isEmpty())
        {
            EXPECT_EQ((int) body["max_tokens"], 1);
            EXPECT_EQ(body["messages"][0]["content"].toString(), "ping");
        }
    }
}
