#pragma once

#include "ui/shell/RepaintOnChange.h"
#include "ui/shell/TimerWhileShowing.h"

#include <juce_gui_basics/juce_gui_basics.h>

class KordoAudioProcessor;

namespace Kordo::UI
{
/** The tuner display shown in the logo's place while the tuner is on: note, frequency and a
    needle for the deviation in cents, read from the engine's published reading at 20 Hz while it
    is shown and redrawn when what it shows has changed. */
class TunerComponent : public juce::Component, public juce::Timer
{
public:
    explicit TunerComponent(KordoAudioProcessor& processor);

    void paint(juce::Graphics& g) override;
    void timerCallback() override;

private:
    /** What a paint would show now: detection, note, frequency to the decimal shown, and the
        deviation to a tenth of a cent (finer than the needle moves on any width). */
    struct Shown
    {
        bool detected = false;
        int note = -1;
        int decihertz = 0;
        int deciCents = 0;
        bool operator==(const Shown& other) const
        {
            return detected == other.detected && note == other.note && decihertz == other.decihertz
                   && deciCents == other.deciCents;
        }
    };
    Shown readingShownNow() const;

    KordoAudioProcessor& processor;
    RepaintOnChange<Shown> shownReading;
    TimerWhileShowing polling { *this, *this, 50 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TunerComponent)
};
} // namespace Kordo::UI
