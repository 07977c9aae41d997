#include "assistant/RoutingCheck.h"

#include "engine/DefaultSignalChain.h"

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace Kordo::AI
{
namespace
{
/** Nesting depth of a value (a scalar is 0), without recursion, stopping once it passes limit. */
int nestingDepth(const nlohmann::json& value, int limit)
{
    std::vector<std::pair<const nlohmann::json*, int>> pending { { &value, 0 } };
    int deepest = 0;
    while (! pending.empty())
    {
        const auto [item, depth] = pending.back();
        pending.pop_back();
        if (! item->is_structured())
            continue;
        deepest = std::max(deepest, depth + 1);
        if (deepest > limit)
            return deepest;
        for (const auto& child : *item)
            pending.emplace_back(&child, depth + 1);
    }
    return deepest;
}

/** The IDs of the utility nodes a list creates, as the graph creates them: mixer and mult
    entries, their IDs kept exactly as written. */
void addUtilityNodeIds(const nlohmann::json& list, std::set<std::string>& ids)
{
    if (! list.is_array())
        return;
    for (const auto& entry : list)
    {
        if (! entry.is_object())
            continue;
        const auto type = entry.find("type");
        const auto id = entry.find("id");
        if (type != entry.end() && id != entry.end() && type->is_string() && id->is_string()
            && (*type == "mixer" || *type == "mult"))
            ids.insert(id->get<std::string>());
    }
}

/** A link end as the graph reads it: lower case, the old name "input" for the profiler. */
std::string nodeIdOf(const nlohmann::json& value)
{
    if (! value.is_string())
        return {};
    const auto id = juce::String::fromUTF8(value.get_ref<const std::string&>().c_str()).toLowerCase();
    return (id == "input" ? juce::String("profiler") : id).toStdString();
}
} // namespace

RoutingCheck::RoutingCheck(const nlohmann::json& parameterSet, const juce::String& currentUtilityNodes)
{
    utilityNodesText = check(parameterSet, "utility_nodes", maxUtilityNodes, "utility nodes");
    if (problem.isEmpty())
        signalGraphText = check(parameterSet, "signal_graph", maxLinks, "links");
    if (problem.isNotEmpty() || ! signalGraphText)
        return;

    // An empty list too: the graph plays it as it stands, which is silence.
    if (! carriesTheSignal(currentUtilityNodes))
    {
        leftOut = "it does not connect the input to the output";
        signalGraphText.reset();
        utilityNodesText.reset();
    }
}

std::optional<std::string> RoutingCheck::check(const nlohmann::json& parameterSet, const char* name, size_t cap,
                                               const char* entryWord)
{
    const auto found = parameterSet.find(name);
    if (found == parameterSet.end() || found->is_null())
        return std::nullopt;

    // Read in place: copying a value copies it level by level on the stack.
    nlohmann::json parsedText;
    if (found->is_string())
        parsedText = nlohmann::json::parse(found->get_ref<const std::string&>(), nullptr, false, true);
    const auto& value = found->is_string() ? parsedText : *found;

    const juce::String label(name);
    if (! value.is_array())
    {
        problem = label + " is not a list";
        return std::nullopt;
    }
    if (value.size() > cap)
    {
        problem = label + " holds " + juce::String(static_cast<juce::int64>(value.size())) + " " + entryWord
                  + ", at most " + juce::String(static_cast<int>(cap)) + " are allowed";
        return std::nullopt;
    }
    if (nestingDepth(value, maxDepth) > maxDepth)
    {
        problem = label + " is nested too deeply";
        return std::nullopt;
    }

    try
    {
        auto text = value.dump();
        // Kept for the connection check; shallow and at most a few hundred entries by now.
        (label == "signal_graph" ? signalGraph : utilityNodes) = value;
        return text;
    }
    catch (const std::exception& e)
    {
        problem = label + " cannot be written: " + juce::String(e.what());
        return std::nullopt;
    }
}

bool RoutingCheck::carriesTheSignal(const juce::String& currentUtilityNodes) const
{
    std::set<std::string> nodes;
    for (const auto* id : Kordo::Engine::defaultChainNodeIds)
        nodes.insert(id);
    // The answer's utility nodes replace the rig's; without any, the rig's stay.
    if (utilityNodesText)
        addUtilityNodeIds(utilityNodes, nodes);
    else
        addUtilityNodeIds(nlohmann::json::parse(currentUtilityNodes.toStdString(), nullptr, false), nodes);

    // The cables the graph connects: both ends name a node the rig has.
    std::multimap<std::string, std::string> cables;
    for (const auto& link : signalGraph)
    {
        if (! link.is_array() || link.size() < 4)
            continue;
        auto from = nodeIdOf(link[0]), to = nodeIdOf(link[2]);
        if (nodes.count(from) > 0 && nodes.count(to) > 0)
            cables.emplace(std::move(from), std::move(to));
    }

    // Follows the cables from the input; the graph runs every node the input reaches, loops
    // included (a cable that closes one reads the previous block).
    std::set<std::string> reached { "master_in" };
    std::vector<std::string> pending { "master_in" };
    while (! pending.empty())
    {
        const auto node = pending.back();
        pending.pop_back();
        if (node == "master_out")
            return true;
        const auto [first, last] = cables.equal_range(node);
        for (auto cable = first; cable != last; ++cable)
            if (reached.insert(cable->second).second)
                pending.push_back(cable->second);
    }
    return false;
}
} // namespace Kordo::AI
