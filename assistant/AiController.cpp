#include "assistant/AiController.h"

namespace Kordo::AI
{
namespace
{
const juce::Identifier chatHistoryType { "CHAT_HISTORY" };
const juce::Identifier messageType { "MESSAGE" };
const juce::Identifier roleProperty { "role" };
const juce::Identifier contentProperty { "content" };
} // namespace

AiController::AiController(juce::AudioProcessorValueTreeState& parameterState) : apvts(parameterState)
{
    config.timeoutMs = 180000;
}

AiController::~AiController() = default;

void AiController::saveChatHistory(juce::ValueTree& tree) const
{
    juce::ValueTree history(chatHistoryType);
    for (const auto& message : chatHistory)
    {
        juce::ValueTree entry(messageType);
        entry.setProperty(roleProperty, message.role, nullptr);
        entry.setProperty(contentProperty, message.content, nullptr);
        history.appendChild(entry, nullptr);
    }
    tree.appendChild(history, nullptr);
}

void AiController::loadChatHistory(const juce::ValueTree& tree)
{
    chatHistory.clear();
    const auto history = tree.getChildWithName(chatHistoryType);
    for (const auto& entry : history)
    {
        if (! entry.hasType(messageType))
            continue;
        chatHistory.push_back({ entry.getProperty(roleProperty).toString(),
                                entry.getProperty(contentProperty).toString() });
    }
}
} // namespace Kordo::AI
