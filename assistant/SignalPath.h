#pragma once

#include <juce_core/juce_core.h>

namespace Kordo::AI
{
/** Whether a routing carries the guitar from master_in to master_out as the graph plays it and,
    when it does not, what stops it, worded for the player. Each way a routing falls silent has its
    own words, so the player knows what to mend: a cable list that ends before the output, mixer
    inputs turned down on every way through, a node the cables name that the rig does not have (a
    renamed utility node, a typo), and a loop the signal enters but no cable leads out of. */
struct SignalPath
{
    enum class Shape
    {
        carries,      // some way of sounding cables leads from the input to the output
        noPath,       // the cables stop before the output, or none leaves the input
        mutedInputs,  // every way through runs into a mixer input whose gain drops it
        missingNode,  // a cable the way needs names a node the rig does not have
        closedLoop    // the signal goes round a loop that no cable leads out of
    };

    /** Both as the state tree holds them (JSON text or a value); a void signalGraph is the default
        chain. The utility nodes are the ones the graph makes of the list (UtilityNodeList), a
        mixer input counts as the mixer will play it, and a node ID as the graph reads it (in lower
        case; "input" is the profiler). */
    SignalPath(const juce::var& signalGraph, const juce::var& utilityNodes);

    /** True when the cables as listed carry the signal. A list of which the graph can connect no
        cable at all does not, though the graph then plays its default chain instead. */
    bool carries() const noexcept { return shape == Shape::carries; }

    Shape shape = Shape::carries;
    /** The graph connects none of the listed cables, so it plays its default chain: the rig is
        not silent, but the routing is not the one listed. */
    bool playsDefaultChainInstead = false;
    juce::String reason; // why it carries nothing, as a clause; empty when it carries

    /** A few words for a crowded line ("no path to the output"); empty for carries. */
    juce::String brief() const;

private:
    bool mutedAtZero = true; // the mixer inputs that drop the signal are all at gain 0
};
} // namespace Kordo::AI
