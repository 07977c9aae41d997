/*
 * Keeps the editor and its three buttons in step with two inputs: whether the component is enabled
 * and whether an answer is awaited. setAwaitingAnswer and enablementChanged both end in showState,
 * which works out the controls' state afresh from the two, so the order in which they change does
 * not matter. The click actions are set from outside; here Return only triggers SEND's click.
 */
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
    // Transparent, focused or not, so the rounded box drawn by paint shows through.
    messageEditor.setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    messageEditor.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    messageEditor.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    messageEditor.setWantsKeyboardFocus(true);
    setWantsKeyboardFocus(true);

    sendButton.setColour(juce::TextButton::buttonColourId, ChatPalette::orange.withAlpha(0.6f));
    copyButton.setColour(juce::TextButton::buttonColourId, ChatPalette::cyan.withAlpha(0.12f));
    copyButton.setColour(juce::TextButton::buttonOnColourId, ChatPalette::cyan.withAlpha(0.6f));
    copyButton.setTooltip("Copy your current message + system prompt + rig state for external AI.");
    stopButton.setColour(juce::TextButton::buttonColourId, ChatPalette::red.withAlpha(0.6f));
    stopButton.setTooltip("Stop waiting for the answer and put your message back in the box.");

    addAndMakeVisible(messageEditor);
    addAndMakeVisible(sendButton);
    addAndMakeVisible(copyButton);
    // Added without being shown: showState does not run here, and no answer is awaited yet.
    addChildComponent(stopButton);
}

ChatInputComponent::~ChatInputComponent() = default;

void ChatInputComponent::mouseDown(const juce::MouseEvent&) { messageEditor.grabKeyboardFocus(); }

void ChatInputComponent::setAwaitingAnswer(bool awaiting)
{
    if (awaiting == awaitingAnswer)
        return;
    awaitingAnswer = awaiting;
    showState();
}

// JUCE also calls this when a parent is enabled or disabled, which isEnabled takes into account.
void ChatInputComponent::enablementChanged() { showState(); }

void ChatInputComponent::showState()
{
    const bool enabled = isEnabled();
    const bool idle = enabled && ! awaitingAnswer;
    messageEditor.setReadOnly(! idle);
    // Return clicks SEND, so SEND is inert as well as hidden while STOP stands in its place.
    sendButton.setEnabled(idle);
    // Visibility follows awaitingAnswer alone: disabled during a wait, the box still shows STOP,
    // but inert.
    sendButton.setVisible(! awaitingAnswer);
    copyButton.setEnabled(idle);
    stopButton.setVisible(awaitingAnswer);
    stopButton.setEnabled(enabled && awaitingAnswer);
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
    // At a height of 96 the inset leaves 86, so SEND and COPY get 43 each, or 76 by 39 after their
    // own inset.
    auto buttons = area.removeFromRight(buttonColumnWidth);
    sendButton.setBounds(buttons.removeFromTop(buttons.getHeight() / 2).reduced(2));
    stopButton.setBounds(sendButton.getBounds());
    copyButton.setBounds(buttons.reduced(2));
    messageEditor.setBounds(area);
}
} // namespace Kordo::UI
