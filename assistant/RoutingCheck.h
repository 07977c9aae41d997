#pragma once

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace Kordo::AI
{
/** The routing an answer, rig file or clipboard text carries, checked before anything changes:
    the graph reads these values as they stand, and a string or object in place of the list
    empties its connections, which silences the rig. */
struct RoutingCheck
{
    static constexpr size_t maxUtilityNodes = 64;
    static constexpr size_t maxLinks = 256;
    // Links and utility entries are two levels deep; the framework's JSON reader and writer
    // recurse per level, so a deeply nested value would overflow the stack in the graph's rebuild.
    static constexpr int maxDepth = 16;

    /** The routing properties as the rig holds them before the answer (after its reset, when it
        asks for one): a void signalGraph means none, which plays the default chain. */
    struct Routing
    {
        juce::var signalGraph;
        juce::var utilityNodes;
    };

    /** Checks signal_graph and utility_nodes of a parameter set. A string value is read as JSON
        text; null counts as absent. Elements the graph itself skips (short links, unknown IDs)
        pass unchanged. What is judged is the routing that would play afterwards: the answer's
        cables or, without any, the rig's; the answer's utility nodes or, without any, the rig's.
        When those cables do not carry the signal from master_in to master_out, nothing of the
        answer's routing is written. Models often answer with only the cables they changed, or
        with utility nodes that drop or rename a node the rig's cables run through; written as
        they stand, either would silence the rig (or, joining no two modules, make the graph play
        its default chain while the answer read as applied). A utility-node list of the answer's
        that names an ID more than once is left out too: the graph would play the first entry of
        that ID only. */
    RoutingCheck(const nlohmann::json& parameterSet, const Routing& current);

    juce::String problem; // empty when the routing may be written
    juce::String leftOut; // why the routing was left out, when it was: what stops the signal (SignalPath), or a repeated ID
    std::optional<std::string> utilityNodesText; // compact JSON text to write, when present
    std::optional<std::string> signalGraphText;

private:
    std::optional<std::string> check(const nlohmann::json& parameterSet, const char* name, size_t cap,
                                     const char* entryWord);
};
} // namespace Kordo::AI
