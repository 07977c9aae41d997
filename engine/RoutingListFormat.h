#pragma once

#include <juce_core/juce_core.h>

namespace Kordo::Engine
{
/** A `signal_graph` cable list written by this version carries one element that is no cable: the
    object {"routingFormat": 2}. It says that the list names every node it plays, so it is played
    exactly as listed. A list without it was saved before the newest nodes existed, and the graph
    places those nodes behind their predecessors when it reads it. Readers that predate the element
    skip it, as they skip every element that is not a cable. */
inline constexpr const char* routingFormatKey = "routingFormat";
inline constexpr int currentRoutingFormat = 2;

/** The element that marks a list as played as listed. */
juce::var makeRoutingFormatMarker();

/** True for an object whose "routingFormat" is a number of at least the current format. */
bool isRoutingFormatMarker(const juce::var& element);

/** True when some element of the list is the marker. */
bool isPlayedAsListed(const juce::Array<juce::var>& list);
} // namespace Kordo::Engine
