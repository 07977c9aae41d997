#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Kordo::AI
{
class PresetManager;
}

namespace Kordo::UI
{
/** The preset strip under the header. Until the preset buttons arrive it holds the name button,
    which opens the preset browser through onOpenBrowser. */
class PresetBar : public juce::Component
{
public:
    explicit PresetBar(Kordo::AI::PresetManager& presetManager);
    ~PresetBar() override;

    void resized() override;

    /** Set by the owner; a click on the preset name calls it. */
    std::function<void()> onOpenBrowser;

private:
    Kordo::AI::PresetManager& presetManager;
    juce::TextButton nameButton { "SELECT PRESET..." };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetBar)
};
} // namespace Kordo::UI
