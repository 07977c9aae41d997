#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace VarnAmp
{
/** The save / discard / cancel question laid over the whole plug-in window before a stored
    preset replaces a rig with unsaved changes. Result codes: 0 cancel, 1 save, 2 discard. It
    exists only while modal and deletes itself when answered. */
class UnsavedChangesModal : public juce::Component, private juce::ComponentListener
{
public:
    enum Result
    {
        cancel = 0,
        save = 1,
        discard = 2
    };

    UnsavedChangesModal(const juce::String& presetName, std::function<void(int)> onResult);
    ~UnsavedChangesModal() override;

    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;

    /** Opens the dialog over `parent`'s window and returns at once; without a parent the answer
        is "discard", at once. Should `parent` be deleted before the user answers, the dialog
        closes without calling `onResult`: the answer's target is gone. */
    static void show(juce::Component* parent, const juce::String& presetName, std::function<void(int)> onResult);

    /** The card in a dialog of the given size. */
    static juce::Rectangle<int> cardBounds(int width, int height);

private:
    void answer(int result);
    void componentBeingDeleted(juce::Component& component) override;

    juce::String presetName;
    std::function<void(int)> onResult;
    juce::TextButton saveButton { "SAVE" }, discardButton { "DISCARD" }, cancelButton { "CANCEL" };
    juce::Component::SafePointer<juce::Component> watched;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(UnsavedChangesModal)
};
} // namespace VarnAmp
