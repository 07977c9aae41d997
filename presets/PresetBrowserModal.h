#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Kordo::AI
{
class PresetManager;
}

namespace Kordo::UI
{
/** The preset browser over the whole window: a dimmed backdrop and a centred panel. Until the
    library lists arrive the panel holds its title and CLOSE; CLOSE, Escape and a click outside
    the panel call onClose. */
class PresetBrowserModal : public juce::Component
{
public:
    explicit PresetBrowserModal(Kordo::AI::PresetManager& presetManager);
    ~PresetBrowserModal() override;

    /** Reloads the library, selecting the given preset and category when they are not empty. */
    void refreshLibrary(const juce::String& presetName, const juce::String& category);

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& event) override;
    bool keyPressed(const juce::KeyPress& key) override;

    std::function<void()> onClose;

    int libraryRefreshes = 0;
    juce::String selectedPreset;
    juce::String selectedCategory;

private:
    juce::Rectangle<int> panelBounds() const;
    void close();

    Kordo::AI::PresetManager& presetManager;
    juce::TextButton closeButton { "CLOSE" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetBrowserModal)
};
} // namespace Kordo::UI
