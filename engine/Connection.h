#pragma once

#include <juce_core/juce_core.h>

namespace Kordo::Engine
{
/** One cable of the routing. IDs are stored as given: the graph connects whatever it is told and
    leaves it to the order rebuild to ignore IDs that name no node. */
struct Connection
{
    juce::String sourceId;
    int sourcePort = 0; // shown on the routing page only: a node has one output buffer
    juce::String destinationId;
    int destinationPort = 0; // the getInputBuffer index of the destination

    bool operator==(const Connection& other) const noexcept
    {
        return sourceId == other.sourceId && sourcePort == other.sourcePort
            && destinationId == other.destinationId && destinationPort == other.destinationPort;
    }
    bool operator!=(const Connection& other) const noexcept { return ! operator==(other); }
};
} // namespace Kordo::Engine
