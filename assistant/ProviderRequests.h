#pragma once

#include "assistant/NetworkClient.h"

namespace Kordo::AI::ProviderRequests
{
/** One HTTP request as the worker sends it. A chat or test body makes it a POST. */
struct HttpRequest
{
    juce::String url;     // scheme, host, port and path, exactly as checked
    juce::String query;   // without the "?"; only ever built here, never taken from a setting
    juce::String headers; // "Name: value" lines joined by a line feed
    juce::String body;
    // Non-empty when the address is refused, or when the request would carry a key or token
    // where it could be read on the way; the worker then sends nothing and reports this text.
    juce::String refusal;

    /** The address handed to the network layer. */
    juce::String fullUrl() const { return query.isEmpty() ? url : url + "?" + query; }
};

/** The provider's name as the error texts show it. */
juce::String providerName(int provider);

/** Why a request to that address may not carry a key or token, or empty when it may: the
    address must be one the network layer reads as this client does; a key goes over https, or
    over plain http only to this machine and only while no proxy from the environment would
    carry it there. */
juce::String credentialRefusal(const juce::String& url, bool carriesKey);

/** The OpenAI-compatible base (configured, or the default root) with the given suffix after
    "/v1" ("/chat/completions" or "/models"). */
juce::String openAiAddress(const juce::String& configuredBase, const juce::String& defaultBase,
                           const juce::String& suffix);

HttpRequest chatRequest(const NetworkClient::Config& config, const NetworkClient::Endpoints& endpoints,
                        const juce::String& systemText, const std::vector<NetworkClient::ChatMessage>& history);
HttpRequest testRequest(const NetworkClient::Config& config, const NetworkClient::Endpoints& endpoints);
HttpRequest modelListRequest(const NetworkClient::Config& config, const NetworkClient::Endpoints& endpoints);

/** What a provider said about a failure: "error" → "message", or "error" as text (at most
    maxErrorDetailCharacters of it), or "HTTP Error <status>" when neither says anything. */
juce::String errorDetail(const juce::var& answer, int status);

// A provider's words reach the chat, the thought panel and the hub's status line and tooltip;
// a service (or whatever answers in its place) decides their length, so they are cut here.
constexpr int maxErrorDetailCharacters = 300;
// The hub's model chooser shows every listed ID as a menu item.
constexpr int maxListedModels = 500;
constexpr int maxModelIdCharacters = 200;

struct ChatOutcome
{
    juce::String text;
    bool success = false;
};

/** Reads the reply of a chat answer that arrived with the given status. */
ChatOutcome readChatAnswer(int provider, int status, const juce::var& answer);

struct ModelListing
{
    juce::StringArray models;
    bool success = false; // the expected array was there and gave an ID
    juce::String problem; // without success: why, in the words of a connection test ("Error: ...")
};

/** Reads a model listing answer as it arrived, with its status (at most maxListedModels IDs of
    at most maxModelIdCharacters each). A list is taken whatever the status; without one, the
    problem names what came instead: the service's error, a web page, an empty list. */
ModelListing readModelList(int provider, int status, const juce::String& answerText);

/** The fixed Anthropic list (it offers no listing the client reads). */
juce::StringArray anthropicModels();
} // namespace Kordo::AI::ProviderRequests
