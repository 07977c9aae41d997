#pragma once

// The preset bar's and the browser's questions are alert windows of their own: these answer them
// as a player does, with the pointer and the keys delivered through the alert's own window.

#include "support/WindowHarness.h"
#include "ui/PopupMenuTestKit.h"

#include <gtest/gtest.h>

namespace varn::test
{
/** The alert window that is open now, once it is up; null when none came. */
inline juce::AlertWindow* openAlert()
{
    WindowHarness::pumpUntil([] { return dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent()) != nullptr; },
                             10000);
    return dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
}

/** The alert's text blocks and buttons, in its order: what the player reads. */
inline juce::StringArray alertTexts(juce::AlertWindow& alert)
{
    juce::StringArray texts;
    for (auto* child : alert.getChildren())
    {
        if (auto* block = dynamic_cast<juce::TextEditor*>(child); block != nullptr && block->isReadOnly())
            texts.add(block->getText());
        else if (auto* button = dynamic_cast<juce::TextButton*>(child))
            texts.add("[" + button->getButtonText() + "]");
    }
    return texts;
}

/** A picture of the alert as the X server shows it, once it has painted itself there: its
    bottom-left corner, clear of text and buttons, shows its background, and its first button's
    face stands out from it (a dark window under the alert would pass the first test alone). */
inline void snapshotAlert(WindowHarness& harness, juce::AlertWindow& alert, const juce::String& suffix)
{
    focusWindow(alert);
    const auto background = alert.findColour(juce::AlertWindow::backgroundColourId);
    const auto* button = findChild<juce::TextButton>(alert);
    ASSERT_NE(button, nullptr);
    const auto face = alert.getLocalPoint(button, juce::Point<int>(4, button->getHeight() / 2));
    const bool painted = WindowHarness::pumpUntil([&] {
        const auto image = juce::ImageFileFormat::loadFrom(harness.snapshotOf(alert, suffix));
        return image.isValid() && colourDistance(image.getPixelAt(4, image.getHeight() - 4), background) <= 8
               && colourDistance(image.getPixelAt(face.x, face.y), background) > 8;
    }, 10000);
    EXPECT_TRUE(painted) << "the alert never showed on the screen";
}

/** A press and release at a point of the alert, through its own window. */
inline void pressInAlert(juce::AlertWindow& alert, juce::Component& target)
{
    auto* peer = alert.getPeer();
    ASSERT_NE(peer, nullptr);
    focusWindow(alert);
    const auto at = alert.getLocalPoint(&target, target.getLocalBounds().getCentre()).toFloat();
    for (const auto buttons : { 0, static_cast<int>(juce::ModifierKeys::leftButtonModifier), 0 })
    {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys(buttons);
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(buttons),
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               juce::Time::currentTimeMillis());
    }
    WindowHarness::pump(20);
}

/** Clicks the alert's button of that text and waits until the alert has answered and gone (its
    answer may already have opened the next one). */
inline void clickAlertButton(juce::AlertWindow& alert, const juce::String& text)
{
    auto* button = dynamic_cast<juce::TextButton*>(findChildWithText(alert, text));
    ASSERT_NE(button, nullptr) << "no button " << text;
    juce::Component::SafePointer<juce::AlertWindow> open(&alert);
    pressInAlert(alert, *button);
    EXPECT_TRUE(WindowHarness::pumpUntil([&open] { return open == nullptr; })) << "still open after " << text;
}

/** Clicks into a field of the alert (a text editor, or an editable combo box's text), selects
    what it holds and types `text` over it key by key. */
inline void typeIntoAlert(juce::AlertWindow& alert, juce::Component& field, const juce::String& text)
{
    pressInAlert(alert, field);
    auto* editor = dynamic_cast<juce::TextEditor*>(&field);
    if (editor == nullptr)
        editor = findChild<juce::TextEditor>(field); // the editor an editable label opens
    ASSERT_NE(editor, nullptr) << "no text field to type into";
    auto* peer = alert.getPeer();
    ASSERT_NE(peer, nullptr);
    editor->grabKeyboardFocus();
    peer->handleKeyPress(juce::KeyPress('a', juce::ModifierKeys::commandModifier, 0));
    for (auto c : text)
        peer->handleKeyPress(juce::KeyPress(0, juce::ModifierKeys(), c));
    // A combo box takes typed text as its own once Return ends the typing; in a text field of the
    // alert, Return would answer the alert instead.
    if (dynamic_cast<juce::ComboBox*>(&field) != nullptr)
        peer->handleKeyPress(juce::KeyPress(juce::KeyPress::returnKey));
    WindowHarness::pump(20);
}
} // namespace varn::test
