// What the chat page hands the controller from the settings file when it opens, and the line
// that names the engine in use.
#include "assistant/AiController.h"
#include "assistant/ExpertView.h"
#include "assistant/ProviderDefaults.h"

namespace Kordo::UI
{
namespace
{
using Kordo::AI::NetworkClient;
using Kordo::AI::ProviderDefaults;

// Prefix of the settings keys that belong to one provider: Anthropic's key is read from
// "anthropic_apiKey" and its model from "anthropic_modelName". A number that matches none of the
// three named cases gets the "local_" keys.
juce::String keyPrefix(int provider)
{
    switch (provider)
    {
        case NetworkClient::Gemini: return "google_";
        case NetworkClient::Anthropic: return "anthropic_";
        case NetworkClient::OpenAI: return "openai_";
        default: return "local_";
    }
}

// Used both for the settings handed to the controller and for the engine label, so the two fall
// back to the same server type when none is stored.
juce::String storedServerType(juce::PropertiesFile& file)
{
    return file.getValue("local_serverType", ProviderDefaults::ollama);
}
} // namespace

// Collects everything into locals inside one read of the file and calls the controller only after
// that read has returned.
void ExpertView::applyStoredSettings()
{
    // These starting values stand if the read callback is not run; the credential and the model
    // name are then passed on empty.
    int provider = NetworkClient::Gemini;
    int timeout = ProviderDefaults::timeoutSeconds;
    juce::String credential, model, serverType;
    Kordo::AI::SettingsFile::read([&](juce::PropertiesFile& file) {
        provider = file.getIntValue("activeProvider", NetworkClient::Gemini);
        timeout = file.getIntValue("aiTimeoutSec", ProviderDefaults::timeoutSeconds);
        const auto prefix = keyPrefix(provider);
        serverType = storedServerType(file);
        const auto local = ProviderDefaults::localServer(serverType);
        // The local server's address stands where the others' key does; its token stays with
        // the controller's own settings.
        credential = provider == NetworkClient::Local ? file.getValue("local_baseUrl", local.baseUrl)
                                                      : file.getValue(prefix + "apiKey");
        model = file.getValue(prefix + "modelName");
        // An empty entry becomes the provider's default before the check for "custom". That word
        // is a marker, not a model: with "openai_modelName" set to "custom", the name comes from
        // "openai_customModelName".
        if (model.isEmpty())
            model = provider == NetworkClient::Local ? juce::String(local.model)
                                                     : ProviderDefaults::fallbackModels(provider)[0];
        if (model == "custom")
            model = file.getValue(prefix + "customModelName");
    });

    controller.setProvider(provider);
    controller.setTimeoutSeconds(timeout);
    // The same variable holds an address for the local provider and a key for the others, so this
    // test must match the one that filled it above.
    if (provider == NetworkClient::Local)
        controller.setLocalBaseUrl(credential);
    else
        controller.setApiKey(credential);
    controller.setModelName(model);
}

void ExpertView::updateEngineLabel()
{
    const int provider = controller.getProvider();
    const auto model = controller.getModelName();
    juce::String name;
    switch (provider)
    {
        case NetworkClient::Gemini: name = "Google Gemini"; break;
        case NetworkClient::Anthropic: name = "Anthropic Claude"; break;
        case NetworkClient::OpenAI: name = "OpenAI GPT"; break;
        default:
        {
            juce::String serverType;
            // The server type is read from the file again because the provider and model taken
            // from the controller do not tell it.
            Kordo::AI::SettingsFile::read([&](juce::PropertiesFile& file) { serverType = storedServerType(file); });
            name = "Local (" + serverType + ")";
            break;
        }
    }
    // For the local provider, the model name "lm-studio" is left out, so the label ends after the
    // server type. Gemini with a model "m" reads "Active Engine: Google Gemini (m)".
    const bool modelIsTheServer = provider == NetworkClient::Local && model == "lm-studio";
    engineLabel.setText("Active Engine: " + name + (modelIsTheServer ? juce::String() : " (" + model + ")"),
                        juce::dontSendNotification);
}
} // namespace Kordo::UI
