#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Kordo::UI::NameFont
{
/** The font to draw a name the player typed with. JUCE 7 has no font fallback on Linux: a
    character its typeface lacks is drawn as that typeface's box. So a name whose characters the
    given font's typeface does not all hold (Japanese, an emoji) is drawn, at the same size and
    style, in an installed typeface that holds them all, or most of them when none holds all;
    any other name keeps the given font. Message thread. */
juce::Font holding(const juce::String& text, const juce::Font& font);

/** Gives a text field the font `holding` finds for what it holds, from `base`; when `follow` is
    set, again each time its text changes (a name being typed: its own onTextChange). */
void fitField(juce::TextEditor& field, const juce::Font& base, bool follow = false);
} // namespace Kordo::UI::NameFont
