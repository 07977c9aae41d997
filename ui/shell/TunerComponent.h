#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KordoAudioProcessor;

namespace Kordo::UI
{
/** The tuner display shown in the logo's place while the tuner is on: note, frequency and a
    needle for the deviation in cents, read from the engine's published reading at 20 Hz. */
class TunerComponent : public juce::Component, public juce::Timer
{
public:
    explicit TunerComponent(KordoAudioProcessor& processor);

    void paint(juce::Graphics& g) override;
    void timerCallback() override { repaint(); }

private:
    KordoAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TunerComponent)
};
} // namespace Kordo::UI
