/*
 * Sorts node ids into panel kinds, first by substring, then by exact match.
 */
#include "ui/routing/PanelKind.h"

namespace Kordo::UI::Backside
{
PanelKind panelKindForId(const juce::String& nodeId)
{
    if (nodeId.contains("util_"))
        return PanelKind::Utility;
    // Whole ids are compared: "cab" is wide, while "dual_cab" falls through to standard.
    for (const char* wide : { "preamp", "poweramp", "cab", "synth", "post_eq", "stereo_suite" })
        if (nodeId == wide)
            return PanelKind::Wide;
    for (const char* compact : { "gate", "limiter", "master_in", "master_out" })
        if (nodeId == compact)
            return PanelKind::Compact;
    return PanelKind::Standard;
}
} // namespace Kordo::UI::Backside
