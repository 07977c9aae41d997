#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Kordo::UI
{
/** The two-button alert windows of the preset bar and the browser: a heading, a message, the
    confirming button (result 1, Return) and CANCEL (result 0, Escape). The owner keeps this as a
    member; dialogs still open when it dies are deleted with it and their answer does nothing. */
class ConfirmationDialogs
{
public:
    explicit ConfirmationDialogs(juce::Component& owner);
    ~ConfirmationDialogs();

    /** A dialog drawn with the owner's look-and-feel, placed over `associated` (or centred). */
    juce::AlertWindow* make(const juce::String& heading, const juce::String& message, juce::Component* associated) const;

    /** Adds the two buttons and shows the dialog without blocking; `onConfirm` runs only on the
        confirming answer, `onCancel` (when given) on any other, each only while the owner exists. */
    void show(juce::AlertWindow* dialog, const juce::String& confirmText, std::function<void(juce::AlertWindow&)> onConfirm,
              std::function<void()> onCancel = {});

    /** make + show for a plain question without fields. */
    void ask(const juce::String& heading, const juce::String& message, const juce::String& confirmText,
             std::function<void()> onConfirm, std::function<void()> onCancel = {});

private:
    juce::Component& owner;
    juce::Array<juce::Component::SafePointer<juce::AlertWindow>> openDialogs;

    JUCE_DECLARE_NON_COPYABLE(ConfirmationDialogs)
};
} // namespace Kordo::UI
