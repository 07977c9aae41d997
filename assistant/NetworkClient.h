#pragma once

#include <juce_core/juce_core.h>

namespace Kordo::AI
{
/** Talks to the language-model providers. Only the shared records exist so far; the provider
    protocols arrive with the tone assistant. */
class NetworkClient
{
public:
    enum class Provider
    {
        GoogleGemini = 0,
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
        Provider provider = Provider::GoogleGemini;
        juce::String apiKey;
        juce::String model;
        juce::String baseUrl;
        int timeoutMs = 180000;
    };
};
} // namespace Kordo::AI
