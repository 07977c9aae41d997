#pragma once

#include <juce_core/juce_core.h>

/** What a rotary knob prints inside itself: its slider's value text, shortened to fit the knob
    face, and the font height as a fraction of the knob's radius (fewer characters, larger text). */
struct KnobValueText
{
    juce::String text;
    float fontFactor = 0.62f;
};

/** Cuts a trailing ".0" or ".00", and replaces a long text with a point ("1234.5 Hz",
    "12.00 dB") by the bare value with one decimal, dropping the unit: a knob is too small for it. */
KnobValueText makeKnobValueText(const juce::String& sliderText, double value);
