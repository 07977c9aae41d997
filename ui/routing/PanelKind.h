#pragma once

#include <juce_core/juce_core.h>

namespace Kordo::UI::Backside
{
/** How wide a node's panel is in the rack and how it is drawn. */
enum class PanelKind
{
    Compact = 0,
    Standard = 1,
    Wide = 2,
    Utility = 3
};

/** "util_" anywhere in the id wins; then the wide and the compact modules; everything else is
    standard. */
PanelKind panelKindForId(const juce::String& nodeId);
} // namespace Kordo::UI::Backside
