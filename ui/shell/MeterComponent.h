#pragma once

#include "ui/shell/RepaintOnChange.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

namespace Kordo::UI
{
/** One bar of the header's meter block: an input or output level, or a gain reduction. The
    header sets the values on every tick (the clip mark counts its ticks down there); the paint
    only draws them. */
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

    /** Repaints when the values set since the last repaint it asked for move anything on
        screen: the bar's top, the peak line or the clip mark, each to the pixel. A quiet meter
        costs no drawing. */
    void repaintIfMoved();

    const int kind;
    float level = 0.0f;
    float peak = 0.0f;
    int peakHoldTicks = 0;
    int clipTicks = 0;
    const juce::Colour topColour, bottomColour;
    const juce::String label;

private:
    struct Drawn
    {
        int barTop = -1, peakLine = -1;
        bool clip = false;
        juce::Rectangle<int> bounds;
        bool operator==(const Drawn& other) const
        {
            return barTop == other.barTop && peakLine == other.peakLine && clip == other.clip && bounds == other.bounds;
        }
    };
    Drawn whatWouldBeDrawn() const;
    RepaintOnChange<Drawn> shown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MeterComponent)
};

/** The "PHASE" meter: a dot between -1 and +1 showing how alike the two output channels are. */
class CorrelationMeter : public juce::Component
{
public:
    CorrelationMeter() = default;

    void paint(juce::Graphics& g) override;
    /** Repaints when the dot would land on another pixel or change colour. */
    void repaintIfMoved();

    float displayValue = 1.0f;

private:
    juce::Point<float> dotCentre() const;
    /** The dot's centre in quarter pixels (it is drawn anti-aliased, so a smaller step shows no
        change) and whether it is drawn in the negative colour. */
    RepaintOnChange<std::pair<juce::Point<int>, bool>> shown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CorrelationMeter)
};
} // namespace Kordo::UI
