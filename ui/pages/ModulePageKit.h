#pragma once

#include "ui/pages/PageControls.h"
#include "ui/shell/ParameterControl.h"

#include <memory>
#include <vector>

namespace Kordo::UI
{
/** What the module pages build alike: the amber section titles, the dark rounded boxes behind a
    section's controls, and the enable-or-dim rule of their refresh. */

/** A section title: bold 14 points in the accent colour. */
std::unique_ptr<juce::Label> makeSectionTitle(const juce::String& text);

/** A section's box: a rounded rectangle (corner 6) filled dark, outlined in the accent colour at
    `outlineAlpha`, with a rule at `ruleAlpha` `ruleOffset` pixels below its top, under the title. */
void paintSectionBox(juce::Graphics& g, juce::Rectangle<int> bounds, float outlineAlpha, float ruleAlpha,
                     float ruleOffset);

/** Enabled at full strength, or disabled and faded so the player sees it has no effect now. */
void setControlActive(juce::Component& control, bool active);
} // namespace Kordo::UI
