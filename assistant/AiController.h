#pragma once

#include "assistant/NetworkClient.h"
#include "assistant/RigStateTranslator.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace Kordo::AI
{
/** The tone assistant's controller. It keeps the conversation, which travels with the plug-in
    state; talking to providers arrives with the assistant itself. */
class AiController
{
public:
    explicit AiController(juce::AudioProcessorValueTreeState& parameterState);
    virtual ~AiController();

    /** Appends a CHAT_HISTORY child with one MESSAGE (role, content) per history entry. */
    void saveChatHistory(juce::ValueTree& tree) const;

    /** Replaces the history with the MESSAGE entries of the tree's CHAT_HISTORY child. */
    void loadChatHistory(const juce::ValueTree& tree);

    const std::vector<NetworkClient::ChatMessage>& getChatHistory() const noexcept { return chatHistory; }
    void addToHistory(NetworkClient::ChatMessage message) { chatHistory.push_back(std::move(message)); }

    /** Reads the rig for the model and applies its answers, rig files and clipboard texts. */
    RigStateTranslator& getTranslator() noexcept { return translator; }

private:
    juce::AudioProcessorValueTreeState& apvts;
    RigStateTranslator translator { apvts };
    NetworkClient::Config config;
    std::vector<NetworkClient::ChatMessage> chatHistory;
};
} // namespace Kordo::AI
