#include "ui/shell/FieldCaret.h"

namespace Kordo::UI
{
FieldCaret::FieldCaret(juce::Component* keyFocusOwner) : juce::CaretComponent(keyFocusOwner), field(keyFocusOwner)
{
    if (keyFocusOwner != nullptr)
        blinking = std::make_unique<TimerWhileShowing>(*keyFocusOwner, blinkTick, blinkIntervalMs);
}

FieldCaret::~FieldCaret() = default;

void FieldCaret::setCaretPosition(const juce::Rectangle<int>& characterArea)
{
    // The framework's version would start its own timer here.
    placedAtMs = juce::Time::getMillisecondCounter();
    setVisible(fieldHasKeys());
    setBounds(characterArea.withWidth(2));
}

bool FieldCaret::fieldHasKeys() const
{
    return field == nullptr || (field->hasKeyboardFocus(false) && ! field->isCurrentlyBlockedByAnotherModalComponent());
}

void FieldCaret::blink()
{
    // A caret just moved (a key typed, a click) stays lit for a whole blink first.
    if (isVisible() && juce::Time::getMillisecondCounter() - placedAtMs < static_cast<juce::uint32>(blinkIntervalMs))
        return;
    setVisible(fieldHasKeys() && ! isVisible());
}
} // namespace Kordo::UI
