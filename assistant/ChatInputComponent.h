#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Kordo::UI
{
/** The chat page's input box: the message editor with SEND and COPY stacked at its right. Return
    sends instead of starting a new line. While an answer is awaited the editor is read-only, COPY
    is dimmed and STOP stands in SEND's place. The buttons are public so the page sets their click
    actions; disabling the box makes the editor read-only and the buttons inert. */
class ChatInputComponent : public juce::Component
{
public:
    ChatInputComponent();
    ~ChatInputComponent() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void enablementChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    /** Between a send and its answer: the message cannot be edited or sent again, only stopped. */
    void setAwaitingAnswer(bool awaiting);
    bool isAwaitingAnswer() const noexcept { return awaitingAnswer; }

    juce::TextEditor messageEditor;
    juce::TextButton sendButton { "SEND" };
    juce::TextButton copyButton { "COPY" };
    juce::TextButton stopButton { "STOP" };

private:
    void showState();

    bool awaitingAnswer = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ChatInputComponent)
};
} // namespace Kordo::UI
