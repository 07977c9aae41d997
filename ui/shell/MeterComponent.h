#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Kordo::UI
{
/** One bar of the header's meter block: an input or output level, or a gain reduction. The
    header sets the values on every tick; the paint only draws them and lets the clip mark fade
    by paint count. */
class MeterComponent : public juce::Component
{
public:
    enum Kind
    {
        inputLevel = 0,
        outputLevel = 1,
        gainReduction = 2
    };

    MeterComponent(int kind, const juce::String& label);

    void paint(juce::Graphics& g) override;

    const int kind;
    float level = 0.0f;
    float peak = 0.0f;
    int peakHoldTicks = 0;
    int clipTicks = 0;
    const juce::Colour topColour, bottomColour;
    const juce::String label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MeterComponent)
};

/** The "PHASE" meter: a dot between -1 and +1 showing how alike the two output channels are. */
class CorrelationMeter : public juce::Component
{
public:
    CorrelationMeter() = default;

    void paint(juce::Graphics& g) override;

    float displayValue = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CorrelationMeter)
};
} // namespace Kordo::UI
