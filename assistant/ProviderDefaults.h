#pragma once

#include <juce_core/juce_core.h>

namespace Kordo::AI
{
/** The one table of provider defaults. The controller, the chat page and the provider hub all
    read it, so a setting the user never touched means the same thing on every screen, and the
    first save of any writer puts a working value into the settings file. */
struct ProviderDefaults
{
    static constexpr const char* googleModel = "gemini-3.1-flash-lite-preview";
    static constexpr const char* anthropicModel = "claude-3-5-sonnet-latest";
    static constexpr const char* openaiModel = "gpt-4o";
    static constexpr const char* openaiBaseUrl = "https://api.openai.com";
    static constexpr int timeoutSeconds = 180;
    static constexpr int minimumTimeoutSeconds = 5;

    /** The two kinds of local server the hub offers (the `local_serverType` setting). */
    static constexpr const char* ollama = "Ollama";
    static constexpr const char* lmStudio = "LM Studio";

    struct LocalServer
    {
        const char* baseUrl;
        const char* model;
    };

    /** Address and model of a local server type; anything but "LM Studio" counts as Ollama, the
        hub's default. */
    static LocalServer localServer(const juce::String& serverType)
    {
        if (serverType == lmStudio)
            return { "http://127.0.0.1:1234", "lm-studio" };
        return { "http://127.0.0.1:11434", "llama3" };
    }

    /** The models offered when a provider's own list cannot be fetched (0 Gemini, 1 Anthropic,
        2 OpenAI, anything else the local server), newest first; the first is the provider's
        default model, the one every screen uses while none is stored. */
    static juce::StringArray fallbackModels(int provider)
    {
        switch (provider)
        {
            case 0:
                return { googleModel,        "gemini-3.1-flash-lite", "gemini-2.5-pro", "gemini-2.5-flash",
                         "gemini-2.0-flash", "gemini-2.0-flash-lite", "gemini-1.5-pro", "gemini-1.5-flash" };
            case 1: return { anthropicModel, "claude-3-5-haiku-latest", "claude-3-opus-latest" };
            case 2: return { openaiModel, "gpt-4o-mini", "gpt-4-turbo" };
            default: return { localServer(ollama).model, "mistral" }; // names as Ollama's own list gives them
        }
    }
};
} // namespace Kordo::AI
