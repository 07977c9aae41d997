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

    /** Checks signal_graph and utility_nodes of a parameter set. A string value is read as JSON
        text; null counts as absent. Elements the graph itself skips (short links, unknown IDs)
        pass unchanged; but a list whose links do not carry the signal from master_in to
        master_out is left out, with the utility nodes that came with it. Models often answer
        with only the cables they changed, and written as the whole routing those would silence
        the rig (or, joining no two modules, make the graph play its default chain while the
        routing page showed no cables). currentUtilityNodes is the utility-node list the rig
        holds now (JSON text). */
    RoutingCheck(const nlohmann::json& parameterSet, const juce::String& currentUtilityNodes);

    juce::String problem; // empty when the routing may be written
    juce::String leftOut; // why a routing that would not carry the signal was left out, when it was
    std::optional<std::string> utilityNodesText; // compact JSON text to write, when present
    std::optional<std::string> signalGraphText;

private:
    std::optional<std::string> check(const nlohmann::json& parameterSet, const char* name, size_t cap,
                                     const char* entryWord);
    bool carriesTheSignal(const juce::String& currentUtilityNodes) const;

    nlohmann::json utilityNodes, signalGraph; // the values checked, parsed when given as text
};
} // namespace Kordo::AI
