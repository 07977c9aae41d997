#pragma once

#include "processor/ParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>

/** The smallest processor that can own the parameter state, so the layout and the push can be
    tested without the real plug-in. */
class ParamsTestProcessor : public juce::AudioProcessor
{
public:
    ParamsTestProcessor() : ParamsTestProcessor(varn::createParameterLayout()) {}
    /** Another parameter set, for code that must cope with a state lacking some parameters. */
    explicit ParamsTestProcessor(juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : state(*this, nullptr, "PARAMETERS", std::move(layout))
    {
    }

    const juce::String getName() const override { return "ParamsTest"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

    juce::RangedAudioParameter& parameter(const juce::String& id)
    {
        auto* p = state.getParameter(id);
        jassert(p != nullptr);
        return *p;
    }

    /** Moves a parameter the way a host would, to a value in its own unit. */
    void set(const juce::String& id, float value)
    {
        auto& p = parameter(id);
        p.setValueNotifyingHost(p.convertTo0to1(value));
    }

    juce::AudioProcessorValueTreeState state;
};
