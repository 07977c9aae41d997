#pragma once

#include "assistant/NetworkClient.h"
#include "assistant/RigStateTranslator.h"
#include "assistant/SettingsFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>
#include <vector>

namespace Kordo::AI
{
/** The tone assistant's controller. It keeps the provider settings (stored in the settings
    file), the conversation (which travels with the plug-in state), and the A/B reference slot;
    it sends requests through the provider client and applies the replies through the rig-state
    translator. Message thread only. */
class AiController : private SettingsFile::Listener
{
public:
    using TextCallback = std::function<void(const juce::String&, bool)>;
    using ModelListCallback = NetworkClient::ModelListCallback;

    explicit AiController(juce::AudioProcessorValueTreeState& parameterState);
    /** Talks to the public services at the given roots instead (tests use a loopback server). */
    AiController(juce::AudioProcessorValueTreeState& parameterState, NetworkClient::Endpoints endpoints);
    ~AiController() override;

    //==============================================================================
    // Provider settings: every setter saves the settings file before it returns.
    void loadProviderSettings();
    void saveProviderSettings();

    void setProvider(int provider);
    int getProvider() const;
    void setApiKey(const juce::String& key);
    juce::String getApiKey() const;
    void setModelName(const juce::String& model);
    juce::String getModelName() const;
    void setLocalBaseUrl(const juce::String& url);
    juce::String getLocalBaseUrl() const;
    void setOpenAiBaseUrl(const juce::String& url);
    juce::String getOpenAiBaseUrl() const;
    void setLocalApiKey(const juce::String& key);
    juce::String getLocalApiKey() const;
    void setTimeoutSeconds(int seconds);
    int getTimeoutSeconds() const;

    //==============================================================================
    /** Sends the user's text with the shortened history, the system prompt and the rig. The
        callback (never empty) later gets the message to show and whether the model answered:
        true with the account of what its answer did (an answer that could not be applied says
        why, beginning "Error"), false with the client's reason when the request got no answer.
        It is never called once the controller is gone. */
    void sendUserRequest(const juce::String& text, TextCallback callback);

    /** Stops the request still on its way: its answer is never applied, and the player's
        message leaves the conversation, so no later request carries it. False when there is
        none to stop (nothing was sent, or its answer has already arrived). */
    bool stopRequest();

    /** Empties the conversation and cancels the request still on its way, so its answer is
        never applied. */
    void clearHistory();
    /** Every parameter but the user's set-up back to its default, through the preset library.
        With slot B showing, its rig goes back into the slot first, so the reference is kept. */
    void resetCurrentRig();
    /** Captures slot B on first use, then swaps the rig with it; returns the message for the chat
        (which the conversation keeps as a page note). A routing of the slot that would not carry
        the signal stays out while the other values switch, and the message says so. */
    juce::String toggleReferenceSnapshot();

    /** False when a chosen file could not be written (an empty file, a cancelled dialog, is no
        failure). */
    bool saveRigToFile(const juce::File& file);
    /** Applies a rig file or the clipboard's text. Returns what the chat says about it: nothing
        when the rig applied whole (or no file was chosen); otherwise, like an answer's status
        line, what was refused and why, what was clamped or skipped. */
    juce::String loadRigFromFile(const juce::File& file);
    void copyRigToClipboard();
    juce::String pasteRigFromClipboard();
    /** The full context prompt and the request, ready to paste into an external chat. */
    void copyPromptToClipboard(const juce::String& requestText);

    /** These use the values passed, not the stored settings (the hub tests before it saves). */
    void testConnection(int provider, const juce::String& apiKey, const juce::String& model,
                        const juce::String& localBaseUrl, const juce::String& openaiBaseUrl,
                        const juce::String& localApiKey, TextCallback callback);
    void fetchAvailableModels(int provider, const juce::String& apiKey, const juce::String& localBaseUrl,
                              const juce::String& openaiBaseUrl, const juce::String& localApiKey,
                              ModelListCallback callback);

    /** Appends a CHAT_HISTORY child with one MESSAGE (role, content) per history entry. */
    void saveChatHistory(juce::ValueTree& tree) const;
    /** Replaces the history with the MESSAGE entries of the tree's CHAT_HISTORY child (none: empty). */
    void loadChatHistory(const juce::ValueTree& tree);

    /** The conversation as the player had it: each message as typed (cut to what was sent) and
        each reply as the model gave it. What a request carries is made from it afresh each time
        (older messages shortened, the newest few only); it is never changed for that. */
    const std::vector<NetworkClient::ChatMessage>& getChatHistory() const noexcept { return chatHistory; }
    /** The chat page's bubble for a message of the history: what was shown when it arrived. */
    juce::String getShownText(size_t index) const;
    void addToHistory(NetworkClient::ChatMessage message);

    /** A bubble the chat page showed that is no message of the conversation (a failed request's
        error, an A/B switch, a rig reset, a copy or save notice): kept in its place among the
        messages and saved with them, never sent to the model. A failed request and the A/B slot
        add theirs here themselves. */
    void addPageNote(const juce::String& text);

    struct ShownBubble
    {
        juce::String text;
        bool isUser = false;
    };
    /** Every bubble of the conversation as the chat page showed it, in order: each message as it
        read when it arrived, and the page notes between them. */
    std::vector<ShownBubble> getShownBubbles() const;

    /** The chat's words for a request that failed, with the client's reason. */
    static juce::String failureNote(const juce::String& reason) { return "AI Error: " + reason; }
    /** What of a typed message reaches the model and the conversation: at most
        maxStoredCharacters, a longer one ending with a note of how much was sent. */
    static juce::String textAsSent(const juce::String& text);
    bool isShowingReference() const noexcept { return showingReference; }
    RigStateTranslator& getTranslator() noexcept { return translator; }

    /** The chat line for an applied answer: its explanation and a bracketed status line. */
    static juce::String describeApplyResult(const ApplyResult& result);
    /** The chat line for a rig pasted or imported from `source` ("Paste JSON"): empty when it
        applied whole, else the source and the status line or error. */
    static juce::String describeRigImport(const ApplyResult& result, const juce::String& source);
    /** Applies a text through the translator and describes the result. */
    juce::String applyResponseText(const juce::String& text);
    /** A stored reply as the chat showed the model's words when it arrived (its explanation with
        the text around the object, without code fences), worked out without applying it; a reply
        that cannot be read is shown as stored. */
    juce::String describeStoredReply(const juce::String& content) const;

    // What the conversation keeps of each message, in memory and in the plug-in state: every
    // reply the model may write (8192 or 16384 tokens) fits whole; an answer beyond it is kept
    // cut, so the state a host saves and every later request stay bounded.
    static constexpr int maxStoredCharacters = 65536;
    // The most messages the conversation keeps, live and restored: the oldest go first. Page
    // notes are kept as many again, so clicking A/B all evening cannot grow the saved state.
    static constexpr size_t maxKeptMessages = 64;
    static constexpr size_t maxKeptNotes = 64;
    // The explanation part of the message for the chat, so the status line after it stays
    // within what the chat page shows of a message.
    static constexpr int maxExplanationCharacters = 16000;

private:
    /** What was applied, and what was not as asked (clamped, the skipped given, the routing left
        out and why). */
    static juce::String statusLine(const ApplyResult& result, const juce::StringArray& skipped);
    /** Applies a pasted or imported text and describes it; emptyText is what the chat says when
        there is nothing to read ("The clipboard is empty."). */
    juce::String importRig(const juce::String& text, const juce::String& source, const juce::String& emptyText);
    void appendMessage(NetworkClient::ChatMessage message, juce::String shown);
    void keepNewestMessages();
    void handleChatResponse(const juce::String& text, bool success, const TextCallback& callback, int request);
    /** The stored key and model of a provider; both null for a number outside 0 to 3. */
    struct StoredPair
    {
        juce::String* key = nullptr;
        juce::String* model = nullptr;
    };
    StoredPair storedPairOf(int provider);
    void selectProviderFields();
    void settingsFileChanged() override;

    juce::AudioProcessorValueTreeState& state;
    RigStateTranslator translator { state };
    NetworkClient client;
    std::vector<NetworkClient::ChatMessage> chatHistory;
    // Beside each message: what the chat showed for it, when that is not its content (a reply's
    // explanation and status line); empty otherwise.
    std::vector<juce::String> shownTexts;
    // The page's own bubbles, oldest first, each with the number of messages shown before it.
    struct PageNote
    {
        size_t afterMessages = 0;
        juce::String text;
    };
    std::vector<PageNote> pageNotes;
    juce::String referenceSnapshot;
    bool showingReference = false;
    // The request whose answer is awaited, and where its message stands in the conversation.
    int requestsSent = 0;
    std::optional<size_t> awaitedMessage;

    juce::CriticalSection settingsLock;
    int activeProvider = NetworkClient::Gemini;
    juce::String currentApiKey, currentModelName;
    juce::String openaiKey, openaiModel, openaiUrl;
    juce::String googleKey, googleModel;
    juce::String anthropicKey, anthropicModel;
    juce::String localUrl, localKey, localModel;
    int timeoutSeconds = 180;
};
} // namespace Kordo::AI
