#pragma once

#include "assistant/ProviderDefaults.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace Kordo::AI
{
/** Talks to the language-model providers: Google Gemini, Anthropic, OpenAI (or a service that
    speaks its protocol) and a local OpenAI-compatible server. Every operation returns at once;
    the network work runs on a worker thread the client owns, and the result reaches the callback
    on the message thread. Call everything on the message thread.

    The destructor never waits for the network: it aborts every open request, and a worker
    still on its way (a name lookup no one can interrupt) finishes alone, delivering nothing.
    Before it lets one outlive the client it keeps the plug-in's code loaded, so a host that
    unloads the module right after destroying the plug-in leaves that worker code to return to. */
class NetworkClient
{
public:
    /** Stored and passed as an int (settings, hub menus). */
    enum Provider : int
    {
        Gemini = 0,
        Anthropic = 1,
        OpenAI = 2,
        Local = 3
    };

    struct ChatMessage
    {
        juce::String role;
        juce::String content;
    };

    struct Config
    {
        int provider = Gemini;
        juce::String apiKey;
        juce::String model { ProviderDefaults::googleModel };
        juce::String localBaseUrl { ProviderDefaults::localServer(ProviderDefaults::ollama).baseUrl };
        juce::String openaiBaseUrl { ProviderDefaults::openaiBaseUrl };
        juce::String localApiKey;
        float temperature = 0.0f;
        float topP = 1.0f;
        int timeoutMs = ProviderDefaults::timeoutSeconds * 1000;
    };

    /** Roots of the public services (scheme, host and port, no path), and how long a connection
        test or a model listing may take from connecting to its last byte. Tests point the roots
        at a server of their own, and lengthen the limit where they read answers of megabytes,
        which a slow machine may not read within the ten seconds a player waits. */
    struct Endpoints
    {
        juce::String gemini { "https://generativelanguage.googleapis.com" };
        juce::String anthropic { "https://api.anthropic.com" };
        juce::String openai { "https://api.openai.com" };
        int listingTimeoutMs = 10000;
    };

    using TextCallback = std::function<void(const juce::String&, bool)>;
    /** The models and whether the list was read; on failure, why, in the words of a connection
        test ("Error: unauthorized", "Network error. ...", "Timeout: ..."). */
    using ModelListCallback = std::function<void(const juce::StringArray&, bool, const juce::String&)>;

    NetworkClient();
    explicit NetworkClient(Endpoints endpoints);
    ~NetworkClient();

    NetworkClient(const NetworkClient&) = delete;
    NetworkClient& operator=(const NetworkClient&) = delete;

    /** Sends the system text and the conversation (oldest first, the new user message last).
        The callback gets (reply, true) or (error text, false); a cancelled request calls nothing.
        An error text says what happened without an "Error" of its own ("OpenAI answered: bad
        key"), as the chat shows it after its "AI Error: ". */
    void sendChatCommand(const Config& config, const juce::String& systemText,
                         const std::vector<ChatMessage>& history, TextCallback callback);

    /** A minimal request; the callback gets ("OK (<latency> ms)", true) or (error text, false). */
    void testConnection(const Config& config, TextCallback callback);

    /** The callback gets the provider's model IDs and true, or an empty or partial list, false
        and the reason. */
    void fetchAvailableModels(const Config& config, ModelListCallback callback);

    /** Stops the latest chat request: its connection is aborted and its result never delivered. */
    void cancel();

    /** Workers of every client that have not ended yet, those left behind by a destroyed client
        included. */
    static int workersInFlight();

    struct Worker;

private:
    void startWorker(std::function<void(Worker&)> job, std::shared_ptr<Worker> worker = {});
    void reapFinishedWorkers();

    Endpoints endpoints;
    std::shared_ptr<std::atomic<bool>> latestCancelFlag;
    std::shared_ptr<Worker> latestChatWorker;
    std::vector<std::shared_ptr<Worker>> workers;
    // Cleared by the destructor; every posted result checks it on the message thread before
    // it calls anything, so results queued before the client died are dropped too.
    std::shared_ptr<std::atomic<bool>> alive;
};
} // namespace Kordo::AI
