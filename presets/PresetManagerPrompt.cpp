#include "presets/PresetManager.h"

#include "presets/UnsavedChangesModal.h"

namespace Kordo::AI
{
juce::String PresetManager::freeUserPresetName() const
{
    // A rig that is no stored preset is saved as a new one: an earlier "User Preset" is the
    // player's and is never written over unasked.
    juce::String name { "User Preset" };
    for (int n = 2; ! findNamesake(name, "User").isEmpty(); ++n)
        name = "User Preset " + juce::String(n);
    return name;
}

void PresetManager::promptDiscardUnsavedChanges(juce::Component* parent, std::function<void()> onProceed,
                                                std::function<void()> onCancel)
{
    const auto run = [](const std::function<void()>& action) {
        if (action)
            action();
    };

    if (! unsavedChanges || parent == nullptr)
    {
        run(onProceed);
        return;
    }

    const auto shownName = currentPresetName.isEmpty() ? juce::String("Current Rig") : currentPresetName;
    VarnAmp::UnsavedChangesModal::show(parent, shownName, [this, run, onProceed, onCancel](int result) {
        if (result != VarnAmp::UnsavedChangesModal::save && result != VarnAmp::UnsavedChangesModal::discard)
        {
            run(onCancel);
            return;
        }
        // A save that wrote nothing (its listeners say why) keeps the player on the edited rig: the
        // next preset would replace edits that exist nowhere else.
        if (result == VarnAmp::UnsavedChangesModal::save
            && ! savePreset(currentPresetName.isEmpty() ? freeUserPresetName() : currentPresetName,
                            currentCategory.isEmpty() ? juce::String("User") : currentCategory, currentPack))
        {
            run(onCancel);
            return;
        }
        run(onProceed);
    });
}
} // namespace Kordo::AI
