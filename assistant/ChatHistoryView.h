#pragma once

#include "assistant/ChatMessageComponent.h"

#include <memory>
#include <vector>

namespace Kordo::UI
{
/** The chat page's column of bubbles, oldest at the top, in a vertical scroll view that follows
    the newest bubble (also when the column is first laid out, or laid out again while it shows
    its end). Each bubble is as tall as its wrapped text needs. */
class ChatHistoryView : public juce::Component
{
public:
    ChatHistoryView();
    ~ChatHistoryView() override;

    void resized() override;

    /** Appends a bubble and scrolls to it. */
    void addMessage(const juce::String& text, bool isUser, bool isThinking);
    /** Destroys every bubble, newest first. */
    void clearMessages();
    /** Destroys the newest thinking bubble, wherever it stands (a note may have followed it);
        true when there was one. */
    bool removeNewestThinkingBubble();

    /** The bubble's height at that width: its text as its own editor wraps it, plus the caption
        and margins. */
    static int getMessageHeight(ChatMessageComponent& bubble, int width);

    juce::Viewport viewport;
    juce::Component bubbleColumn;
    std::vector<std::unique_ptr<ChatMessageComponent>> bubbles;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ChatHistoryView)
};
} // namespace Kordo::UI
