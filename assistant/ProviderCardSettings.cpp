// The card's settings keys, its model list and its connection test.
#include "assistant/ProviderCard.h"

#include "assistant/ProviderDefaults.h"
#include "assistant/SettingsFile.h"

namespace Kordo::UI
{
namespace
{
using Kordo::AI::NetworkClient;
using Kordo::AI::ProviderDefaults;
using Kordo::AI::SettingsFile;

// Shown by an older version while a list was on its way; never a model.
constexpr const char* loadingPlaceholder = "Loading models...";
// The stored model name that means "the hand-typed ID in customModelName".
constexpr const char* customMarker = "custom";
// This text doubles as a marker: showModelList compares the status line with it to find out
// whether the listing's own status is still showing.
constexpr const char* fetchingText = "Fetching models...";

// The placeholder becomes an empty name, so callers handle it like a missing entry: loadSettings
// takes the provider's first fallback model, and showModelList lets fillModelBox select the first
// item.
juce::String storedModelName(const juce::String& stored)
{
    return stored == loadingPlaceholder ? juce::String() : stored;
}
} // namespace

juce::PropertiesFile::Options ProviderCard::makeSettingsOptions()
{
    return SettingsFile::options();
}

// Prefixes a setting name with its provider, so "apiKey" becomes "google_apiKey" for Gemini and
// "openai_apiKey" for OpenAI. The results are the names used in the settings file; a changed
// prefix would leave values already stored there unread.
juce::String ProviderCard::key(const char* name) const
{
    switch (provider)
    {
        case NetworkClient::Gemini: return juce::String("google_") + name;
        case NetworkClient::Anthropic: return juce::String("anthropic_") + name;
        case NetworkClient::OpenAI: return juce::String("openai_") + name;
        case NetworkClient::Local:
        default: return juce::String("local_") + name;
    }
}

// The order of the checks decides. LM Studio has one fixed model name and ignores both fields,
// then the hand-typed ID counts, then the text of the box. An empty custom field yields
// "custom-model" rather than an empty name.
juce::String ProviderCard::getSelectedModelId() const
{
    if (lmStudioSelected())
        return ProviderDefaults::localServer(ProviderDefaults::lmStudio).model;
    if (showsCustomModel())
        return customModelEditor.isEmpty() ? juce::String("custom-model") : customModelEditor.getText();
    return modelBox.getText();
}

bool ProviderCard::updateModelRowVisibility()
{
    const bool showChooser = ! lmStudioSelected();
    const bool showCustom = showChooser && showsCustomModel();
    // Compared before the setters run; afterwards both fields would already match the wanted state
    // and no change could be reported.
    const bool changed = modelBox.isVisible() != showChooser || customModelEditor.isVisible() != showCustom;
    modelBox.setVisible(showChooser);
    customModelEditor.setVisible(showCustom);
    return changed;
}

// Appends to the box, so callers clear it first. IDs start at 1 because a ComboBox uses 0 for
// "nothing selected". With models "a" and "b" and stored "c", the items are a=1, b=2, c=3 and the
// custom item 4, and 3 is selected; with "custom" stored, the custom item is 3 and is selected.
void ProviderCard::fillModelBox(const juce::StringArray& models, const juce::String& storedModel)
{
    int matchedId = 0;
    int nextId = 1;
    for (const auto& model : models)
    {
        if (model.isEmpty())
            continue;
        if (model == storedModel)
            matchedId = nextId;
        modelBox.addItem(model, nextId++);
    }
    // A stored model that the list lacks gets its own item, so a refreshed list does not silently
    // switch the user to another model. The marker is left out because it is represented by the
    // custom item.
    if (matchedId == 0 && storedModel.isNotEmpty() && storedModel != customMarker)
    {
        matchedId = nextId;
        modelBox.addItem(storedModel, nextId++);
    }
    const int customId = nextId;
    modelBox.addItem(customModelItem, customId);

    // With nothing stored, ID 1 is taken: the first model, or the custom item when the list held
    // no usable name.
    const int selectedId = storedModel == customMarker ? customId : (matchedId != 0 ? matchedId : 1);
    modelBox.setSelectedId(selectedId, juce::dontSendNotification);
}

//==============================================================================
void ProviderCard::saveSettings(juce::PropertiesFile& file)
{
    // The connection fields are written before the model is looked at, so the early return further
    // down skips nothing but the model keys.
    if (isLocal())
    {
        file.setValue("local_baseUrl", localUrlEditor.getText());
        file.setValue("local_apiKey", tokenEditor.getText());
        file.setValue("local_serverType", lmStudioSelected() ? ProviderDefaults::lmStudio : ProviderDefaults::ollama);
    }
    else
    {
        file.setValue(key("apiKey"), apiKeyEditor.getText());
        if (provider == NetworkClient::OpenAI)
            file.setValue("openai_baseUrl", openAiUrlEditor.getText());
    }

    const auto model = getSelectedModelId();
    // An empty box or the old placeholder must not overwrite the model name already in the file.
    if (model.isEmpty() || model == loadingPlaceholder)
        return;

    // The marker and the typed ID go under separate keys, so loadSettings can select the custom
    // item and refill its field. An empty field is stored as empty; the "custom-model" substitute
    // is not written here.
    if (! isLocal() && showsCustomModel())
    {
        file.setValue(key("modelName"), customMarker);
        file.setValue(key("customModelName"), customModelEditor.getText());
    }
    else
    {
        // The local server has no fixed list: a typed ID is its model name as it stands.
        file.setValue(key("modelName"), model);
    }
}

void ProviderCard::loadSettings(juce::PropertiesFile& file)
{
    // The box is about to be filled with the built-in list, which must not count as a fetched one.
    modelBox.loaded = false;
    modelBox.loading = false;

    if (isLocal())
    {
        // Read first because the default address depends on it: with "LM Studio" stored and no
        // address, the field gets port 1234 instead of 11434.
        const auto serverType = file.getValue("local_serverType", ProviderDefaults::ollama);
        serverTypeBox.setSelectedId(serverType == ProviderDefaults::lmStudio ? 2 : 1, juce::dontSendNotification);
        localUrlEditor.setText(file.getValue("local_baseUrl", ProviderDefaults::localServer(serverType).baseUrl), false);
        tokenEditor.setText(file.getValue("local_apiKey"), false);
    }
    else
    {
        apiKeyEditor.setText(file.getValue(key("apiKey")), false);
        if (provider == NetworkClient::OpenAI)
            openAiUrlEditor.setText(file.getValue("openai_baseUrl", ProviderDefaults::openaiBaseUrl), false);
    }

    const auto fallback = ProviderDefaults::fallbackModels(provider);
    auto model = storedModelName(file.getValue(key("modelName")));
    if (model.isEmpty())
        model = fallback[0];

    const auto customModel = file.getValue(key("customModelName"));
    if (customModel.isNotEmpty())
        customModelEditor.setText(customModel, false);

    // The notification arrives after fillModelBox has made its selection, so comboBoxChanged works
    // with the final item and not with the emptied box.
    modelBox.clear(juce::sendNotificationAsync);
    fillModelBox(fallback, model);
    resized();
}

void ProviderCard::saveToSettingsFile()
{
    SettingsFile::write([this](juce::PropertiesFile& file) { saveSettings(file); });
}

// Passes on what the fields hold now, saved or not. The model goes through getSelectedModelId, so
// the controller gets a resolved name in place of the stored marker.
void ProviderCard::applyToController()
{
    controller.setProvider(provider);
    if (isLocal())
    {
        controller.setLocalBaseUrl(localUrlEditor.getText());
        controller.setLocalApiKey(tokenEditor.getText());
    }
    else
    {
        controller.setApiKey(apiKeyEditor.getText());
        if (provider == NetworkClient::OpenAI)
            controller.setOpenAiBaseUrl(openAiUrlEditor.getText());
    }
    controller.setModelName(getSelectedModelId());
}

//==============================================================================
void ProviderCard::refreshModelList(std::function<void()> done)
{
    // Must be kept before the busy status replaces it; showModelList puts it back for Anthropic.
    statusBeforeListing = { statusState, statusText };
    modelBox.setEnabled(false);
    setConnectionStatus(busy, fetchingText);

    // Every value from this card's own fields: a key typed here must only ever go to the
    // address typed here, never to the service the controller last used.
    controller.fetchAvailableModels(
        provider, isLocal() ? juce::String() : apiKeyEditor.getText(), isLocal() ? localUrlEditor.getText() : juce::String(),
        provider == NetworkClient::OpenAI ? openAiUrlEditor.getText() : juce::String(),
        isLocal() ? tokenEditor.getText() : juce::String(),
        [card = SafePointer<ProviderCard>(this), done = std::move(done)](const juce::StringArray& models, bool success,
                                                                         const juce::String& problem) {
            // The card may be destroyed while the request runs. In that case done is dropped too,
            // so it can rely on the card when it is called.
            if (card == nullptr)
                return;
            card->showModelList(models, success, problem);
            if (done)
                done();
        });
}

void ProviderCard::showModelList(const juce::StringArray& models, bool success, const juce::String& problem)
{
    // Cleared with a later notification, so the change handler saves the item selected below.
    modelBox.clear(juce::sendNotificationAsync);
    modelBox.setEnabled(true);

    juce::String storedModel;
    // Read from the file because the box has just been emptied and can no longer tell what was
    // chosen.
    SettingsFile::read([&](juce::PropertiesFile& file) { storedModel = storedModelName(file.getValue(key("modelName"))); });

    const bool listed = success && ! models.isEmpty();
    fillModelBox(listed ? models : ProviderDefaults::fallbackModels(provider), storedModel);
    // Set after a failure as well, so the built-in list stands until an edited field or
    // loadSettings resets the flag.
    modelBox.loaded = true;

    // A connection test started or ended meanwhile has the newer word.
    if (statusState != busy || statusText != fetchingText)
        return;
    // The player is told why the built-in list stands in, as a connection test would tell it.
    if (! listed)
        setConnectionStatus(failed, problem.isNotEmpty() ? problem : juce::String("Offline / using fallbacks"));
    else if (provider != NetworkClient::Anthropic)
        // The service answered with its models: the key or address works.
        setConnectionStatus(connected, "OK: " + juce::String(models.size()) + (models.size() == 1 ? " model" : " models") + " listed");
    else
        // A fixed list, asked of no one, tells nothing of the connection.
        setConnectionStatus(statusBeforeListing.first, statusBeforeListing.second);
}

void ProviderCard::testConnection()
{
    // The empty text differs from fetchingText, which is how a listing still under way recognises
    // that it must leave this status alone.
    setConnectionStatus(busy, {});
    controller.testConnection(provider, isLocal() ? juce::String() : apiKeyEditor.getText(), getSelectedModelId(),
                              isLocal() ? localUrlEditor.getText() : juce::String(),
                              provider == NetworkClient::OpenAI ? openAiUrlEditor.getText() : juce::String(),
                              isLocal() ? tokenEditor.getText() : juce::String(),
                              [card = SafePointer<ProviderCard>(this)](const juce::String& text, bool success) {
                                  if (card != nullptr)
                                      card->setConnectionStatus(success ? connected : failed, text);
                              });
}

//==============================================================================
void ProviderCard::comboBoxChanged(juce::ComboBox* box)
{
    if (box == &serverTypeBox)
    {
        // Only an untouched default address follows the server type; a typed one stays.
        const juce::String ollamaAddress = ProviderDefaults::localServer(ProviderDefaults::ollama).baseUrl;
        const juce::String lmStudioAddress = ProviderDefaults::localServer(ProviderDefaults::lmStudio).baseUrl;
        // Compared as exact text: the Ollama default turns into the LM Studio default and back,
        // but an added trailing slash already makes it a typed address.
        const auto address = localUrlEditor.getText();
        if (lmStudioSelected() && address == ollamaAddress)
            localUrlEditor.setText(lmStudioAddress, false);
        else if (! lmStudioSelected() && address == lmStudioAddress)
            localUrlEditor.setText(ollamaAddress, false);
        resized();
        repaint();
    }
    else if (box == &modelBox && updateModelRowVisibility())
    {
        resized();
        repaint();
    }
    saveToSettingsFile();
}

void ProviderCard::textEditorReturnKeyPressed(juce::TextEditor& editor)
{
    // Once the parent takes the focus, the editor loses it and textEditorFocusLost does the
    // saving, the same path as clicking elsewhere.
    if (auto* card = editor.getParentComponent())
        card->grabKeyboardFocus();
}

void ProviderCard::textEditorFocusLost(juce::TextEditor&)
{
    saveToSettingsFile();
    // The key or address may have changed: the next popup lists again with the new one.
    modelBox.loaded = false;
    modelBox.loading = false;
}
} // namespace Kordo::UI
