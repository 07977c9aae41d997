#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Kordo::UI
{
/** One bubble of the chat column: the user's words tinted orange with "YOU", the assistant's in
    a faint grey card with "AI STRATEGIST". A thinking bubble pulses once a second until the
    reply replaces it. */
class ChatMessageComponent : public juce::Component, private juce::Timer
{
public:
    ChatMessageComponent(const juce::String& text, bool isUser, bool isThinking);
    ~ChatMessageComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** The font every bubble shows its text in. */
    static juce::Font bodyFont() { return juce::Font(16.0f, juce::Font::plain); }

    /** The bubble's height at that width: its text as the body editor wraps it at the width the
        bubble gives the editor, plus the caption and margins. */
    int heightForWidth(int width);

    // The most of a message a bubble shows. A text editor lays out and paints its whole text on
    // the message thread, and an answer can be megabytes long; the rest is cut with a note.
    static constexpr int maxShownCharacters = 20000;

    const juce::String messageText; // what the bubble shows: the message, cut to maxShownCharacters
    const bool isUser;
    const bool isThinking;
    float pulse = 0.0f;
    juce::TextEditor bodyEditor;

private:
    void timerCallback() override;
    /** Gives a right-justified editor its text broken for its width (RightAlignedWrap.h). */
    void layOutBody();

    int wrappedForWidth = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ChatMessageComponent)
};
} // namespace Kordo::UI
