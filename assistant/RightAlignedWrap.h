#pragma once

#include <juce_graphics/juce_graphics.h>

namespace Kordo::UI
{
/** A text laid out for a right-justified text editor of the framework: broken into the lines a
    word wrap at that width makes, each line ending in one blank before its line break.

    The framework's editor places a right-justified line so that it ends exactly at the wrap
    width, and then lays it out again atom by atom: the last word of a line lands on the edge
    give or take a rounding error, and where the error comes out above the edge the word wraps
    to a line of its own, well before the bubble's edge (and the line it left sits short). A
    line that ends in a blank ends with whitespace, which the editor never wraps, and every word
    stays within the width. maxWidth is the editor's text width (its width less the indent and
    caret room the editor keeps). */
juce::String wrapForRightAlignment(const juce::String& text, const juce::Font& font, float maxWidth);
} // namespace Kordo::UI
