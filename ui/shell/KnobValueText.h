#pragma once

#include <juce_core/juce_core.h>

/** What a rotary knob prints inside itself: its slider's value text, shortened to fit the knob
    face, and the font height as a fraction of the knob's radius (fewer characters, larger text). */
struct KnobValueText
{
    juce::String text;
    float fontFactor = 0.62f;
};

/** A number is printed compactly, without its unit: thousands as "16.2k" from 10000 up and as
    whole numbers from 1000, whole numbers from 100, one decimal from 10 and two below ("0.25"),
    trailing zeros cut. The number is the one the slider's own text shows (so a page that prints
    whole hertz keeps them); a text that is not a number ("1/8 D") stays as written. */
KnobValueText makeKnobValueText(const juce::String& sliderText);

/** The widest a knob's value text may be on a face of radius r: it stays clear of the pointer
    dot, which circles 0.58 r from the centre at its nearest. */
inline float knobValueTextMaxWidth(float radius) { return 1.1f * radius; }
