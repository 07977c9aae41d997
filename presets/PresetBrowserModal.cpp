#include "presets/PresetBrowserModal.h"

#include "ui/shell/KelvarisLookAndFeel.h"

namespace Kordo::UI
{
namespace
{
constexpr int panelMargin = 40;
constexpr int titleHeight = 50;
} // namespace

PresetBrowserModal::PresetBrowserModal(Kordo::AI::PresetManager& manager) : presetManager(manager)
{
    closeButton.onClick = [this] { close(); };
    addAndMakeVisible(closeButton);
    setWantsKeyboardFocus(true);
}

PresetBrowserModal::~PresetBrowserModal() = default;

void PresetBrowserModal::refreshLibrary(const juce::String& presetName, const juce::String& category)
{
    ++libraryRefreshes;
    if (presetName.isNotEmpty())
        selectedPreset = presetName;
    if (category.isNotEmpty())
        selectedCategory = category;
    repaint();
}

juce::Rectangle<int> PresetBrowserModal::panelBounds() const { return getLocalBounds().reduced(panelMargin); }

void PresetBrowserModal::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black.withAlpha(0.7f));
    const auto panel = panelBounds().toFloat();
    g.setColour(juce::Colour(KelvarisLookAndFeel::windowBackground));
    g.fillRoundedRectangle(panel, 8.0f);
    g.setColour(juce::Colour(KelvarisLookAndFeel::accent).withAlpha(0.5f));
    g.drawRoundedRectangle(panel, 8.0f, 1.0f);

    g.setColour(juce::Colour(KelvarisLookAndFeel::accent));
    g.setFont(juce::Font(20.0f, juce::Font::bold));
    g.drawText("RigVault", panelBounds().removeFromTop(titleHeight).reduced(20, 0), juce::Justification::centredLeft,
               true);
}

void PresetBrowserModal::resized()
{
    closeButton.setBounds(panelBounds().removeFromTop(titleHeight).removeFromRight(110).reduced(10));
}

void PresetBrowserModal::mouseDown(const juce::MouseEvent& event)
{
    if (! panelBounds().contains(event.getPosition()))
        close();
}

bool PresetBrowserModal::keyPressed(const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey)
        return false;
    close();
    return true;
}

void PresetBrowserModal::close()
{
    if (onClose)
        onClose();
}
} // namespace Kordo::UI
