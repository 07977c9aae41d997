// Where a request goes, decided as libcurl decides it: base addresses that a simpler reading could
// take for another host are refused before anything connects (a second loopback listener proves
// that nothing reached it), and a key never travels in plain text past this machine, neither to
// a remote host nor to a proxy named in the environment (a loopback listener plays the proxy).
#include "assistant/NetworkClientTestKit.h"
#include "assistant/ProviderRequests.h"
#include "assistant/ProxyEnvironment.h"
#include "assistant/ServiceAddress.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

using namespace VarnTest;
using Kordo::AI::ProxyEnvironment;
using Kordo::AI::ServiceAddress;
using Reply = LoopbackHttpServer::Reply;

namespace
{
const juce::String plainHttpRefusal = "API key not sent over plain http to a remote host; use https.";
const juce::String openAiAnswer = R"({"choices":[{"message":{"content":"the reply"}}]})";

/** Sets proxy variables for the length of a test and puts the process environment back after;
    every proxy variable not named is unset meanwhile. */
class ScopedProxyEnvironment
{
public:
    explicit ScopedProxyEnvironment(const std::map<std::string, juce::String>& values)
    {
        for (const auto* name : names)
        {
            if (const char* value = std::getenv(name))
                saved[name] = value;
            unsetenv(name);
        }
        for (const auto& [name, value] : values)
            setenv(name.c_str(), value.toRawUTF8(), 1);
    }

    ~ScopedProxyEnvironment()
    {
        for (const auto* name : names)
            unsetenv(name);
        for (const auto& [name, value] : saved)
            setenv(name.c_str(), value.c_str(), 1);
    }

    ScopedProxyEnvironment(const ScopedProxyEnvironment&) = delete;
    ScopedProxyEnvironment& operator=(const ScopedProxyEnvironment&) = delete;

private:
    static constexpr const char* names[] { "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                           "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY" };
    std::map<std::string, std::string> saved;
};

NetworkClient::Config localConfig(const juce::String& base, const juce::String& token)
{
    NetworkClient::Config config;
    config.provider = NetworkClient::Local;
    config.model = "test-model";
    config.localBaseUrl = base;
    config.localApiKey = token;
    config.timeoutMs = 10000;
    return config;
}
} // namespace

TEST(NetworkClientAddress, AddressesAreReadAsTheNetworkLayerReadsThemOrRefused)
{
    const struct
    {
        const char* text;
        const char* host; // nullptr: refused
        bool loopback;
        bool encrypted;
    } cases[] = {
        { "http://127.0.0.1:1234", "127.0.0.1", true, false },
        { "http://127.9.8.7/v1/", "127.9.8.7", true, false },
        { "http://LocalHost:11434", "localhost", true, false },
        { "http://[::1]:8080/v1", "::1", true, false },
        { "https://api.openai.com", "api.openai.com", false, true },
        { "https://example.com:8443/proxy/openai/v1", "example.com", false, true },
        { "http://192.168.1.20:11434", "192.168.1.20", false, false },
        { "http://3com-box.local", "3com-box.local", false, false },
        { "http://127.0.0.1.example.com", "127.0.0.1.example.com", false, false },
        { "http://example.com/127.0.0.1", "example.com", false, false },
        // Forms a simpler reading could take for another host than curl connects to.
        { "http://127.0.0.1\\@10.9.9.9/", nullptr, false, false },
        { "http://user@127.0.0.1:5000/", nullptr, false, false },
        { "http://127.0.0.1@example.com", nullptr, false, false },
        { "https://example.com/path@x", nullptr, false, false },
        { "http://127.0.0.1:1234 /v1", nullptr, false, false },
        { " http://127.0.0.1:1234", nullptr, false, false },
        { "http://127.0.0.1:1234\n", nullptr, false, false },
        { "HTTP://127.0.0.1:1234", nullptr, false, false },
        { "HtTpS://example.com", nullptr, false, false },
        { "http://127.0.0.1:1234/v1?x=@10.9.9.9", nullptr, false, false },
        { "http://127.0.0.1:1234#@10.9.9.9", nullptr, false, false },
        { "http://127.1:1234", nullptr, false, false },
        { "http://0x7f.0.0.1", nullptr, false, false },
        { "http://2130706433", nullptr, false, false },
        { "http://0177.0.0.1", nullptr, false, false },
        { "http://127.0.0.08", nullptr, false, false },
        { "http://exa%6dple.com", nullptr, false, false },
        { "http://ex\xc3\xa4mple.com", nullptr, false, false },
        { "http://127.0.0.1:", nullptr, false, false },
        { "http://127.0.0.1:99999", nullptr, false, false },
        { "http://127.0.0.1..", nullptr, false, false },
        { "http://[::1", nullptr, false, false },
        { "http://[fe80::1%25eth0]", nullptr, false, false },
        { "ftp://127.0.0.1", nullptr, false, false },
        { "localhost:11434", nullptr, false, false },
        { "", nullptr, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const auto address = ServiceAddress::parse(juce::String::fromUTF8(c.text));
        EXPECT_EQ(address.isValid(), c.host != nullptr) << address.problem;
        if (c.host == nullptr)
        {
            EXPECT_FALSE(address.problem.contains("127.0.0.1") || address.problem.contains("10.9.9.9")) << "never repeats the address";
            continue;
        }
        EXPECT_EQ(address.host, c.host);
        EXPECT_EQ(address.isLoopback(), c.loopback);
        EXPECT_EQ(address.isEncrypted(), c.encrypted);
    }
}

TEST(NetworkClientAddress, HostileBaseAddressesReachNoListener)
{
    LoopbackHttpServer target; // the host a hostile address would really reach
    target.script("/v1/chat/completions", Reply::json(200, openAiAnswer));
    const auto port = juce::String(target.port());
    const auto refused = juce::String(LoopbackHttpServer::refusedPort());

    const juce::String hostile[] {
        "http://127.0.0.1:" + refused + "\\@127.0.0.1:" + port,
        "http://user:secret@127.0.0.1:" + port,
        "http://127.0.0.1:" + port + " /v1",
        "\thttp://127.0.0.1:" + port,
        "HtTp://127.0.0.1:" + port,
        "http://127.0.0.1:" + port + "/v1?via=@127.0.0.1:" + refused,
        "http://0x7f.0.0.1:" + port,
        "http://127.1:" + port,
    };
    NetworkClient client({ target.root(), target.root(), target.root() });
    for (const auto& base : hostile)
    {
        SCOPED_TRACE(base.toStdString());
        for (const auto& token : { juce::String("secret-token"), juce::String() })
        {
            const auto local = localConfig(base, token);
            const auto chat = chatAndWait(client, local);
            EXPECT_TRUE(chat.text.startsWith("Local LLM: Base URL refused: ")) << chat.text;
            EXPECT_FALSE(chat.success);
            const auto test = testAndWait(client, local);
            EXPECT_TRUE(test.text.startsWith("Error: Base URL refused: ")) << test.text;
            const auto list = listAndWait(client, local);
            EXPECT_FALSE(list.success);
            EXPECT_EQ(list.problem, test.text) << "the listing tells the same reason";
        }

        auto openAi = configFor(NetworkClient::OpenAI, target);
        openAi.openaiBaseUrl = base;
        EXPECT_TRUE(chatAndWait(client, openAi).text.startsWith("OpenAI: Base URL refused: "));
    }
    EXPECT_TRUE(target.requests().empty()) << target.requests().front().headerLines().joinIntoString(" | ");

    // The plain form of the same address reaches it, so the listener was there to be reached.
    const auto plain = chatAndWait(client, localConfig(target.root(), "secret-token"));
    EXPECT_EQ(plain.text, "the reply");
    ASSERT_EQ(target.requests().size(), 1u);
    EXPECT_EQ(target.requests().front().header("Authorization"), "Bearer secret-token");
}

TEST(NetworkClientAddress, KeysTravelOnlyOverHttpsOrToThisMachine)
{
    const ScopedProxyEnvironment noProxies({});
    const struct
    {
        const char* url;
        bool withKey;
        bool allowed;
    } addresses[] = {
        { "https://api.openai.com", true, true },
        { "https://example.com:8443/v1", true, true },
        { "http://127.0.0.1:11434", true, true },
        { "http://127.9.8.7", true, true },
        { "http://localhost:1234/v1/", true, true },
        { "http://[::1]:8080", true, true },
        { "http://192.168.1.20:11434", true, false },
        { "http://192.168.1.20:11434", false, true },
        { "http://127.0.0.1.example.com", true, false },
        { "http://[::ffff:127.0.0.1]", true, false },
    };
    for (const auto& address : addresses)
    {
        const auto refusal = Kordo::AI::ProviderRequests::credentialRefusal(address.url, address.withKey);
        EXPECT_EQ(refusal.isEmpty(), address.allowed) << address.url << ": " << refusal;
        if (! address.allowed)
        {
            EXPECT_EQ(refusal, plainHttpRefusal) << address.url;
        }
    }

    // Remote plain-http addresses with a key: nothing is sent, every operation says why. The
    // addresses are reserved for documentation, so a request would never be answered.
    NetworkClient client({ "http://192.0.2.1", "http://192.0.2.1", "http://192.0.2.1" });
    const struct
    {
        int provider;
        juce::String name;
        juce::String base;
    } cases[] = {
        { NetworkClient::Gemini, "Gemini", {} },
        { NetworkClient::Anthropic, "Claude", {} },
        { NetworkClient::OpenAI, "OpenAI", "http://192.0.2.1/v1" },
        { NetworkClient::Local, "Local LLM", "http://192.0.2.1:11434" },
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.name.toStdString());
        NetworkClient::Config config;
        config.provider = testCase.provider;
        config.apiKey = "secret-api-key";
        config.localApiKey = "secret-token";
        config.openaiBaseUrl = testCase.base;
        config.localBaseUrl = testCase.base;

        const auto chat = chatAndWait(client, config);
        EXPECT_EQ(chat.text, testCase.name + ": " + plainHttpRefusal);
        EXPECT_FALSE(chat.success);

        const auto test = testAndWait(client, config);
        EXPECT_EQ(test.text, "Error: " + plainHttpRefusal);
        EXPECT_FALSE(test.success);

        if (testCase.provider != NetworkClient::Anthropic)
        {
            const auto list = listAndWait(client, config);
            EXPECT_EQ(list.calls, 1);
            EXPECT_TRUE(list.models.isEmpty());
            EXPECT_FALSE(list.success);
        }
    }
}

TEST(NetworkClientProxy, NoProxyListsExemptHostsAsCurlReadsThem)
{
    const struct
    {
        const char* host;
        const char* noProxy;
        bool exempt;
    } cases[] = {
        { "http://127.0.0.1:1", "*", true },
        { "http://127.0.0.1:1", "127.0.0.1", true },
        { "http://127.0.0.1:1", "example.com, 127.0.0.1", true },
        { "http://127.0.0.1:1", "example.com\t127.0.0.1", true },
        { "http://127.0.0.1:1", "127.0.0.0/8", true },
        { "http://127.0.0.1:1", "127.0.0.2", false },
        { "http://127.0.0.1:1", "localhost", false },
        { "http://127.0.0.1:1", "*.example.com,*", false }, // "*" counts only alone
        { "http://127.0.0.1:1", "10.0.0.0/8", false },
        { "http://localhost:1", "localhost", true },
        { "http://localhost:1", ".localhost", true },
        { "http://localhost:1", "LOCALHOST.", true },
        { "http://localhost:1", "127.0.0.1", false },
        { "http://box.lan:1", "lan", true },
        { "http://box.lan:1", "x.lan", false },
        { "http://[::1]:1", "::1", true },
        { "http://[::1]:1", "0:0:0:0:0:0:0:1", false }, // another notation: the proxy is taken to apply
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProxyEnvironment::exempts(c.noProxy, ServiceAddress::parse(c.host)), c.exempt)
            << c.host << " with no_proxy=" << c.noProxy;

    const auto lookupIn = [](std::map<std::string, juce::String> environment) {
        return [environment](const char* name) {
            const auto found = environment.find(name);
            return found != environment.end() ? found->second : juce::String();
        };
    };
    const auto loopback = ServiceAddress::parse("http://127.0.0.1:1");
    const auto tls = ServiceAddress::parse("https://127.0.0.1:1");
    EXPECT_EQ(ProxyEnvironment::proxyVariableFor(loopback, lookupIn({ { "http_proxy", "x" } })), "http_proxy");
    EXPECT_EQ(ProxyEnvironment::proxyVariableFor(loopback, lookupIn({ { "HTTP_PROXY", "x" } })), "");
    EXPECT_EQ(ProxyEnvironment::proxyVariableFor(loopback, lookupIn({ { "http_proxy", "" }, { "ALL_PROXY", "x" } })), "ALL_PROXY");
    EXPECT_EQ(ProxyEnvironment::proxyVariableFor(loopback, lookupIn({ { "https_proxy", "x" } })), "");
    EXPECT_EQ(ProxyEnvironment::proxyVariableFor(tls, lookupIn({ { "HTTPS_PROXY", "x" } })), "HTTPS_PROXY");
    EXPECT_EQ(ProxyEnvironment::proxyVariableFor(loopback, lookupIn({ { "all_proxy", "x" }, { "NO_PROXY", "127.0.0.1" } })), "");
}

TEST(NetworkClientProxy, AProxyFromTheEnvironmentNeverReceivesAKey)
{
    LoopbackHttpServer server;
    server.script("/v1/chat/completions", Reply::json(200, openAiAnswer));
    LoopbackHttpServer proxy;
    const auto proxyAddress = proxy.root();

    const struct
    {
        const char* name;
        std::map<std::string, juce::String> environment;
        const char* refusedFor; // the variable the refusal names; nullptr: the key goes direct
    } cases[] = {
        { "http_proxy", { { "http_proxy", proxyAddress } }, "http_proxy" },
        { "all_proxy", { { "all_proxy", proxyAddress } }, "all_proxy" },
        { "ALL_PROXY", { { "ALL_PROXY", proxyAddress } }, "ALL_PROXY" },
        { "no_proxy names the server", { { "http_proxy", proxyAddress }, { "no_proxy", "example.com,127.0.0.1" } }, nullptr },
        { "HTTP_PROXY, which curl ignores", { { "HTTP_PROXY", proxyAddress } }, nullptr },
        { "https_proxy, which plain http ignores", { { "https_proxy", proxyAddress } }, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto sentBefore = server.requests().size();
        const ScopedProxyEnvironment environment(c.environment);
        NetworkClient client;
        const auto config = localConfig(server.root(), "secret-token");

        const auto chat = chatAndWait(client, config);
        if (c.refusedFor != nullptr)
        {
            const auto refusal = "Key not sent: the proxy set in " + juce::String(c.refusedFor)
                                 + " would receive it in plain text. Add 127.0.0.1 to no_proxy, or use https.";
            EXPECT_EQ(chat.text, "Local LLM: " + refusal);
            EXPECT_EQ(testAndWait(client, config).text, "Error: " + refusal);
            EXPECT_FALSE(listAndWait(client, config).success);
            EXPECT_EQ(server.requests().size(), sentBefore);
        }
        else
        {
            EXPECT_EQ(chat.text, "the reply");
            ASSERT_EQ(server.requests().size(), sentBefore + 1);
            EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer secret-token");
        }
        EXPECT_TRUE(proxy.requests().empty()) << proxy.requests().front().path;
    }

    // Without a token the request may take the proxy, and curl does send it there: the cases
    // above were refused for the key, not because the proxy was out of use.
    {
        const ScopedProxyEnvironment environment({ { "http_proxy", proxyAddress } });
        NetworkClient client;
        chatAndWait(client, localConfig(server.root(), {}));
    }
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests().front().path, server.root() + "/v1/chat/completions");
    EXPECT_FALSE(proxy.requests().front().hasHeader("Authorization"));
}
