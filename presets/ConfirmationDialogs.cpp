#include "presets/ConfirmationDialogs.h"

#include "ui/shell/NameFont.h"
#include "ui/shell/RepaintingAlertWindow.h"

#include <memory>

namespace Kordo::UI
{
ConfirmationDialogs::ConfirmationDialogs(juce::Component& ownerComponent) : owner(ownerComponent) {}

ConfirmationDialogs::~ConfirmationDialogs()
{
    // An open dialog must not outlive its owner (it draws with the editor's look-and-feel, and its
    // answer would act for a closed window).
    for (auto& dialog : openDialogs)
        delete dialog.getComponent();
}

juce::AlertWindow* ConfirmationDialogs::make(const juce::String& heading, const juce::String& message,
                                             juce::Component* associated) const
{
    auto* dialog = new RepaintingAlertWindow({}, {}, juce::MessageBoxIconType::NoIcon, associated);
    dialog->setLookAndFeel(&owner.getLookAndFeel());
    dialog->addTextBlock(heading);
    dialog->addTextBlock(message);
    return dialog;
}

void ConfirmationDialogs::show(juce::AlertWindow* dialog, const juce::String& confirmText,
                               std::function<void(juce::AlertWindow&)> onConfirm, std::function<void()> onCancel)
{
    // A preset's name in a question or a field (Japanese, an emoji) in a typeface that holds it;
    // before the buttons, whose adding lays the dialog out for the texts as they are then.
    for (auto* child : dialog->getChildren())
        if (auto* field = dynamic_cast<juce::TextEditor*>(child))
            NameFont::fitField(*field, dialog->getLookAndFeel().getAlertWindowMessageFont(), ! field->isReadOnly());
    dialog->addButton(confirmText, 1, juce::KeyPress(juce::KeyPress::returnKey));
    dialog->addButton("CANCEL", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    openDialogs.removeAllInstancesOf(nullptr);
    openDialogs.add(dialog);

    juce::Component::SafePointer<juce::Component> alive(&owner);
    juce::Component::SafePointer<juce::AlertWindow> window(dialog);
    dialog->enterModalState(true, juce::ModalCallbackFunction::create([alive, window, onConfirm, onCancel](int result) {
        // The owner deletes a dialog still open when it closes; then there is nothing left to do.
        std::unique_ptr<juce::AlertWindow> owned(window.getComponent());
        if (owned == nullptr || alive == nullptr)
            return;
        if (result == 1)
            onConfirm(*owned);
        else if (onCancel)
            onCancel();
    }), false);
}

void ConfirmationDialogs::ask(const juce::String& heading, const juce::String& message, const juce::String& confirmText,
                              std::function<void()> onConfirm, std::function<void()> onCancel)
{
    show(make(heading, message, &owner), confirmText, [onConfirm](juce::AlertWindow&) { onConfirm(); }, std::move(onCancel));
}
} // namespace Kordo::UI
