#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class KordoAudioProcessor;

/** The editor window. Its pages arrive with the editor shell; until then it is an empty,
    correctly sized window so hosts can open and close it safely. */
class KordoAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit KordoAudioProcessorEditor(KordoAudioProcessor& owner);
    ~KordoAudioProcessorEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override {}

private:
    KordoAudioProcessor& audioProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KordoAudioProcessorEditor)
};
