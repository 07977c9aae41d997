#pragma once

// Texts that components paint themselves (Kordo::UI::DrawsTexts), checked in what the window
// shows: whole, readable against what lies behind them, and not covered by anything drawn later.

#include "support/WindowHarness.h"

#include <vector>

namespace varn::test
{
/** The least contrast a text must reach against its background (WCAG's level for body text). */
constexpr double readableContrast = 4.5;

/** Contrast ratio of two colours from their relative luminance, 1 (none) to 21 (black on white). */
double contrastRatio(juce::Colour a, juce::Colour b);

/** What a player could not read among the texts listed by the components under `root` that
    draw texts of their own, in the harness's last capture; each entry names the text:
    - a text wider than its room (cut with an ellipsis);
    - ink that reaches less than `readableContrast` against the pixels around its letters;
    - letters not in the text's own colour, as where something is drawn over them.
    Texts not wholly in view (scrolled out of a viewport, outside their parents) are passed over;
    `checked`, when given, receives how many were checked. */
std::vector<juce::String> findUnreadableTexts(WindowHarness& harness, juce::Component& root, int* checked = nullptr);

/** Fails the test once per problem findUnreadableTexts reports, with `where` in front; returns
    how many texts were checked. */
int expectTextsReadable(WindowHarness& harness, juce::Component& root, const juce::String& where);
} // namespace varn::test
