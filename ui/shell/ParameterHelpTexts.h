#pragma once

#include <juce_core/juce_core.h>

/** The one-line help text of a parameter ("Title: what it does for the player."), shown as the
    tooltip of its control and in the editor's status line. An ID that is not a parameter ID
    (compared exactly, whole string and case) gives the empty string. */
juce::String getParameterTooltip(const juce::String& parameterId);

/** How many help texts the table holds (one per parameter of the layout). */
int getNumParameterTooltips();
