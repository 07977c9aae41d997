#pragma once

// Shared helpers of the provider-client tests: a client whose public roots point at a loopback
// server, and blocking wrappers that run the message loop until a callback has arrived.
#include "assistant/NetworkClient.h"
#include "support/LoopbackHttpServer.h"
#include "support/MessageLoop.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace VarnTest
{
using Kordo::AI::NetworkClient;

/** How long a test that reads answers of megabytes lets a request take: it is about what the
    client does with the answer, and a sanitizer build on a busy core can take longer than a
    player's ten seconds to read two megabytes. Tests of the deadline itself keep the real one. */
constexpr int megabyteAnswerTimeoutMs = 600000;

inline NetworkClient::Endpoints endpointsAt(const LoopbackHttpServer& server,
                                            int listingTimeoutMs = NetworkClient::Endpoints {}.listingTimeoutMs)
{
    NetworkClient::Endpoints endpoints;
    endpoints.gemini = endpoints.anthropic = endpoints.openai = server.root();
    endpoints.listingTimeoutMs = listingTimeoutMs;
    return endpoints;
}

/** A configuration that reaches the server for the given provider, with one key per provider
    so a test can tell which one travelled. */
inline NetworkClient::Config configFor(int provider, const LoopbackHttpServer& server)
{
    NetworkClient::Config config;
    config.provider = provider;
    config.apiKey = "secret-api-key";
    config.model = "test-model";
    config.localBaseUrl = server.root();
    config.openaiBaseUrl = {};
    config.timeoutMs = 10000;
    return config;
}

using varn::test::pumpUntil;

/** Runs `action` on this thread while a watchdog waits for it; should it take longer than the
    limit, the watchdog calls `letGo` (which ends what the action waits for) and this returns
    false once the action has returned. */
inline bool returnsWithin(int limitMs, const std::function<void()>& action, const std::function<void()>& letGo)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool returned = false, watchdogFired = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (! changed.wait_for(lock, std::chrono::milliseconds(limitMs), [&] { return returned; }))
        {
            watchdogFired = true;
            lock.unlock();
            letGo();
        }
    });
    action();
    {
        const std::lock_guard lock(mutex);
        returned = true;
    }
    changed.notify_all();
    watchdog.join();
    return ! watchdogFired;
}

/** For checks that nothing arrives: runs the message loop until every request's worker has ended
    and what the workers posted has been delivered. A worker posts its result before it ends, so a
    marker posted after the last one ended is handled after every result. False when that takes
    longer than a minute (a worker hung). */
inline bool deliverWhatTheWorkersPosted()
{
    return pumpUntil([] { return NetworkClient::workersInFlight() == 0; })
        && varn::test::deliverWhatWasPosted();
}

struct TextResult
{
    juce::String text;
    bool success = false;
    int calls = 0;
};

struct ListResult
{
    juce::StringArray models;
    bool success = false;
    juce::String problem;
    int calls = 0;
};

inline TextResult waitForText(const std::function<void(NetworkClient::TextCallback)>& start)
{
    auto result = std::make_shared<TextResult>();
    start([result](const juce::String& text, bool success) {
        result->text = text;
        result->success = success;
        ++result->calls;
    });
    pumpUntil([&] { return result->calls > 0; });
    return *result;
}

inline TextResult chatAndWait(NetworkClient& client, const NetworkClient::Config& config,
                              const std::vector<NetworkClient::ChatMessage>& history = { { "user", "Give me a crunchy tone" } })
{
    return waitForText([&](auto callback) { client.sendChatCommand(config, "You are a tone assistant.", history, callback); });
}

inline TextResult testAndWait(NetworkClient& client, const NetworkClient::Config& config)
{
    return waitForText([&](auto callback) { client.testConnection(config, callback); });
}

inline ListResult listAndWait(NetworkClient& client, const NetworkClient::Config& config)
{
    auto result = std::make_shared<ListResult>();
    client.fetchAvailableModels(config, [result](const juce::StringArray& models, bool success, const juce::String& problem) {
        result->models = models;
        result->success = success;
        result->problem = problem;
        ++result->calls;
    });
    pumpUntil([&] { return result->calls > 0; });
    return *result;
}

/** The member names of a JSON object, in the order the text holds them. */
inline juce::StringArray memberNames(const juce::var& object)
{
    juce::StringArray names;
    if (auto* dynamic = object.getDynamicObject())
        for (const auto& property : dynamic->getProperties())
            names.add(property.name.toString());
    return names;
}
} // namespace VarnTest
