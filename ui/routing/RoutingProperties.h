#pragma once

// The routing properties of the parameter tree as the routing page reads and writes them: a list
// is held as JSON text or as an array value, and every edit stores it back as multi-line text.

#include <juce_data_structures/juce_data_structures.h>

namespace Kordo::UI::Backside::RoutingProperties
{
inline const juce::Identifier signalGraphId { "signal_graph" };
inline const juce::Identifier utilityNodesId { "utility_nodes" };
inline const juce::Identifier moduleOrderId { "module_order" };

/** A list value as an array we may change: parsed text, or a copy of an array value. Anything
    else, unparsable text included, reads as empty so an edit starts afresh. */
inline juce::Array<juce::var> arrayFrom(const juce::var& property)
{
    auto value = property.isString() ? juce::JSON::parse(property.toString()) : property;
    if (const auto* array = value.getArray())
        return *array;
    return {};
}

inline juce::Array<juce::var> readArrayProperty(const juce::ValueTree& tree, const juce::Identifier& id)
{
    return arrayFrom(tree.getProperty(id));
}

/** Stores the array as the framework's multi-line JSON text, without an undo manager. */
inline void writeArrayProperty(juce::ValueTree& tree, const juce::Identifier& id, const juce::Array<juce::var>& list)
{
    tree.setProperty(id, juce::JSON::toString(juce::var(list), false, 15), nullptr);
}

/** Elements with fewer than four items are no cable; edits carry them along untouched. */
inline bool isCable(const juce::var& element)
{
    const auto* items = element.getArray();
    return items != nullptr && items->size() >= 4;
}
} // namespace Kordo::UI::Backside::RoutingProperties
