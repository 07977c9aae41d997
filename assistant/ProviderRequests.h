#pragma once

#include "assistant/NetworkClient.h"

namespace Kordo::AI::ProviderRequests
{
/** One HTTP request as the worker sends it. A chat or test body makes it a POST. */
struct HttpRequest
{
    juce::String url;
    juce::String headers; // "Name: value" lines joined by a line feed
    juce::String body;
    // Non-empty when the request would carry a key or token where it could be read on the way;
    // the worker then sends nothing and reports this text.
    juce::String refusal;
};

/** The provider's name as the error texts show it. */
juce::String providerName(int provider);

/** True for https, and for plain http to the loopback host (127.0.0.0/8, ::1, localhost). */
bool mayCarryCredentials(const juce::String& url);

/** The OpenAI-compatible base (configured, or the default root) with the given suffix after
    "/v1" ("/chat/completions" or "/models"). */
juce::String openAiAddress(const juce::String& configuredBase, const juce::String& defaultBase,
                           const juce::String& suffix);

HttpRequest chatRequest(const NetworkClient::Config& config, const NetworkClient::Endpoints& endpoints,
                        const juce::String& systemText, const std::vector<NetworkClient::ChatMessage>& history);
HttpRequest testRequest(const NetworkClient::Config& config, const NetworkClient::Endpoints& endpoints);
HttpRequest modelListRequest(const NetworkClient::Config& config, const NetworkClient::Endpoints& endpoints);

/** What a provider said about a failure: "error" → "message", or "error" as text, or
    "HTTP Error <status>" when neither says anything. */
juce::String errorDetail(const juce::var& answer, int status);

struct ChatOutcome
{
    juce::String text;
    bool success = false;
};

/** Reads the reply of a chat answer that arrived with the given status. */
ChatOutcome readChatAnswer(int provider, int status, const juce::var& answer);

/** Reads a model listing; the flag says whether the expected array was there and gave an ID. */
std::pair<juce::StringArray, bool> readModelList(int provider, const juce::var& answer);

/** The fixed Anthropic list (it offers no listing the client reads). */
juce::StringArray anthropicModels();
} // namespace Kordo::AI::ProviderRequests
