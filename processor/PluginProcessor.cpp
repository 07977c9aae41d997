#include "processor/PluginProcessor.h"

KordoAudioProcessor::KordoAudioProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true))
{
}

KordoAudioProcessor::~KordoAudioProcessor() = default;

juce::AudioProcessorEditor* KordoAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor(*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KordoAudioProcessor();
}
