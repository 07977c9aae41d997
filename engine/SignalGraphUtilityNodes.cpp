#include "engine/SignalGraph.h"

#include "engine/MixerNode.h"
#include "engine/MultNode.h"

namespace Kordo::Engine
{
void SignalGraph::rebuildUtilityNodes(const juce::var& value, double rate, int maximumBlockSize)
{
    const juce::ScopedLock sl(graphLock);

    // Every rebuild starts over: unchanged nodes too come back as new objects with fresh meters.
    clearDynamicNodes();

    const auto parsed = value.isString() ? juce::JSON::parse(value.toString()) : value;
    if (const auto* elements = parsed.getArray())
    {
        for (const auto& element : *elements)
        {
            if (! element.isObject())
                continue;

            const auto type = element.getProperty("type", {}).toString();
            // IDs keep their case here while the routing reader lowers its IDs, so a utility node
            // written with capitals stays unconnected; the routing view writes them in lower case.
            const auto id = element.getProperty("id", {}).toString();

            // A fixed node keeps its own settings and preparation: a utility element must never
            // re-apply or re-prepare it under the running graph.
            if (nodes.find(id) != nodes.end())
            {
                juce::Logger::writeToLog("SignalGraph: utility node ID " + id + " is a fixed node; skipped");
                continue;
            }

            if (type == "mixer")
                addDynamicNode(std::make_unique<MixerNode>(id));
            else if (type == "mult")
                addDynamicNode(std::make_unique<MultNode>(id));

            if (auto* node = getNode(id))
            {
                node->applySettings(element);
                node->prepare(rate, maximumBlockSize);
            }
        }
    }

    rebuildProcessingOrder();
}
} // namespace Kordo::Engine
