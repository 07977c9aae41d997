#include "presets/PresetBar.h"

namespace Kordo::UI
{
PresetBar::PresetBar(Kordo::AI::PresetManager& manager) : presetManager(manager)
{
    nameButton.onClick = [this] {
        if (onOpenBrowser)
            onOpenBrowser();
    };
    addAndMakeVisible(nameButton);
}

PresetBar::~PresetBar() = default;

void PresetBar::resized()
{
    nameButton.setBounds(getLocalBounds());
}
} // namespace Kordo::UI
