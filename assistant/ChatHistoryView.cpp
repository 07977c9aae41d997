#include "assistant/ChatHistoryView.h"

#include <algorithm>
#include <iterator>

namespace Kordo::UI
{
namespace
{
constexpr int margin = 5;
constexpr int spacing = 10;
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

bool ChatHistoryView::removeNewestThinkingBubble()
{
    const auto thinking = std::find_if(bubbles.rbegin(), bubbles.rend(), [](const auto& bubble) { return bubble->isThinking; });
    if (thinking == bubbles.rend())
        return false;
    bubbles.erase(std::next(thinking).base());
    resized();
    return true;
}

int ChatHistoryView::getMessageHeight(ChatMessageComponent& bubble, int width)
{
    return bubble.heightForWidth(width);
}

void ChatHistoryView::resized()
{
    // A column that showed its newest bubble, or nothing yet (a conversation restored before
    // the page had its size), shows its newest bubble again after the layout.
    const bool showedNewest = viewport.getViewHeight() <= 0
                              || viewport.getViewPositionY() + viewport.getViewHeight() >= bubbleColumn.getHeight();

    viewport.setBounds(getLocalBounds());
    const int width = getWidth();
    // Not before the view has a width: a conversation restored while the page is being built
    // would be wrapped a character a line first.
    if (width <= 0)
        return;
    int y = margin;
    for (auto& bubble : bubbles)
    {
        const int height = getMessageHeight(*bubble, width - 20);
        bubble->setBounds(margin, y, width - 20, height);
        y += height + spacing;
    }
    bubbleColumn.setBounds(0, 0, width, juce::jmax(y, getHeight()));
    if (showedNewest)
        viewport.setViewPosition(0, bubbleColumn.getHeight());
}
} // namespace Kordo::UI
