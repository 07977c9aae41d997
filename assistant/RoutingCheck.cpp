#include "assistant/RoutingCheck.h"

#include "engine/DefaultSignalChain.h"
#include "engine/MixerNode.h"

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

/** A routing property's value as the graph reads it: text parsed as JSON, anything else as is. */
juce::var asRead(const juce::var& value)
{
    return value.isString() ? juce::JSON::parse(value.toString()) : value;
}

/** A link end as the graph reads it: lower case, the old name "input" for the profiler. */
juce::String nodeIdOf(const juce::var& item)
{
    const auto id = item.toString().toLowerCase();
    return id == "input" ? juce::String("profiler") : id;
}

/** The nodes a routing has, as the graph creates them from a utility-node list: the fixed ones,
    then each mixer and mult entry under its ID exactly as written (a later entry of the same ID
    replaces an earlier one); per mixer, which of its inputs are loud enough to carry anything. */
struct RoutingNodes
{
    explicit RoutingNodes(const juce::var& utilityNodes)
    {
        for (const auto* id : Kordo::Engine::defaultChainNodeIds)
            ids.insert(id);
        const std::set<juce::String> fixed(ids);

        const auto list = asRead(utilityNodes);
        const auto* entries = list.getArray();
        if (entries == nullptr)
            return;
        for (const auto& entry : *entries)
        {
            if (! entry.isObject())
                continue;
            const auto type = entry.getProperty("type", {}).toString();
            const auto id = entry.getProperty("id", {}).toString();
            if (fixed.count(id) > 0 || (type != "mixer" && type != "mult"))
                continue;
            ids.insert(id);
            mutedMixerInputs.erase(id);
            if (type != "mixer")
                continue;
            // The mixer itself reads its gains, so a gain counts exactly as it will sound.
            Kordo::Engine::MixerNode mixer(id);
            mixer.applySettings(entry);
            for (int input = 0; input < Kordo::Engine::MixerNode::numInputs; ++input)
                if (! Kordo::Engine::MixerNode::isAudibleGain(mixer.getGain(input)))
                    mutedMixerInputs[id].insert(input);
        }
    }

    bool has(const juce::String& id) const { return ids.count(id) > 0; }

    /** A cable into a mixer input whose gain drops it carries nothing. */
    bool carries(const juce::String& destination, int destinationPort) const
    {
        const auto muted = mutedMixerInputs.find(destination);
        if (muted == mutedMixerInputs.end())
            return true;
        // The mixer clamps its input index, as the graph's port fitting does.
        const int input = juce::jlimit(0, Kordo::Engine::MixerNode::numInputs - 1, destinationPort);
        return muted->second.count(input) == 0;
    }

    std::set<juce::String> ids;
    std::map<juce::String, std::set<int>> mutedMixerInputs;
};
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
    // An empty list too: the graph plays it as it stands, which is silence.
    if (! carriesTheSignal(cables, nodes))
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
        return value.dump();
    }
    catch (const std::exception& e)
    {
        problem = label + " cannot be written: " + juce::String(e.what());
        return std::nullopt;
    }
}

bool RoutingCheck::carriesTheSignal(const juce::var& signalGraph, const juce::var& utilityNodes)
{
    const RoutingNodes nodes(utilityNodes);
    const auto list = signalGraph.isVoid() ? Kordo::Engine::makeDefaultSignalGraphValue() : asRead(signalGraph);
    const auto* elements = list.getArray();
    if (elements == nullptr)
        return false; // the graph connects nothing

    // The cables the graph connects (both ends name a node the rig has) that carry sound.
    std::multimap<juce::String, juce::String> cables;
    for (const auto& link : *elements)
    {
        if (! link.isArray() || link.size() < 4)
            continue;
        auto from = nodeIdOf(link[0]), to = nodeIdOf(link[2]);
        if (nodes.has(from) && nodes.has(to) && nodes.carries(to, static_cast<int>(link[3])))
            cables.emplace(std::move(from), std::move(to));
    }

    // Follows the cables from the input; the graph runs every node the input reaches, loops
    // included (a cable that closes one reads the previous block).
    std::set<juce::String> reached { "master_in" };
    std::vector<juce::String> pending { "master_in" };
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
