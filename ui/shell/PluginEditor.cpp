#include "ui/shell/PluginEditor.h"

#include "processor/PluginProcessor.h"

KordoAudioProcessorEditor::KordoAudioProcessorEditor(KordoAudioProcessor& owner)
    : juce::AudioProcessorEditor(owner), audioProcessor(owner)
{
    setSize(1200, 800);
}

KordoAudioProcessorEditor::~KordoAudioProcessorEditor() = default;

void KordoAudioProcessorEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff1b1d21));
}
