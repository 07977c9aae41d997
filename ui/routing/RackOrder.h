#pragma once

#include <juce_core/juce_core.h>

namespace Kordo::UI::Backside
{
/** The 33 fixed node ids in the rack's default order. */
const juce::StringArray& defaultRackOrder();

/** The rack's panel order, as node ids.
    `fixedIds` are the present fixed nodes in the rack's default order, `utilityIds` the present
    mixers and mults in the order of `utility_nodes`, and `listed` the `module_order` list. The
    listed ids that name a present node come first, each once, in the listed order. A fixed node
    the list lacks (a routing saved before the node existed, or a factory routing that leaves it
    out) stands where the default order has it: right behind the nearest node before it there, or
    in front of the nearest after it when none before it is placed. So it keeps its neighbours and
    its cables stay short instead of spanning the rack. A mixer or mult the list lacks is new and
    follows everything, in list order. With nothing listed, the default order stands. */
juce::StringArray arrangeRack(const juce::StringArray& fixedIds, const juce::StringArray& utilityIds,
                              const juce::Array<juce::var>& listed);
} // namespace Kordo::UI::Backside
