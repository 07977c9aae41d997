/*
 * Names the keys a preset shares with the plug-in's parameter tree. The same identifier reads a
 * text property from the tree and from a preset file, so changing a string cuts off what was
 * stored under it. Six state properties fall into two groups of three, routing and impulse
 * responses, and each group has a lookup array and a matching test.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace Kordo::AI::PresetKeys
{
inline const juce::Identifier cabFilePath { "cabFilePath" };
inline const juce::Identifier signalGraph { "signal_graph" };
inline const juce::Identifier utilityNodes { "utility_nodes" };
inline const juce::Identifier dualMicIrA { "dualMicIrA" };
inline const juce::Identifier dualMicIrB { "dualMicIrB" };
inline const juce::Identifier moduleOrder { "module_order" };

/** The string properties of the parameter tree a preset carries, in the order a file holds them. */
inline const std::array<juce::Identifier, 6> stateProperties { cabFilePath, signalGraph, utilityNodes,
                                                               dualMicIrA, dualMicIrB, moduleOrder };
// Copies identifiers defined above, so it has to stay below them. A key added here also belongs in
// isRoutingProperty, which spells out its own list.
inline const std::array<juce::Identifier, 3> routingProperties { utilityNodes, signalGraph, moduleOrder };
inline const std::array<juce::Identifier, 3> impulseResponseProperties { cabFilePath, dualMicIrA, dualMicIrB };

inline bool isRoutingProperty(const juce::Identifier& key)
{
    return key == utilityNodes || key == signalGraph || key == moduleOrder;
}

inline bool isImpulseResponseProperty(const juce::Identifier& key)
{
    return key == cabFilePath || key == dualMicIrA || key == dualMicIrB;
}

// The metadata identifiers below repeat this prefix in full, so changing it here alone does not
// change them.
inline const char* const metadataPrefix = "_metadata_";
inline const juce::Identifier metadataName { "_metadata_name" };
inline const juce::Identifier metadataCategory { "_metadata_category" };
inline const juce::Identifier metadataExpansionPack { "_metadata_expansionPack" };
inline const juce::Identifier metadataFavorite { "_metadata_favorite" };
inline const juce::Identifier metadataRating { "_metadata_rating" };
} // namespace Kordo::AI::PresetKeys
