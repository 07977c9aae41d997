#pragma once

#include <juce_graphics/juce_graphics.h>

namespace Kordo::UI
{
/** The plain card behind a group of controls: a dark rounded box with an amber rim and a faint
    amber rule under its title, `ruleOffset` pixels below its top. */
void paintSectionBox(juce::Graphics& g, juce::Rectangle<float> bounds, float ruleOffset);
} // namespace Kordo::UI
