#include "engine/SignalGraph.h"

#include "engine/MixerNode.h"
#include "engine/MultNode.h"
#include "engine/UtilityNodeList.h"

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

    rebuildProcessingOrder();
}
} // namespace Kordo::Engine
