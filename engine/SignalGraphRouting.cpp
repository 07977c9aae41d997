#include "engine/SignalGraph.h"

#include <array>

namespace Kordo::Engine
{
namespace
{
struct Link
{
    juce::String sourceId;
    int sourcePort = 0;
    juce::String destinationId;
    int destinationPort = 0;
};

juce::String readNodeId(const juce::var& item)
{
    auto id = item.toString().toLowerCase();
    // Routings from before the profiler existed called it "input".
    return id == "input" ? juce::String("profiler") : id;
}

/** Nodes added after routings were first saved, each with the node it follows in the default
    chain. A routing in which the node never appears as a source gets it spliced in after its
    predecessor, so old presets keep sounding as they did. */
struct Insertion
{
    const char* node;
    const char* after;
};

constexpr std::array<Insertion, 6> insertionsForOlderGraphs { {
    { "dual_cab", "cab" },
    { "dyn_eq", "post_eq" },
    { "sub_octave", "pitch" },
    { "vocal_formant", "wah" },
    { "resonance_tamer", "post_eq" },
    { "micro_pitch", "stereo_suite" },
} };

void migrateOlderGraph(std::vector<Link>& links)
{
    std::array<bool, insertionsForOlderGraphs.size()> present {};
    for (const auto& link : links)
        for (size_t i = 0; i < insertionsForOlderGraphs.size(); ++i)
            if (link.sourceId == insertionsForOlderGraphs[i].node)
                present[i] = true;

    // Only the links read are searched, so an insertion never splices after another insertion's
    // new link; two nodes after the same predecessor end up in reverse order of insertion.
    std::vector<Link> additions;
    for (size_t i = 0; i < insertionsForOlderGraphs.size(); ++i)
    {
        if (present[i])
            continue;
        const juce::String node(insertionsForOlderGraphs[i].node);
        for (auto& link : links)
        {
            if (link.sourceId != insertionsForOlderGraphs[i].after)
                continue;
            additions.push_back({ node, 0, link.destinationId, link.destinationPort });
            link.destinationId = node;
            link.destinationPort = 0;
            break;
        }
    }
    links.insert(links.end(), additions.begin(), additions.end());
}
} // namespace

void SignalGraph::rebuildGraphFromJSON(const juce::var& value)
{
    const juce::ScopedLock sl(graphLock);

    clearConnections();

    const auto parsed = value.isString() ? juce::JSON::parse(value.toString()) : value;
    if (! parsed.isArray())
    {
        // The connections are gone, so the order follows now: keeping the old one would play a
        // routing that nothing records, only for it to fall silent at some unrelated rebuild.
        rebuildProcessingOrder();
        return;
    }

    juce::Logger::writeToLog("rebuildGraphFromJSON: START");

    const auto* elements = parsed.getArray();
    std::vector<Link> links;
    links.reserve(static_cast<size_t>(elements->size()));
    for (const auto& element : *elements)
    {
        if (! element.isArray() || element.size() < 4)
            continue;
        links.push_back({ readNodeId(element[0]), static_cast<int>(element[1]),
                          readNodeId(element[2]), static_cast<int>(element[3]) });
    }

    migrateOlderGraph(links);

    int connected = 0;
    for (const auto& link : links)
    {
        if (getNode(link.sourceId) != nullptr && getNode(link.destinationId) != nullptr)
        {
            juce::Logger::writeToLog("Kelvaris Engine: Connecting " + link.sourceId + " -> "
                                     + link.destinationId);
            connect(link.sourceId, link.sourcePort, link.destinationId, link.destinationPort);
            ++connected;
        }
        else
        {
            juce::Logger::writeToLog("Kelvaris Engine: SKIPPED " + link.sourceId + " -> "
                                     + link.destinationId + " (Node not found)");
        }
    }

    if (! elements->isEmpty() && connected == 0)
    {
        juce::Logger::writeToLog(
            "Kelvaris Engine: CRITICAL ERROR - No valid connections found. Resetting to defaults.");
        clearConnections();
        connectDefaultChain();
    }

    rebuildProcessingOrder();
}
} // namespace Kordo::Engine
