#pragma once

#include "ui/shell/TimerWhileShowing.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Kordo::UI
{
/** The text caret of every text field the look-and-feel draws: a thin bar beside the character
    it stands at, blinking every 380 ms while its field has the keys.

    The framework's caret starts a timer of its own as soon as its field is laid out and keeps it
    running for the field's life, whether the field has the keys, is on screen or sits in a
    minimised window: each hidden field of an overlay woke the program 2.6 times a second for
    nothing. This caret never starts that timer; its blink rides on the window's frames, only
    while its field is on screen (TimerWhileShowing), and costs no wake-up of its own. */
class FieldCaret : public juce::CaretComponent
{
public:
    explicit FieldCaret(juce::Component* keyFocusOwner);
    ~FieldCaret() override;

    /** Places the caret at `characterArea` and shows it at once where its field has the keys,
        as a player who moves the caret expects to see it. */
    void setCaretPosition(const juce::Rectangle<int>& characterArea) override;

    static constexpr int blinkIntervalMs = 380;

    /** Whether the blink is ticking now: only while the field is on screen. */
    bool isBlinking() const noexcept { return blinking != nullptr && blinking->isTicking(); }

private:
    struct Blink : juce::Timer
    {
        explicit Blink(FieldCaret& c) : caret(c) {}
        void timerCallback() override { caret.blink(); }
        FieldCaret& caret;
    };

    bool fieldHasKeys() const;
    void blink();

    juce::Component::SafePointer<juce::Component> field;
    juce::uint32 placedAtMs = 0;
    Blink blinkTick { *this };
    std::unique_ptr<TimerWhileShowing> blinking; // watches the field, once there is one

    JUCE_DECLARE_NON_COPYABLE(FieldCaret)
};
} // namespace Kordo::UI
