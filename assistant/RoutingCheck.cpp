#include "assistant/RoutingCheck.h"

#include "assistant/SignalPath.h"
#include "engine/UtilityNodeList.h"

#include <algorithm>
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
} // namespace

RoutingCheck::RoutingCheck(const nlohmann::json& parameterSet, const Routing& current)
{
    utilityNodesText = check(parameterSet, "utility_nodes", maxUtilityNodes, "utility nodes");
    if (problem.isEmpty())
        signalGraphText = check(parameterSet, "signal_graph", maxLinks, "links");
    if (problem.isNotEmpty() || (! signalGraphText && ! utilityNodesText))
        return;

    // Read as the graph will read the properties once they are written: the same text.
    const auto text = [](const std::string& written) { return juce::var(juce::String::fromUTF8(written.data(), (int) written.size())); };
    const auto cables = signalGraphText ? text(*signalGraphText) : current.signalGraph;
    const auto nodes = utilityNodesText ? text(*utilityNodesText) : current.utilityNodes;

    // The graph plays the first entry of an ID and nothing of the others; which one the answer
    // meant cannot be told, so a list of its own that repeats one is refused. (The rig's own
    // list, from a preset or a host's state, plays as the graph reads it.)
    if (utilityNodesText)
        if (const auto repeated = Kordo::Engine::UtilityNodeList(nodes).repeatedIds(); ! repeated.isEmpty())
        {
            const auto last = repeated.size() - 1;
            leftOut = "it lists " + (last == 0 ? repeated[0] : repeated.joinIntoString(", ", 0, last) + " and " + repeated[last])
                      + " more than once among its mixers and mults";
            signalGraphText.reset();
            utilityNodesText.reset();
            return;
        }
    // An empty list too: the graph plays it as it stands, which is silence. A list of which no
    // cable can be connected is refused as well: the graph would play its default chain while
    // the answer read as applied.
    if (const SignalPath path(cables, nodes); ! path.carries())
    {
        leftOut = path.reason;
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
        return value.dump();
    }
    catch (const std::exception& e)
    {
        problem = label + " cannot be written: " + juce::String(e.what());
        return std::nullopt;
    }
}

} // namespace Kordo::AI
