#include "assistant/AiController.h"

#include "assistant/ProviderDefaults.h"
#include "assistant/TextExcerpt.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace Kordo::AI
{
namespace
{
const juce::Identifier chatHistoryType { "CHAT_HISTORY" };
const juce::Identifier messageType { "MESSAGE" };
const juce::Identifier roleProperty { "role" };
const juce::Identifier contentProperty { "content" };
// What the chat page showed for a reply; versions that do not know it read role and content.
const juce::Identifier shownProperty { "shown" };
// A bubble of the page's own among the messages (content: its text); versions that do not know
// the type skip it, as they skip every child that is no MESSAGE.
const juce::Identifier noteType { "PAGE_NOTE" };

// The newest messages that travel with a request besides the new one: enough for a follow-up
// ("a bit less gain"), short enough that the rig state stays the bulk of the prompt.
constexpr size_t earlierMessagesSent = 7;
constexpr int wholeUserMessages = 2;
constexpr int contextCharacters = 80;

int atLeastMinimumTimeout(int seconds)
{
    return juce::jmax(ProviderDefaults::minimumTimeoutSeconds, seconds);
}

juce::String fromUtf8(const std::string& text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

/** An older reply shrunk to what the model needs to follow the conversation: its explanation,
    and the routing it set (the rig JSON shows values, not why the cables go where they go).
    Anything that is not such an object stays as it is. */
juce::String compactedReply(const juce::String& content)
{
    using Json = nlohmann::ordered_json;
    try
    {
        const auto reply = Json::parse(content.toStdString(), nullptr, true, true);
        if (! reply.is_object() || ! reply.contains("explanation"))
            return content;

        if (reply.contains("signal_graph") || reply.contains("utility_nodes"))
        {
            Json kept = Json::object();
            for (const char* key : { "explanation", "signal_graph", "utility_nodes" })
                if (reply.contains(key))
                    kept[key] = reply[key];
            return fromUtf8(kept.dump(2));
        }
        if (reply["explanation"].is_string())
            return fromUtf8(reply["explanation"].get<std::string>());
    }
    catch (const std::exception&)
    {
        // Not JSON (a greeting, text around an object, broken UTF-8): kept whole.
    }
    return content;
}

using Conversation = std::vector<NetworkClient::ChatMessage>;

/** What a request carries of the conversation: older replies shrunk to their explanation (and
    routing), user messages beyond the two newest shortened to a line of context, and of that the
    newest messages only. The conversation itself stays as the player saw it. */
Conversation compactedForRequest(Conversation messages)
{
    // Only the newest messages are sent: the rest is dropped before any reply is parsed. Both
    // rules below count from the end, so what is kept reads the same.
    if (messages.size() > earlierMessagesSent)
        messages.erase(messages.begin(), messages.end() - static_cast<std::ptrdiff_t>(earlierMessagesSent));

    int newestReply = -1;
    for (int i = static_cast<int>(messages.size()) - 1; i >= 0 && newestReply < 0; --i)
        if (messages[static_cast<size_t>(i)].role == "assistant")
            newestReply = i;

    for (int i = 0; i < static_cast<int>(messages.size()); ++i)
    {
        auto& message = messages[static_cast<size_t>(i)];
        if (message.role == "assistant" && i != newestReply)
            message.content = compactedReply(message.content);
    }

    int userMessagesSeen = 0;
    for (auto message = messages.rbegin(); message != messages.rend(); ++message)
    {
        if (message->role != "user" || ++userMessagesSeen <= wholeUserMessages)
            continue;
        if (message->content.length() > contextCharacters)
            message->content = "[Context: " + message->content.substring(0, contextCharacters).trimEnd() + "...]";
    }

    return messages;
}
} // namespace

AiController::AiController(juce::AudioProcessorValueTreeState& parameterState)
    : AiController(parameterState, NetworkClient::Endpoints {})
{
}

AiController::AiController(juce::AudioProcessorValueTreeState& parameterState, NetworkClient::Endpoints endpoints)
    : state(parameterState), client(std::move(endpoints))
{
    loadProviderSettings();
    SettingsFile::addListener(this);
}

AiController::~AiController()
{
    SettingsFile::removeListener(this);
}

//==============================================================================
void AiController::loadProviderSettings()
{
    SettingsFile::read([this](juce::PropertiesFile& file) {
        const juce::ScopedLock lock(settingsLock);
        const int provider = file.getIntValue("activeProvider", NetworkClient::Gemini);
        activeProvider = provider >= NetworkClient::Anthropic && provider <= NetworkClient::Local ? provider : NetworkClient::Gemini;
        timeoutSeconds = atLeastMinimumTimeout(file.getIntValue("aiTimeoutSec", ProviderDefaults::timeoutSeconds));

        openaiKey = file.getValue("openai_apiKey");
        openaiUrl = file.getValue("openai_baseUrl", ProviderDefaults::openaiBaseUrl);
        openaiModel = file.getValue("openai_modelName", ProviderDefaults::openaiModel);
        googleKey = file.getValue("google_apiKey");
        googleModel = file.getValue("google_modelName", ProviderDefaults::googleModel);
        anthropicKey = file.getValue("anthropic_apiKey");
        anthropicModel = file.getValue("anthropic_modelName", ProviderDefaults::anthropicModel);

        // The local defaults follow the server type the hub offers, so an untouched set-up
        // talks to the server the user picked there.
        const auto local = ProviderDefaults::localServer(file.getValue("local_serverType", ProviderDefaults::ollama));
        localUrl = file.getValue("local_baseUrl", local.baseUrl);
        localKey = file.getValue("local_apiKey");
        localModel = file.getValue("local_modelName", local.model);

        selectProviderFields();
    });
}

void AiController::saveProviderSettings()
{
    const juce::ScopedLock lock(settingsLock);
    SettingsFile::write(
        [this](juce::PropertiesFile& file) {
            const juce::ScopedLock innerLock(settingsLock);
            const auto setWhenNotEmpty = [&file](const char* key, const juce::String& value) {
                if (value.isNotEmpty())
                    file.setValue(key, value);
            };
            file.setValue("activeProvider", activeProvider >= 0 && activeProvider <= 2 ? activeProvider : 3);
            file.setValue("aiTimeoutSec", atLeastMinimumTimeout(timeoutSeconds));
            file.setValue("openai_apiKey", openaiKey);
            setWhenNotEmpty("openai_baseUrl", openaiUrl);
            setWhenNotEmpty("openai_modelName", openaiModel);
            file.setValue("google_apiKey", googleKey);
            setWhenNotEmpty("google_modelName", googleModel);
            file.setValue("anthropic_apiKey", anthropicKey);
            setWhenNotEmpty("anthropic_modelName", anthropicModel);
            // An empty local token means "none typed here", not "forget the one the hub stored".
            setWhenNotEmpty("local_baseUrl", localUrl);
            setWhenNotEmpty("local_apiKey", localKey);
            setWhenNotEmpty("local_modelName", localModel);
        },
        this);
}

void AiController::settingsFileChanged()
{
    // Another writer (the provider hub, another instance) changed the file: take its values,
    // so the next save here writes them back instead of older copies.
    loadProviderSettings();
}

AiController::StoredPair AiController::storedPairOf(int provider)
{
    switch (provider)
    {
        case NetworkClient::Gemini: return { &googleKey, &googleModel };
        case NetworkClient::Anthropic: return { &anthropicKey, &anthropicModel };
        case NetworkClient::OpenAI: return { &openaiKey, &openaiModel };
        case NetworkClient::Local: return { &localKey, &localModel };
        default: return {};
    }
}

void AiController::selectProviderFields()
{
    const juce::ScopedLock lock(settingsLock);
    if (const auto stored = storedPairOf(activeProvider); stored.key != nullptr)
    {
        currentApiKey = *stored.key;
        currentModelName = *stored.model;
    }
}

void AiController::setProvider(int provider)
{
    const juce::ScopedLock lock(settingsLock);
    activeProvider = provider;
    selectProviderFields();
    saveProviderSettings();
}

int AiController::getProvider() const
{
    const juce::ScopedLock lock(settingsLock);
    return activeProvider;
}

void AiController::setApiKey(const juce::String& key)
{
    const juce::ScopedLock lock(settingsLock);
    currentApiKey = key;
    if (auto* stored = storedPairOf(activeProvider).key)
        *stored = key;
    saveProviderSettings();
}

juce::String AiController::getApiKey() const
{
    const juce::ScopedLock lock(settingsLock);
    return currentApiKey;
}

void AiController::setModelName(const juce::String& model)
{
    const juce::ScopedLock lock(settingsLock);
    currentModelName = model;
    if (auto* stored = storedPairOf(activeProvider).model)
        *stored = model;
    saveProviderSettings();
}

juce::String AiController::getModelName() const
{
    const juce::ScopedLock lock(settingsLock);
    return currentModelName;
}

void AiController::setLocalBaseUrl(const juce::String& url)
{
    const juce::ScopedLock lock(settingsLock);
    localUrl = url;
    saveProviderSettings();
}

juce::String AiController::getLocalBaseUrl() const
{
    const juce::ScopedLock lock(settingsLock);
    return localUrl;
}

void AiController::setOpenAiBaseUrl(const juce::String& url)
{
    const juce::ScopedLock lock(settingsLock);
    openaiUrl = url;
    saveProviderSettings();
}

juce::String AiController::getOpenAiBaseUrl() const
{
    const juce::ScopedLock lock(settingsLock);
    return openaiUrl;
}

void AiController::setLocalApiKey(const juce::String& key)
{
    const juce::ScopedLock lock(settingsLock);
    localKey = key;
    if (activeProvider == NetworkClient::Local)
        currentApiKey = key;
    saveProviderSettings();
}

juce::String AiController::getLocalApiKey() const
{
    const juce::ScopedLock lock(settingsLock);
    return localKey;
}

void AiController::setTimeoutSeconds(int seconds)
{
    const juce::ScopedLock lock(settingsLock);
    timeoutSeconds = atLeastMinimumTimeout(seconds);
    saveProviderSettings();
}

int AiController::getTimeoutSeconds() const
{
    const juce::ScopedLock lock(settingsLock);
    return timeoutSeconds;
}

//==============================================================================
juce::String AiController::textAsSent(const juce::String& text)
{
    return excerptOf(text, maxStoredCharacters, "sent");
}

void AiController::sendUserRequest(const juce::String& text, TextCallback callback)
{
    jassert(callback != nullptr);
    const NetworkClient::ChatMessage request { "user", textAsSent(text) };
    auto sent = compactedForRequest(chatHistory);
    sent.push_back(request);
    appendMessage(request, {});
    awaitedMessage = chatHistory.size() - 1;
    const int requestNumber = ++requestsSent;
    showingReference = false;

    NetworkClient::Config config;
    {
        const juce::ScopedLock lock(settingsLock);
        config.provider = activeProvider;
        config.apiKey = currentApiKey;
        config.model = currentModelName;
        config.localBaseUrl = localUrl;
        config.openaiBaseUrl = openaiUrl;
        config.localApiKey = localKey;
        config.timeoutMs = atLeastMinimumTimeout(timeoutSeconds) * 1000;
    }
    if (const auto* temperature = state.getRawParameterValue("aiTemperature"))
        config.temperature = temperature->load();

    // The client cancels this request when it is destroyed with the controller, so the
    // completion never meets a controller that is gone.
    client.sendChatCommand(config, translator.buildContextPrompt(true), sent,
                           [this, callback = std::move(callback), requestNumber](const juce::String& reply, bool success) {
                               handleChatResponse(reply, success, callback, requestNumber);
                           });
}

bool AiController::stopRequest()
{
    if (! awaitedMessage)
        return false;
    client.cancel();
    // The message goes as if never sent; what the page noted while it waited keeps its place.
    const auto index = *awaitedMessage;
    awaitedMessage.reset();
    chatHistory.erase(chatHistory.begin() + static_cast<std::ptrdiff_t>(index));
    shownTexts.erase(shownTexts.begin() + static_cast<std::ptrdiff_t>(index));
    for (auto& note : pageNotes)
        if (note.afterMessages > index)
            --note.afterMessages;
    return true;
}

void AiController::handleChatResponse(const juce::String& text, bool success, const TextCallback& callback, int request)
{
    if (request == requestsSent)
        awaitedMessage.reset();
    if (! success)
    {
        // The conversation keeps the failure where it happened, so a restored chat does not show
        // the request as if it had been ignored.
        addPageNote(failureNote(text));
        callback(text, false);
        return;
    }

    // Applied as one change of the rig: one too large to glide in fades through silence.
    const auto result = translator.applyJsonResponse(text);
    const auto message = describeApplyResult(result);
    // The reply as received for the model, and as the chat shows it for a restored page.
    appendMessage({ "assistant", excerptOf(text, maxStoredCharacters, "kept") }, message);
    // The model answered, whether or not its answer could be applied: the message says which, and
    // reads the same now as in a restored chat. Only a request that got no answer hands the
    // player's words back.
    callback(message, true);
}

void AiController::appendMessage(NetworkClient::ChatMessage message, juce::String shown)
{
    chatHistory.push_back(std::move(message));
    shownTexts.push_back(std::move(shown));
    keepNewestMessages();
}

void AiController::keepNewestMessages()
{
    if (chatHistory.size() <= maxKeptMessages)
        return;
    auto cut = chatHistory.size() - maxKeptMessages;
    // A reply whose request was cut goes with it: the conversation starts with the player's words.
    while (cut < chatHistory.size() && chatHistory[cut].role == "assistant")
        ++cut;
    chatHistory.erase(chatHistory.begin(), chatHistory.begin() + static_cast<std::ptrdiff_t>(cut));
    shownTexts.erase(shownTexts.begin(), shownTexts.begin() + static_cast<std::ptrdiff_t>(cut));
    if (awaitedMessage)
        awaitedMessage = *awaitedMessage >= cut ? std::optional<size_t>(*awaitedMessage - cut) : std::nullopt;

    // Notes among the messages that went, and right after them (the error of a request cut), go
    // too; the others keep their place.
    pageNotes.erase(std::remove_if(pageNotes.begin(), pageNotes.end(),
                                   [cut](const PageNote& note) { return note.afterMessages <= cut; }),
                    pageNotes.end());
    for (auto& note : pageNotes)
        note.afterMessages -= cut;
}

void AiController::addPageNote(const juce::String& text)
{
    pageNotes.push_back({ chatHistory.size(), excerptOf(text, maxStoredCharacters) });
    if (pageNotes.size() > maxKeptNotes)
        pageNotes.erase(pageNotes.begin(), pageNotes.end() - static_cast<std::ptrdiff_t>(maxKeptNotes));
}

std::vector<AiController::ShownBubble> AiController::getShownBubbles() const
{
    std::vector<ShownBubble> bubbles;
    auto note = pageNotes.begin();
    const auto notesUpTo = [&](size_t messages) {
        for (; note != pageNotes.end() && note->afterMessages <= messages; ++note)
            bubbles.push_back({ note->text, false });
    };
    for (size_t i = 0; i < chatHistory.size(); ++i)
    {
        notesUpTo(i);
        // Other roles were never shown.
        if (chatHistory[i].role == "user" || chatHistory[i].role == "assistant")
            bubbles.push_back({ getShownText(i), chatHistory[i].role == "user" });
    }
    notesUpTo(chatHistory.size());
    return bubbles;
}

juce::String AiController::getShownText(size_t index) const
{
    if (index >= chatHistory.size())
        return {};
    const auto& message = chatHistory[index];
    if (shownTexts[index].isNotEmpty())
        return shownTexts[index];
    // A reply restored from a state that did not keep what the chat showed.
    return message.role == "assistant" ? describeStoredReply(message.content) : message.content;
}

juce::String AiController::describeApplyResult(const ApplyResult& result)
{
    if (result.errorMessage.isNotEmpty())
        return result.errorMessage;

    const auto status = statusLine(result, result.skipped);
    if (result.explanation.isEmpty())
        return status;
    return excerptOf(result.explanation, maxExplanationCharacters) + "\n\n[" + status + "]";
}

juce::String AiController::describeRigImport(const ApplyResult& result, const juce::String& source)
{
    if (result.errorMessage.isNotEmpty())
        return source + ": " + result.errorMessage;

    // A rig JSON lists the player's own settings too (levels, input gain), which no text
    // changes: they are no fault of the rig, and a copied rig pasted back must stay silent.
    auto skipped = result.skipped;
    for (const auto& kept : result.keptAsSet)
        skipped.removeString(kept);
    const bool applied = result.parametersApplied > 0 || result.rigReset;
    if (applied && skipped.isEmpty() && result.clamped.isEmpty() && result.routingLeftOut.isEmpty())
        return {};
    return source + ": " + statusLine(result, skipped);
}

juce::String AiController::statusLine(const ApplyResult& result, const juce::StringArray& skipped)
{
    // The values set and the routing written, each counted as what it is.
    const int values = result.parametersApplied - result.routingWrites;
    juce::String applied;
    if (values > 0)
        applied << "Applied " << values << (values == 1 ? " parameter" : " parameters");
    if (result.routingWrites > 0)
        applied << (values > 0 ? " and the new routing" : "Applied the new routing");

    juce::String status;
    if (result.rigReset)
        status = "*** RIG RESET COMPLETED ***\n" + (applied.isEmpty() ? "No parameter changes applied" : applied) + " to fresh slate.";
    else if (applied.isEmpty())
        status = "No parameter changes applied.";
    else
        status = applied + ".";

    // What the answer asked for but did not get as asked, so a partial success does not read as
    // a whole one: values set to the end of their range, and values not set at all. Every one is
    // named; only a list longer than any rig's stops early, so the status line stays within what
    // the chat shows of a message.
    const auto addList = [&status](const char* heading, const juce::StringArray& items) {
        if (items.isEmpty())
            return;
        constexpr int namedAtMost = 100;
        juce::StringArray named;
        for (int i = 0; i < juce::jmin(namedAtMost, items.size()); ++i)
            named.add(items[i]);
        if (items.size() > namedAtMost)
            named.add("and " + juce::String(items.size() - namedAtMost) + " more");
        status << "\n" << heading << ": " << named.joinIntoString(", ") << ".";
    };
    addList("Clamped", result.clamped);
    addList("Skipped", skipped);
    if (result.routingLeftOut.isNotEmpty())
        status << "\nRouting not applied: " << result.routingLeftOut << ".";
    return status;
}

juce::String AiController::applyResponseText(const juce::String& text)
{
    return describeApplyResult(translator.applyJsonResponse(text));
}

juce::String AiController::describeStoredReply(const juce::String& content) const
{
    // The model's words as the chat showed them: text around the object and code fences read as
    // they did live. The status line is not repeated: older replies are stored compacted, so what
    // applying one now would count is not what it applied then.
    const auto result = translator.describeJsonResponse(content);
    if (result.errorMessage.isNotEmpty())
        return content;
    if (result.explanation.isNotEmpty())
        return excerptOf(result.explanation, maxExplanationCharacters);
    return describeApplyResult(result);
}

void AiController::addToHistory(NetworkClient::ChatMessage message)
{
    appendMessage(std::move(message), {});
}

void AiController::clearHistory()
{
    client.cancel();
    awaitedMessage.reset();
    chatHistory.clear();
    shownTexts.clear();
    pageNotes.clear();
}

//==============================================================================
void AiController::resetCurrentRig()
{
    // With slot B showing, the rig is the reference: it goes back into the slot, so the reset
    // starts a fresh live rig and the captured reference stays to compare against.
    if (showingReference)
        referenceSnapshot = translator.getRigStateJson();
    showingReference = false;
    if (auto* processor = dynamic_cast<KordoAudioProcessor*>(&state.processor))
        if (processor->presetManager != nullptr)
            processor->presetManager->initialiseRig();
}

juce::String AiController::toggleReferenceSnapshot()
{
    if (referenceSnapshot.isEmpty())
    {
        referenceSnapshot = translator.getRigStateJson();
        showingReference = false;
        const juce::String message = "Reference captured! Slot B is now initialized with the current rig state.";
        addPageNote(message);
        return message;
    }

    const auto live = translator.getRigStateJson();
    const auto applied = translator.applyJsonResponse(referenceSnapshot);
    juce::String message;
    if (! applied.success)
    {
        // Nothing switched: the slot and the flag stay as they were, and the chat says why.
        message = "Not switched: " + applied.errorMessage;
    }
    else
    {
        referenceSnapshot = live;
        const bool wasShowingReference = showingReference;
        showingReference = ! showingReference;
        message = wasShowingReference ? "Switched to [A] LIVE RIG." : "Switched to [B] REFERENCE snapshot.";
        // The other values switched; the routing playing now stayed.
        if (applied.routingLeftOut.isNotEmpty())
            message << "\nRouting not applied: " << applied.routingLeftOut << ".";
    }
    addPageNote(message);
    return message;
}

bool AiController::saveRigToFile(const juce::File& file)
{
    if (file == juce::File())
        return true;
    return file.replaceWithText(translator.getRigStateJson().replace("\r\n", "\n"), false, false, "\r\n");
}

juce::String AiController::loadRigFromFile(const juce::File& file)
{
    if (! file.existsAsFile())
        return {};
    return importRig(file.loadFileAsString(), "Import JSON (" + file.getFileName() + ")", "The file is empty.");
}

juce::String AiController::importRig(const juce::String& text, const juce::String& source, const juce::String& emptyText)
{
    // Said of what the player chose, not of a model's answer: nothing was there to read.
    if (text.trim().isEmpty())
        return source + ": " + emptyText;
    return describeRigImport(translator.applyJsonResponse(text), source);
}

void AiController::copyRigToClipboard()
{
    juce::SystemClipboard::copyTextToClipboard(translator.getRigStateJson());
}

juce::String AiController::pasteRigFromClipboard()
{
    return importRig(juce::SystemClipboard::getTextFromClipboard(), "Paste JSON", "The clipboard is empty.");
}

void AiController::copyPromptToClipboard(const juce::String& requestText)
{
    juce::SystemClipboard::copyTextToClipboard(translator.buildContextPrompt(true) + "\n\n=== MY REQUEST ===\n" + requestText);
}

void AiController::testConnection(int provider, const juce::String& apiKey, const juce::String& model,
                                  const juce::String& localBaseUrl, const juce::String& openaiBaseUrl,
                                  const juce::String& localApiKey, TextCallback callback)
{
    NetworkClient::Config config;
    config.provider = provider;
    config.apiKey = apiKey;
    config.model = model;
    config.localBaseUrl = localBaseUrl;
    config.openaiBaseUrl = openaiBaseUrl;
    config.localApiKey = localApiKey;
    client.testConnection(config, std::move(callback));
}

void AiController::fetchAvailableModels(int provider, const juce::String& apiKey, const juce::String& localBaseUrl,
                                        const juce::String& openaiBaseUrl, const juce::String& localApiKey,
                                        ModelListCallback callback)
{
    NetworkClient::Config config;
    config.provider = provider;
    config.apiKey = apiKey;
    config.localBaseUrl = localBaseUrl;
    config.openaiBaseUrl = openaiBaseUrl;
    config.localApiKey = localApiKey;
    client.fetchAvailableModels(config, std::move(callback));
}

//==============================================================================
void AiController::saveChatHistory(juce::ValueTree& tree) const
{
    juce::ValueTree history(chatHistoryType);
    auto note = pageNotes.begin();
    const auto notesUpTo = [&](size_t messages) {
        for (; note != pageNotes.end() && note->afterMessages <= messages; ++note)
            history.appendChild(juce::ValueTree(noteType, { { contentProperty, note->text } }), nullptr);
    };
    for (size_t i = 0; i < chatHistory.size(); ++i)
    {
        notesUpTo(i);
        juce::ValueTree entry(messageType);
        entry.setProperty(roleProperty, chatHistory[i].role, nullptr);
        entry.setProperty(contentProperty, chatHistory[i].content, nullptr);
        if (shownTexts[i].isNotEmpty())
            entry.setProperty(shownProperty, shownTexts[i], nullptr);
        history.appendChild(entry, nullptr);
    }
    notesUpTo(chatHistory.size());
    tree.appendChild(history, nullptr);
}

void AiController::loadChatHistory(const juce::ValueTree& tree)
{
    // A request on its way keeps going (its answer is the player's), but its message is no
    // longer one of this conversation's.
    awaitedMessage.reset();
    chatHistory.clear();
    shownTexts.clear();
    pageNotes.clear();
    // Each cut as a live conversation keeps it; the newest ones, as appending keeps them.
    for (const auto& entry : tree.getChildWithName(chatHistoryType))
    {
        if (entry.hasType(messageType))
            appendMessage({ entry.getProperty(roleProperty).toString(),
                            excerptOf(entry.getProperty(contentProperty).toString(), maxStoredCharacters, "kept") },
                          excerptOf(entry.getProperty(shownProperty).toString(), maxStoredCharacters));
        else if (entry.hasType(noteType))
            addPageNote(entry.getProperty(contentProperty).toString());
    }
}
} // namespace Kordo::AI
