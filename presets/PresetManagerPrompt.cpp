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
        if (result == VarnAmp::UnsavedChangesModal::save)
        {
            const bool isNew = currentPresetName.isEmpty();
            if (! savePreset(isNew ? freeUserPresetName() : currentPresetName,
                             currentCategory.isEmpty() ? juce::String("User") : currentCategory, currentPack))
            {
                run(onCancel);
                return;
            }
            // A rig that was no stored preset got a name the player never typed: they hear which,
            // and where, as a save onto a factory preset says where its copy went.
            if (isNew)
            {
                const auto saved = getCurrentPreset();
                notify([&saved](Listener& listener) { listener.onSavedAsNew(saved.name, saved.category, saved.file); });
            }
        }
        run(onProceed);
    });
}
} // namespace Kordo::AI
