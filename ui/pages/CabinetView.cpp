#include "ui/pages/CabinetView.h"

#include "ui/shell/KelvarisLookAndFeel.h"

#include <utility>

namespace Kordo::UI
{
CabinetView::CabinetView(juce::AudioProcessorValueTreeState& state, KordoAudioProcessor& owner,
                         const juce::String& customFilePath, std::function<void(const juce::String&)> loadCustomIr)
    : ModulePagePlaceholder("CABINET"), onLoadCustomIr(std::move(loadCustomIr)), parameterState(state),
      processor(owner)
{
    if (customFilePath.isNotEmpty())
        customFileName = juce::File(customFilePath).getFileName();
}

void CabinetView::customFileChosen(const juce::File& file)
{
    if (! file.existsAsFile())
        return;
    if (onLoadCustomIr)
        onLoadCustomIr(file.getFullPathName());
    customFileName = file.getFileName();
    repaint();
}

void CabinetView::paint(juce::Graphics& g)
{
    ModulePagePlaceholder::paint(g);
    if (customFileName.isEmpty())
        return;
    g.setColour(juce::Colour(KelvarisLookAndFeel::mainText));
    g.setFont(juce::Font(14.0f));
    g.drawText("Custom IR: " + customFileName, getLocalBounds().withTrimmedTop(60).removeFromTop(24).reduced(20, 0),
               juce::Justification::centredLeft, true);
}
} // namespace Kordo::UI
