/*
 * Feeds routing lists, as JSON text or parsed values, to SignalGraph::rebuildGraphFromJSON and
 * checks both the stored connections and the processing order published from them. The fixture's
 * rig supplies the nodes and its logger captures the messages, which tell a list that was accepted
 * from one that fell back to the default chain. Expected results are built from
 * defaultChainNodeIds or written out link by link. Since connections are compared as vectors, the
 * order of the links counts as well as their content. Lists without a format marker also go
 * through the splicing of newer nodes, and the later tests pin that down.
 */
#include "GraphFakeNode.h"

#include "engine/DefaultSignalChain.h"
#include "engine/RoutingListFormat.h"
#include "engine/SignalGraph.h"

#include <gtest/gtest.h>

using Kordo::Engine::Connection;
using Kordo::Engine::SignalGraph;
using namespace GraphTesting;

namespace
{
// Logged when the graph falls back to the default chain. Tests count it, because the connections
// alone cannot tell a fallback from a default list that was read normally.
const juce::String criticalLine =
    "Kelvaris Engine: CRITICAL ERROR - No valid connections found. Resetting to defaults.";

// Links each node to the next on port 0, so the 33 ids give 32 links. Writing the bound as i + 1 <
// size avoids the unsigned wrap that size - 1 would have on an empty list.
std::vector<Connection> defaultChainConnections()
{
    std::vector<Connection> chain;
    for (size_t i = 0; i + 1 < Kordo::Engine::defaultChainNodeIds.size(); ++i)
        chain.push_back({ Kordo::Engine::defaultChainNodeIds[i], 0, Kordo::Engine::defaultChainNodeIds[i + 1], 0 });
    return chain;
}

// Drops the skipped ids first and links what is left, so the neighbours of a gap join directly:
// without sub_octave, pitch feeds synth.
std::vector<Connection> chainWithout(std::initializer_list<const char*> skipped)
{
    std::vector<juce::String> ids;
    for (const char* id : Kordo::Engine::defaultChainNodeIds)
        if (std::find_if(skipped.begin(), skipped.end(), [id](const char* s) { return juce::String(s) == id; }) == skipped.end())
            ids.push_back(id);
    std::vector<Connection> chain;
    for (size_t i = 0; i + 1 < ids.size(); ++i)
        chain.push_back({ ids[i], 0, ids[i + 1], 0 });
    return chain;
}

// Writes bare four-item links with no format marker, so the graph treats the result as an older
// list and may splice nodes into it.
juce::String toJSON(const std::vector<Connection>& links)
{
    juce::Array<juce::var> array;
    for (const auto& c : links)
        array.add(juce::Array<juce::var> { c.sourceId, c.sourcePort, c.destinationId, c.destinationPort });
    return juce::JSON::toString(array);
}

struct GraphRoutingTest : ::testing::Test
{
    GraphCapturingLogger log;
    std::unique_ptr<SignalGraph> graph = std::make_unique<SignalGraph>();
    // Takes a reference to the graph, so it has to be declared after it.
    GraphFakeRig rig { *graph };

    // Without this the rig, declared last, would be destroyed while the graph still existed. The
    // reset makes the graph go first.
    ~GraphRoutingTest() override { graph.reset(); }

    // Counts the cables in the published order, where getConnections gives the stored list.
    // Checking both shows whether the two agree; the full default chain gives 32.
    int totalInputEdges() const
    {
        int edges = 0;
        for (const auto& entry : *graph->getProcessingOrder())
            edges += static_cast<int>(entry.inputs.size());
        return edges;
    }
};
} // namespace

TEST_F(GraphRoutingTest, DefaultRoutingTextIsTheChainAndReadsBackUnchanged)
{
    const auto text = Kordo::Engine::makeDefaultSignalGraphJSON();
    const auto parsed = juce::JSON::parse(text);
    ASSERT_TRUE(parsed.isArray());
    // One format marker followed by 32 links. The marker takes index 0, which is why the loop
    // below starts at 1 and compares with expected[i - 1].
    ASSERT_EQ(parsed.size(), 33);
    EXPECT_TRUE(Kordo::Engine::isRoutingFormatMarker(parsed[0])) << "the list is played as listed";
    EXPECT_EQ(juce::JSON::toString(parsed[0], true), R"({"routingFormat": 2})");
    const auto expected = defaultChainConnections();
    for (int i = 1; i < parsed.size(); ++i)
    {
        const auto& link = parsed[i];
        ASSERT_EQ(link.size(), 4);
        EXPECT_EQ(link[0].toString(), expected[(size_t) i - 1].sourceId);
        EXPECT_TRUE(link[1].isInt()) << "ports are written as integers";
        EXPECT_EQ((int) link[1], 0);
        EXPECT_EQ(link[2].toString(), expected[(size_t) i - 1].destinationId);
        EXPECT_EQ((int) link[3], 0);
    }

    graph->rebuildGraphFromJSON(text);
    EXPECT_EQ(graph->getConnections(), expected);
    EXPECT_EQ(log.count(criticalLine), 0);
    EXPECT_EQ(log.count("rebuildGraphFromJSON: START"), 1);
    EXPECT_EQ(log.count("Kelvaris Engine: Connecting master_in -> profiler"), 1);

    // The parsed array is accepted as well as its text.
    graph->rebuildGraphFromJSON(parsed);
    // Equality also shows that a rebuild replaces the connections, since appending would have left
    // 64 links.
    EXPECT_EQ(graph->getConnections(), expected);
}

TEST_F(GraphRoutingTest, EmptyArrayLeavesTheRigUnwiredWithoutFallback)
{
    // The format marker alone lists nothing either.
    for (const char* empty : { "[]", R"([{"routingFormat": 2}])" })
    {
        SCOPED_TRACE(empty);
        // Wires the full chain first, so the empty list has something to remove. Afterwards the 33
        // nodes are still in the order, but with no inputs.
        graph->rebuildGraphFromJSON(Kordo::Engine::makeDefaultSignalGraphJSON());
        graph->rebuildGraphFromJSON(juce::String(empty));
        EXPECT_TRUE(graph->getConnections().empty());
        EXPECT_EQ(log.count(criticalLine), 0);
        EXPECT_EQ(graph->getProcessingOrder()->size(), 33u);
        EXPECT_EQ(totalInputEdges(), 0);
    }
}

TEST_F(GraphRoutingTest, NothingConnectableFallsBackToTheDefaultChainOnce)
{
    const char* cases[] = {
        "[[1,2]]",                             // too few items
        "[{}]",                                // not an array
        "[\"master_in\", 5]",                  // scalars
        "[[\"nowhere\",0,\"nothing\",0]]",     // unknown nodes
    };
    for (const char* text : cases)
    {
        SCOPED_TRACE(text);
        // Cleared for each case so that the fallback is counted per text. After the loop the log
        // holds the last case only, which is where the SKIPPED line checked below comes from.
        log.lines.clear();
        graph->rebuildGraphFromJSON(juce::String(text));
        EXPECT_EQ(graph->getConnections(), defaultChainConnections());
        EXPECT_EQ(log.count(criticalLine), 1);
        EXPECT_EQ(totalInputEdges(), 32) << "the order follows the fallback";
    }
    EXPECT_EQ(log.count("Kelvaris Engine: SKIPPED nowhere -> nothing (Node not found)"), 1);
}

TEST_F(GraphRoutingTest, UnreadableRoutingClearsConnectionsAndTheOrderTogether)
{
    // Whatever is connected, the published order must agree with it: a bad text may not leave
    // the previous routing playing and fall silent at some later, unrelated rebuild.
    const juce::var cases[] = { juce::var("not json at all"), juce::var("{\"a\": 1}"), juce::var("7"),
                                juce::var(3.5), juce::var() };
    // None of these values is an array, and that is treated differently from an array with no
    // usable links: the graph ends up unwired, with no fallback and no START line.
    for (const auto& value : cases)
    {
        SCOPED_TRACE(value.toString());
        graph->rebuildGraphFromJSON(Kordo::Engine::makeDefaultSignalGraphJSON());
        ASSERT_EQ(totalInputEdges(), 32);
        log.lines.clear();

        graph->rebuildGraphFromJSON(value);
        EXPECT_TRUE(graph->getConnections().empty());
        EXPECT_EQ(totalInputEdges(), 0);
        EXPECT_EQ(graph->getProcessingOrder()->size(), 33u);
        EXPECT_EQ(log.count(criticalLine), 0);
        EXPECT_EQ(log.count("rebuildGraphFromJSON: START"), 0);
    }
}

TEST_F(GraphRoutingTest, LinksAreReadLeniently)
{
    // IDs are lowered, "input" is the profiler, ports are truncated, extra items ignored, and a
    // link to a missing node is skipped while the rest stands.
    graph->rebuildGraphFromJSON(juce::String(R"([
        ["Master_In", 0, "INPUT", 0],
        ["input", 0, "gate", 0],
        ["chorus", 2.9, "phaser", "1", "extra", 42],
        ["chorus", 0, "ghost", 0],
        ["flanger", 0, "tremolo"]
    ])"));

    // The flanger entry has only three items and is dropped, while the others keep their order.
    // Nothing is spliced in although the list has no marker, as none of its sources is a node that
    // a newer one is inserted after.
    const std::vector<Connection> expected {
        { "master_in", 0, "profiler", 0 },
        { "profiler", 0, "gate", 0 },
        { "chorus", 2, "phaser", 1 },
    };
    EXPECT_EQ(graph->getConnections(), expected);
    EXPECT_EQ(log.count("Kelvaris Engine: SKIPPED chorus -> ghost (Node not found)"), 1);
    EXPECT_EQ(log.count(criticalLine), 0);
}

TEST_F(GraphRoutingTest, OlderGraphsGetTheNewerNodesSplicedIn)
{
    // A routing saved before sub_octave, vocal_formant, resonance_tamer and micro_pitch existed.
    const auto oldChain = chainWithout({ "sub_octave", "vocal_formant", "resonance_tamer", "micro_pitch" });
    graph->rebuildGraphFromJSON(toJSON(oldChain));

    auto expected = oldChain;
    // Mirrors a splice: the first link leaving the older node is retargeted in place, and the new
    // node's own link goes to the end of the list. So pitch -> synth becomes pitch -> sub_octave,
    // with sub_octave -> synth appended below.
    auto redirect = [&expected](const char* from, const char* to)
    {
        for (auto& c : expected)
            if (c.sourceId == from)
            {
                c.destinationId = to;
                return;
            }
        FAIL() << from;
    };
    redirect("pitch", "sub_octave");
    redirect("wah", "vocal_formant");
    redirect("post_eq", "resonance_tamer");
    redirect("stereo_suite", "micro_pitch");
    expected.push_back({ "sub_octave", 0, "synth", 0 });
    expected.push_back({ "vocal_formant", 0, "boost", 0 });
    expected.push_back({ "resonance_tamer", 0, "dyn_eq", 0 });
    expected.push_back({ "micro_pitch", 0, "delay", 0 });
    EXPECT_EQ(graph->getConnections(), expected);

    // ...and it then runs exactly like the default chain.
    const auto& order = *graph->getProcessingOrder();
    // The spliced links sit at the end of the list, so matching the default ids one by one shows
    // that the order follows the cables and not the list positions.
    ASSERT_EQ(order.size(), 33u);
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(order[i].node->getId(), Kordo::Engine::defaultChainNodeIds[i]);

    // The same cables in a list written by this version: the four were unplugged on purpose.
    auto marked = juce::JSON::parse(toJSON(oldChain));
    marked.getArray()->insert(0, Kordo::Engine::makeRoutingFormatMarker());
    graph->rebuildGraphFromJSON(marked);
    EXPECT_EQ(graph->getConnections(), oldChain);
}

TEST_F(GraphRoutingTest, MigrationOfBothPostEqNodesKeepsThePorts)
{
    graph->rebuildGraphFromJSON(juce::String(R"([["post_eq", 3, "chorus", 2], ["post_eq", 0, "limiter", 0]])"));
    // Both insertions find the first post_eq link: the later one lands nearer to post_eq.
    const std::vector<Connection> expected {
        { "post_eq", 3, "resonance_tamer", 0 },
        { "post_eq", 0, "limiter", 0 },
        { "dyn_eq", 0, "chorus", 2 },
        { "resonance_tamer", 0, "dyn_eq", 0 },
    };
    EXPECT_EQ(graph->getConnections(), expected);
}

TEST_F(GraphRoutingTest, PresentNodesAndMissingPredecessorsAreLeftAlone)
{
    // dyn_eq counts as present only as a source; without a cab source no dual_cab is spliced.
    graph->rebuildGraphFromJSON(juce::String(R"([["comp", 0, "dyn_eq", 0], ["dyn_eq", 0, "master_out", 0]])"));
    const std::vector<Connection> expected { { "comp", 0, "dyn_eq", 0 }, { "dyn_eq", 0, "master_out", 0 } };
    EXPECT_EQ(graph->getConnections(), expected);
    // The START line and one line for each of the two links; a further message would make this
    // fail.
    EXPECT_EQ(log.lines.size(), 3) << log.lines.joinIntoString("\n");
}
