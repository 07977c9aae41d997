#include "assistant/ChatHistoryView.h"

namespace Kordo::UI
{
namespace
{
constexpr int margin = 5;
constexpr int spacing = 10;
constexpr int textInset = 40;     // the bubble's body editor sits 10 in from each side, plus its own padding
constexpr int chromeHeight = 45;  // caption, insets and the editor's padding around the text
} // namespace

ChatHistoryView::ChatHistoryView()
{
    viewport.setViewedComponent(&bubbleColumn, false);
    viewport.setScrollBarsShown(true, false);
    addAndMakeVisible(viewport);
}

ChatHistoryView::~ChatHistoryView()
{
    clearMessages();
    viewport.setViewedComponent(nullptr, false);
}

void ChatHistoryView::addMessage(const juce::String& text, bool isUser, bool isThinking)
{
    bubbles.push_back(std::make_unique<ChatMessageComponent>(text, isUser, isThinking));
    bubbleColumn.addAndMakeVisible(*bubbles.back());
    resized();
    viewport.setViewPosition(0, bubbleColumn.getHeight());
}

void ChatHistoryView::clearMessages()
{
    while (! bubbles.empty())
        bubbles.pop_back();
    resized();
}

bool ChatHistoryView::removeTrailingThinkingBubble()
{
    if (bubbles.empty() || ! bubbles.back()->isThinking)
        return false;
    bubbles.pop_back();
    resized();
    return true;
}

int ChatHistoryView::getMessageHeight(const ChatMessageComponent& bubble, int width)
{
    juce::AttributedString text;
    text.append(bubble.messageText, ChatMessageComponent::bodyFont(), juce::Colours::white);
    juce::TextLayout layout;
    layout.createLayout(text, (float) juce::jmax(width - textInset, 10));
    return (int) layout.getHeight() + chromeHeight;
}

void ChatHistoryView::resized()
{
    viewport.setBounds(getLocalBounds());
    const int width = getWidth();
    int y = margin;
    for (auto& bubble : bubbles)
    {
        const int height = getMessageHeight(*bubble, width - 20);
        bubble->setBounds(margin, y, width - 20, height);
        y += height + spacing;
    }
    bubbleColumn.setBounds(0, 0, width, juce::jmax(y, getHeight()));
}
} // namespace Kordo::UI
