#include "engine/SignalGraph.h"

#include "engine/MixerNode.h"
#include "engine/MultNode.h"
#include "engine/UtilityNodeList.h"

#include <algorithm>
#include <vector>

namespace Kordo::Engine
{
namespace
{
juce::String skipNote(const UtilityNodeList::Skipped& entry)
{
    switch (entry.why)
    {
        case UtilityNodeList::Unmade::repeatedId: return "utility node ID " + entry.id + " is listed again; skipped";
        case UtilityNodeList::Unmade::fixedId: return "utility node ID " + entry.id + " is a fixed node; skipped";
        case UtilityNodeList::Unmade::unknownType:
            return "utility node ID " + entry.id + " has the unknown type \"" + entry.type + "\"; skipped";
        case UtilityNodeList::Unmade::notAnObject:
        default: return {};
    }
}

/** A value as JSON text with every object's members in name order: the same nodes and settings
    give the same text however a writer ordered them. */
juce::String canonicalText(const juce::var& value)
{
    if (auto* object = value.getDynamicObject())
    {
        std::vector<const juce::NamedValueSet::NamedValue*> members;
        for (const auto& member : object->getProperties())
            members.push_back(&member);
        std::sort(members.begin(), members.end(), [](const auto* a, const auto* b) { return a->name.toString() < b->name.toString(); });
        juce::StringArray items;
        for (const auto* member : members)
            items.add(juce::JSON::toString(member->name.toString()) + ":" + canonicalText(member->value));
        return "{" + items.joinIntoString(",") + "}";
    }
    if (const auto* elements = value.getArray())
    {
        juce::StringArray items;
        for (const auto& element : *elements)
            items.add(canonicalText(element));
        return "[" + items.joinIntoString(",") + "]";
    }
    return juce::JSON::toString(value, true);
}

/** What a list makes (its nodes, types and settings, in order) as text: two lists that make the
    same nodes give the same text, however their writers ordered the members or what they left
    out of the making (a repeat, a fixed node's ID). */
juce::String utilityNodesText(const UtilityNodeList& list)
{
    juce::StringArray items;
    for (const auto& node : list.nodes)
        items.add(juce::JSON::toString(node.type) + ":" + juce::JSON::toString(node.id) + ":" + canonicalText(node.settings));
    return "[" + items.joinIntoString(",") + "]";
}
} // namespace

void SignalGraph::rebuildUtilityNodes(const juce::var& value, double rate, int maximumBlockSize)
{
    const juce::ScopedLock sl(graphLock);

    // Every rebuild starts over: unchanged nodes too come back as new objects with fresh meters.
    clearDynamicNodes();

    // Read the way every judge of a routing reads it. IDs keep their case here while the routing
    // reader lowers its IDs, so a utility node written with capitals stays unconnected; the
    // routing view writes them in lower case. A fixed node keeps its own settings and preparation:
    // a utility element must never re-apply or re-prepare it under the running graph.
    const UtilityNodeList list(value);
    for (const auto& entry : list.skipped)
        if (const auto note = skipNote(entry); note.isNotEmpty())
            juce::Logger::writeToLog("SignalGraph: " + note);

    for (const auto& entry : list.nodes)
    {
        std::unique_ptr<SignalNode> node;
        if (entry.type == "mixer")
            node = std::make_unique<MixerNode>(entry.id);
        else
            node = std::make_unique<MultNode>(entry.id);
        node->applySettings(entry.settings);
        node->prepare(rate, maximumBlockSize);
        addDynamicNode(std::move(node));
    }

    builtUtilityNodes = utilityNodesText(list);
    rebuildProcessingOrder();
}


bool SignalGraph::holdsUtilityNodesOf(const juce::var& value) const
{
    const juce::ScopedLock sl(graphLock);
    return utilityNodesText(UtilityNodeList(value)) == builtUtilityNodes;
}
} // namespace Kordo::Engine
