#include "presets/PresetManager.h"

#include "presets/UnsavedChangesModal.h"

namespace Kordo::AI
{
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
            && ! savePreset(currentPresetName.isEmpty() ? juce::String("User Preset") : currentPresetName,
                            currentCategory.isEmpty() ? juce::String("User") : currentCategory, currentPack))
        {
            run(onCancel);
            return;
        }
        run(onProceed);
    });
}
} // namespace Kordo::AI
