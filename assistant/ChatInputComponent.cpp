#include "assistant/ChatInputComponent.h"

namespace Kordo::UI
{
namespace
{
constexpr int buttonWidth = 70;
constexpr int gap = 6;
} // namespace

ChatInputComponent::ChatInputComponent()
{
    messageEditor.setMultiLine(true);
    messageEditor.setTextToShowWhenEmpty("Send a message to the AI Strategist...",
                                         juce::Colour(0xff808080).withAlpha(0.5f));
    addAndMakeVisible(messageEditor);
    addAndMakeVisible(sendButton);
    addAndMakeVisible(copyButton);
}

ChatInputComponent::~ChatInputComponent() = default;

void ChatInputComponent::resized()
{
    auto area = getLocalBounds();
    copyButton.setBounds(area.removeFromRight(buttonWidth));
    area.removeFromRight(gap);
    sendButton.setBounds(area.removeFromRight(buttonWidth));
    area.removeFromRight(gap);
    messageEditor.setBounds(area);
}
} // namespace Kordo::UI
