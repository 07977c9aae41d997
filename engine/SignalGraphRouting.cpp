#include "engine/SignalGraph.h"

#include "engine/DefaultSignalChain.h"
#include "engine/RoutingListFormat.h"

#include <algorithm>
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

    bool operator==(const Link& other) const noexcept
    {
        return sourceId == other.sourceId && sourcePort == other.sourcePort
            && destinationId == other.destinationId && destinationPort == other.destinationPort;
    }
};

juce::String readNodeId(const juce::var& item)
{
    auto id = item.toString().toLowerCase();
    // Routings from before the profiler existed called it "input".
    return id == "input" ? juce::String("profiler") : id;
}

/** Nodes added after routings were first saved, each with the node it follows in the default
    chain. A routing saved before them (a list without the format marker) in which the node never
    appears as a source gets it spliced in after its predecessor, so old presets keep sounding as
    they did. A list with the marker is played as listed: there a node that is no source was
    unplugged on purpose. */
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

/** A cable list as the graph reads it: the cables with their IDs as the graph knows them, older
    lists migrated, and the elements that are no cable (the format marker apart) as they stand. */
struct ReadList
{
    std::vector<Link> links;
    juce::Array<juce::var> others;
    bool playedAsListed = false;

    /** Something besides the marker was listed. */
    bool listsAnything() const noexcept { return ! links.empty() || ! others.isEmpty(); }
};

ReadList readList(const juce::Array<juce::var>& elements)
{
    ReadList read;
    read.links.reserve(static_cast<size_t>(elements.size()));
    for (const auto& element : elements)
    {
        if (isRoutingFormatMarker(element))
            read.playedAsListed = true;
        else if (! element.isArray() || element.size() < 4)
            read.others.add(element);
        else
            read.links.push_back({ readNodeId(element[0]), static_cast<int>(element[1]),
                                   readNodeId(element[2]), static_cast<int>(element[3]) });
    }
    if (! read.playedAsListed)
        migrateOlderGraph(read.links);
    return read;
}

/** Brings a port number to one the node shows a jack for in that direction (0 input, 1 output):
    the graph reads a node's one output whatever the source port, and a mixer clamps its input
    index, so the nearest listed port is the one that plays. False when the node has no port in
    that direction (master_in has no input, master_out no output). */
bool fitPort(const SignalNode& node, int direction, int& port)
{
    bool any = false;
    int lowest = 0, highest = 0;
    for (const auto& listed : node.getPorts())
    {
        if (listed.direction != direction)
            continue;
        if (listed.index == port)
            return true;
        lowest = any ? juce::jmin(lowest, listed.index) : listed.index;
        highest = any ? juce::jmax(highest, listed.index) : listed.index;
        any = true;
    }
    if (any)
        port = juce::jlimit(lowest, highest, port);
    return any;
}
} // namespace

std::vector<Connection> SignalGraph::connectionsFor(const juce::var& parsed, bool logged) const
{
    const juce::ScopedLock sl(graphLock);
    std::vector<Connection> made;
    const auto* elements = parsed.getArray();
    if (elements == nullptr)
        return made;

    const auto read = readList(*elements);
    for (const auto& link : read.links)
    {
        if (getNode(link.sourceId) != nullptr && getNode(link.destinationId) != nullptr)
        {
            if (logged)
                juce::Logger::writeToLog("Kelvaris Engine: Connecting " + link.sourceId + " -> " + link.destinationId);
            made.push_back({ link.sourceId, link.sourcePort, link.destinationId, link.destinationPort });
        }
        else if (logged)
        {
            juce::Logger::writeToLog("Kelvaris Engine: SKIPPED " + link.sourceId + " -> " + link.destinationId
                                     + " (Node not found)");
        }
    }

    // The format marker alone is an empty routing, as "[]" is.
    if (read.listsAnything() && made.empty())
    {
        if (logged)
            juce::Logger::writeToLog(
                "Kelvaris Engine: CRITICAL ERROR - No valid connections found. Resetting to defaults.");
        for (size_t i = 0; i + 1 < defaultChainNodeIds.size(); ++i)
            made.push_back({ defaultChainNodeIds[i], 0, defaultChainNodeIds[i + 1], 0 });
    }
    return made;
}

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
    connections = connectionsFor(parsed, true);
    rebuildProcessingOrder();
}

bool SignalGraph::playsConnectionsOf(const juce::var& value) const
{
    const juce::ScopedLock sl(graphLock);
    return connectionsFor(value.isString() ? juce::JSON::parse(value.toString()) : value, false) == connections;
}

juce::var SignalGraph::routingAsPlayed(const juce::var& value) const
{
    const juce::ScopedLock sl(graphLock);

    const auto parsed = value.isString() ? juce::JSON::parse(value.toString()) : value;
    const auto* elements = parsed.getArray();
    if (elements == nullptr)
        return {};

    const auto read = readList(*elements);
    auto connectable = [this](const Link& link) {
        return getNode(link.sourceId) != nullptr && getNode(link.destinationId) != nullptr;
    };
    if (read.listsAnything() && std::none_of(read.links.begin(), read.links.end(), connectable))
        return makeDefaultSignalGraphValue();

    juce::Array<juce::var> list { makeRoutingFormatMarker() };
    list.addArray(read.others);
    std::vector<Link> kept;
    for (auto link : read.links)
    {
        // A cable the graph cannot connect has no jack at one end at least: it would be stored
        // but never drawn, and picked up unseen by the next drag from its other end.
        const auto* source = getNode(link.sourceId);
        const auto* destination = getNode(link.destinationId);
        if (source == nullptr || destination == nullptr || ! fitPort(*source, 1, link.sourcePort)
            || ! fitPort(*destination, 0, link.destinationPort))
            continue;
        // A second identical cable would double the signal while the page draws one.
        if (std::find(kept.begin(), kept.end(), link) != kept.end())
            continue;
        kept.push_back(link);
        list.add(juce::var(juce::Array<juce::var> { link.sourceId, link.sourcePort, link.destinationId,
                                                    link.destinationPort }));
    }
    return juce::var(list);
}
} // namespace Kordo::Engine
