#include "presets/UnsavedChangesModal.h"

#include <utility>

namespace VarnAmp
{
namespace
{
// The card keeps 16 pixels of dimmed window on each side, and stops growing at 520.
constexpr int cardMargin = 32, widestWindow = 552, cardHeight = 176;
constexpr float cornerRadius = 8.0f;
constexpr int buttonWidth = 92, buttonHeight = 32, buttonTop = 128;
const juce::Colour accent { 0xffffb040 };

void styleButton(juce::TextButton& button, juce::uint32 background, juce::uint32 textOff, juce::uint32 textOn)
{
    button.setColour(juce::TextButton::buttonColourId, juce::Colour(background));
    button.setColour(juce::TextButton::textColourOffId, juce::Colour(textOff));
    button.setColour(juce::TextButton::textColourOnId, juce::Colour(textOn));
}
} // namespace

UnsavedChangesModal::UnsavedChangesModal(const juce::String& name, std::function<void(int)> resultCallback)
    : presetName(name), onResult(std::move(resultCallback))
{
    setAlwaysOnTop(true);
    setWantsKeyboardFocus(true);

    styleButton(saveButton, 0xff1e1e24, 0xffff8c00, 0xffffa533);
    styleButton(discardButton, 0xff1e1e24, 0xffff3311, 0xffff3311);
    styleButton(cancelButton, 0xff18181c, 0xffa0a0b0, 0xffc8c8d0);
    saveButton.onClick = [this] { answer(save); };
    discardButton.onClick = [this] { answer(discard); };
    cancelButton.onClick = [this] { answer(cancel); };
    for (auto* button : { &saveButton, &discardButton, &cancelButton })
        addAndMakeVisible(button);
}

UnsavedChangesModal::~UnsavedChangesModal()
{
    setLookAndFeel(nullptr);
    if (watched != nullptr)
        watched->removeComponentListener(this);
}

void UnsavedChangesModal::show(juce::Component* parent, const juce::String& presetName, std::function<void(int)> onResult)
{
    if (parent == nullptr)
    {
        if (onResult)
            onResult(discard);
        return;
    }

    auto* host = parent->getTopLevelComponent();
    if (host == nullptr)
        host = parent;

    auto* dialog = new UnsavedChangesModal(presetName, std::move(onResult));
    dialog->watched = parent;
    parent->addComponentListener(dialog);
    // A plug-in's top level is the host wrapper, which does not carry the editor's look.
    dialog->setLookAndFeel(&parent->getLookAndFeel());
    host->addAndMakeVisible(dialog);
    dialog->setBounds(host->getLocalBounds());

    // The keyboard goes back where it was once the question is answered: a player stepping
    // through presets with the arrow keys goes on without a click.
    juce::Component::SafePointer<juce::Component> focusBefore(juce::Component::getCurrentlyFocusedComponent());
    juce::Component::SafePointer<juce::Component> asking(parent);

    // The modal callback deletes the dialog rather than the modal manager: the manager gives up
    // deleting a component whose parent went first, as the host's window may when it closes.
    juce::Component::SafePointer<UnsavedChangesModal> owned(dialog);
    dialog->enterModalState(true, juce::ModalCallbackFunction::create([owned, focusBefore, asking](int) {
        delete owned.getComponent();
        if (focusBefore != nullptr && focusBefore->isShowing())
            focusBefore->grabKeyboardFocus();
        else if (asking != nullptr && asking->isShowing() && asking->getWantsKeyboardFocus())
            asking->grabKeyboardFocus();
    }), false);
    dialog->grabKeyboardFocus();
}

juce::Rectangle<int> UnsavedChangesModal::cardBounds(int width, int height)
{
    const int cardWidth = juce::jmin(width, widestWindow) - cardMargin;
    return { (width - cardWidth) / 2, (height - cardHeight) / 2, cardWidth, cardHeight };
}

void UnsavedChangesModal::answer(int result)
{
    // An answer is given once; a second click before the dialog is gone does nothing.
    if (auto callback = std::exchange(onResult, nullptr))
        callback(result);
    exitModalState(result);
}

void UnsavedChangesModal::componentBeingDeleted(juce::Component&)
{
    // The window that asked is closing: nobody is left to act on an answer, and its look goes.
    watched = nullptr;
    onResult = nullptr;
    setLookAndFeel(nullptr);
    exitModalState(cancel);
}

bool UnsavedChangesModal::keyPressed(const juce::KeyPress& key)
{
    const bool plain = ! key.getModifiers().isAnyModifierKeyDown();
    if (plain && key.getKeyCode() == juce::KeyPress::returnKey)
        answer(save);
    else if (plain && key.getKeyCode() == juce::KeyPress::escapeKey)
        answer(cancel);
    else if (key.getKeyCode() == 'd' || key.getKeyCode() == 'D')
        answer(discard);
    else
        return false;
    return true;
}

void UnsavedChangesModal::resized()
{
    const auto card = cardBounds(getWidth(), getHeight());
    const int right = card.getRight();
    const int y = card.getY() + buttonTop;
    saveButton.setBounds(right - 320, y, buttonWidth, buttonHeight);
    discardButton.setBounds(right - 218, y, buttonWidth, buttonHeight);
    cancelButton.setBounds(right - 116, y, buttonWidth, buttonHeight);
}

void UnsavedChangesModal::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black.withAlpha(0.65f));

    const auto card = cardBounds(getWidth(), getHeight()).toFloat();
    const float x = card.getX(), y = card.getY(), w = card.getWidth();
    g.setColour(juce::Colours::black.withAlpha(0.7f));
    g.fillRoundedRectangle(x, y + 6.0f, w, static_cast<float>(cardHeight), cornerRadius);
    g.setColour(juce::Colour(0xff121215));
    g.fillRoundedRectangle(card, cornerRadius);
    g.setColour(accent.withAlpha(0.35f));
    g.drawRoundedRectangle(x + 0.5f, y + 0.5f, juce::jmax(w - 1.0f, 0.0f), cardHeight - 1.0f, cornerRadius, 1.0f);
    g.setColour(juce::Colours::white.withAlpha(0.06f));
    g.drawLine(x + 8.0f, y + 1.0f, x + w - 8.0f, y + 1.0f, 1.0f);

    const juce::Rectangle<float> icon(x + 24.0f, y + 20.0f, 34.0f, 34.0f);
    g.setColour(accent.withAlpha(0.12f));
    g.fillEllipse(icon);
    g.setColour(accent.withAlpha(0.4f));
    g.drawEllipse(icon, 1.2f);
    g.setColour(accent);
    g.setFont(juce::Font(17.0f, juce::Font::bold));
    g.drawText("?", icon, juce::Justification::centred, false);

    const int cx = juce::roundToInt(x), cy = juce::roundToInt(y), cw = juce::roundToInt(w);
    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(15.0f, juce::Font::bold));
    g.drawText("UNSAVED CHANGES", cx + 72, cy + 26, cw - 94, 22, juce::Justification::centredLeft, true);

    const auto shown = presetName.isEmpty() ? juce::String("Current Rig") : presetName;
    g.setColour(juce::Colour(0xffc8c8d0));
    g.setFont(juce::Font(13.5f));
    g.drawFittedText("You have unsaved changes on '" + shown + "'. Would you like to save them before switching?",
                     cx + 72, cy + 60, cw - 109, 48, juce::Justification::topLeft, 2, 0.95f);
}
} // namespace VarnAmp
