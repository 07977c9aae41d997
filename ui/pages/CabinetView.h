#pragma once

#include "ui/shell/PagePlaceholder.h"

#include <functional>

class KordoAudioProcessor;

namespace Kordo::UI
{
/** The CABINET page. Until its controls arrive it is a titled placeholder that names the custom
    impulse-response file in use and hands a chosen file to the editor through onLoadCustomIr. */
class CabinetView : public ModulePagePlaceholder
{
public:
    CabinetView(juce::AudioProcessorValueTreeState& state, KordoAudioProcessor& processor,
                const juce::String& customFilePath, std::function<void(const juce::String&)> onLoadCustomIr);

    /** The page's answer to a file picked in its chooser: an existing file goes to
        onLoadCustomIr and its name is shown; anything else changes nothing. */
    void customFileChosen(const juce::File& file);

    void paint(juce::Graphics& g) override;

    class CabinetGallery;

    std::function<void(const juce::String&)> onLoadCustomIr;

private:
    juce::AudioProcessorValueTreeState& parameterState;
    KordoAudioProcessor& processor;
    juce::String customFileName;
};
} // namespace Kordo::UI
