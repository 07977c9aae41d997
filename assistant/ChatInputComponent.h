#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Kordo::UI
{
/** The chat page's input row: the message editor with SEND and COPY beside it. The three are
    public so the page sets the buttons' click actions. */
class ChatInputComponent : public juce::Component
{
public:
    ChatInputComponent();
    ~ChatInputComponent() override;

    void resized() override;

    juce::TextEditor messageEditor;
    juce::TextButton sendButton { "SEND" };
    juce::TextButton copyButton { "COPY" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ChatInputComponent)
};
} // namespace Kordo::UI
