#include "assistant/ChatInputComponent.h"

#include "assistant/ChatPalette.h"

namespace Kordo::UI
{
namespace
{
constexpr int buttonColumnWidth = 80;
} // namespace

ChatInputComponent::ChatInputComponent()
{
    messageEditor.setTextToShowWhenEmpty("Send a message to the AI Strategist...",
                                         juce::Colour(0xff808080).withAlpha(0.5f));
    messageEditor.setMultiLine(true, true);
    // Return sends; the click is posted so the key handler has finished before the page acts.
    messageEditor.setReturnKeyStartsNewLine(false);
    messageEditor.onReturnKey = [this] { sendButton.triggerClick(); };
    messageEditor.setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    messageEditor.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    messageEditor.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    messageEditor.setWantsKeyboardFocus(true);
    setWantsKeyboardFocus(true);

    sendButton.setColour(juce::TextButton::buttonColourId, ChatPalette::orange.withAlpha(0.6f));
    copyButton.setColour(juce::TextButton::buttonColourId, ChatPalette::cyan.withAlpha(0.12f));
    copyButton.setColour(juce::TextButton::buttonOnColourId, ChatPalette::cyan.withAlpha(0.6f));
    copyButton.setTooltip("Copy your current message + system prompt + rig state for external AI.");

    addAndMakeVisible(messageEditor);
    addAndMakeVisible(sendButton);
    addAndMakeVisible(copyButton);
}

ChatInputComponent::~ChatInputComponent() = default;

void ChatInputComponent::mouseDown(const juce::MouseEvent&) { messageEditor.grabKeyboardFocus(); }

void ChatInputComponent::enablementChanged()
{
    const bool enabled = isEnabled();
    messageEditor.setReadOnly(! enabled);
    sendButton.setEnabled(enabled);
    copyButton.setEnabled(enabled);
}

void ChatInputComponent::paint(juce::Graphics& g)
{
    const auto box = getLocalBounds().toFloat().reduced(2.0f);
    g.setColour(juce::Colours::white.withAlpha(0.1f));
    g.fillRoundedRectangle(box, 10.0f);
    g.setColour(juce::Colours::white.withAlpha(0.2f));
    g.drawRoundedRectangle(box, 10.0f, 1.0f);
}

void ChatInputComponent::resized()
{
    auto area = getLocalBounds().reduced(5);
    auto buttons = area.removeFromRight(buttonColumnWidth);
    sendButton.setBounds(buttons.removeFromTop(buttons.getHeight() / 2).reduced(2));
    copyButton.setBounds(buttons.reduced(2));
    messageEditor.setBounds(area);
}
} // namespace Kordo::UI
