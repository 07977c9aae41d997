#include "assistant/ChatMessageComponent.h"

#include "assistant/ChatPalette.h"
#include "assistant/RightAlignedWrap.h"
#include "assistant/TextExcerpt.h"

namespace Kordo::UI
{
namespace
{
constexpr float corner = 12.0f;
constexpr int captionHeight = 15;
constexpr int bodyInset = 10;
constexpr int pulseIntervalMs = 50;
constexpr float pulseStep = 0.05f; // one full pulse a second at the interval above
} // namespace

ChatMessageComponent::ChatMessageComponent(const juce::String& text, bool user, bool thinking)
    : messageText(Kordo::AI::excerptOf(text, maxShownCharacters)), isUser(user), isThinking(thinking)
{
    bodyEditor.setReadOnly(true);
    bodyEditor.setMultiLine(true, true);
    bodyEditor.setScrollbarsShown(false);
    bodyEditor.setCaretVisible(false);
    bodyEditor.setAlpha(0.9f);
    bodyEditor.setFont(bodyFont());
    bodyEditor.setColour(juce::TextEditor::textColourId, juce::Colours::white);
    bodyEditor.setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    bodyEditor.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    bodyEditor.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    bodyEditor.setJustification(isUser ? juce::Justification::topRight : juce::Justification::topLeft);
    // A right-justified text is laid out for the width it gets (layOutBody).
    if (! isUser)
        bodyEditor.setText(messageText, false);
    addAndMakeVisible(bodyEditor);

    if (isThinking)
        startTimer(pulseIntervalMs);
}

ChatMessageComponent::~ChatMessageComponent() { stopTimer(); }

void ChatMessageComponent::timerCallback()
{
    pulse += pulseStep;
    if (pulse > 1.0f)
        pulse = 0.0f;
    repaint();
}

void ChatMessageComponent::paint(juce::Graphics& g)
{
    const auto card = getLocalBounds().toFloat().reduced(2.0f);

    juce::Colour fill;
    if (isUser)
        fill = ChatPalette::orange.withAlpha(0.2f);
    else if (isThinking)
        fill = juce::Colours::white.withAlpha(juce::jlimit(0.0f, 1.0f, 0.05f + 0.1f * std::sin(juce::MathConstants<float>::twoPi * pulse)));
    else
        fill = juce::Colours::white.withAlpha(0.05f);
    g.setColour(fill);
    g.fillRoundedRectangle(card, corner);

    g.setColour(isUser ? ChatPalette::orange.withAlpha(0.4f) : juce::Colours::white.withAlpha(0.1f));
    g.drawRoundedRectangle(card, corner, 1.5f);

    g.setFont(juce::Font(10.0f, juce::Font::bold));
    const float captionHeightHere = juce::jmin(card.getHeight(), (float) captionHeight);
    if (isUser)
    {
        const float width = juce::jmin(card.getWidth(), 40.0f);
        g.setColour(ChatPalette::orange.withAlpha(0.8f));
        g.drawText("YOU", juce::Rectangle<float>(card.getRight() - width, card.getY(), width, captionHeightHere),
                   juce::Justification::centredRight, true);
    }
    else
    {
        g.setColour(juce::Colours::orange.withAlpha(0.8f));
        g.drawText("AI STRATEGIST", card.withSize(juce::jmin(card.getWidth(), 100.0f), captionHeightHere),
                   juce::Justification::centredLeft, true);
    }
}

int ChatMessageComponent::heightForWidth(int width)
{
    // Measured by the editor that draws the text, at the width resized() gives it: a text laid
    // out apart from it wraps at other points, and a bubble sized that way cuts lines off.
    bodyEditor.setSize(juce::jmax(0, width - 2 * bodyInset), juce::jmax(1, bodyEditor.getHeight()));
    layOutBody();
    // The editor's text height includes its top indent; the same again stays free below.
    return 2 * bodyInset + captionHeight + bodyEditor.getBorder().getTopAndBottom() + bodyEditor.getTextHeight()
           + bodyEditor.getTopIndent();
}

void ChatMessageComponent::resized()
{
    bodyEditor.setBounds(getLocalBounds().reduced(bodyInset).withTrimmedTop(captionHeight));
    layOutBody();
}

void ChatMessageComponent::layOutBody()
{
    if (! isUser || bodyEditor.getWidth() == wrappedForWidth)
        return;
    wrappedForWidth = bodyEditor.getWidth();
    // The room the editor wraps in: its width less its border, its indent and the two pixels it
    // keeps for the caret.
    constexpr int caretRoom = 2;
    const int textWidth = wrappedForWidth - bodyEditor.getBorder().getLeftAndRight() - bodyEditor.getLeftIndent() - caretRoom;
    bodyEditor.setText(wrapForRightAlignment(messageText, bodyFont(), (float) juce::jmax(1, textWidth)), false);
}
} // namespace Kordo::UI
