/*
 * Checks the order in which the signal graph runs its nodes and the input edges it records for
 * each of them. The tests connect fake nodes by id, call rebuildProcessingOrder to publish a new
 * order, and then read that order back through the fixture's helpers. One test also plays blocks
 * through a feedback loop, and the last calls the static sort directly, without the fixture's
 * graph. Connections show up in the order only after a rebuild, so each test that reads it
 * rebuilds first.
 */
#include "GraphFakeNode.h"

#include "engine/DefaultSignalChain.h"
#include "engine/SignalGraph.h"

#include <gtest/gtest.h>

using Kordo::Engine::SignalGraph;
using namespace GraphTesting;

namespace
{
struct GraphOrderTest : ::testing::Test
{
    std::unique_ptr<SignalGraph> graph = std::make_unique<SignalGraph>();
    // Declared after the graph because its constructor registers the fakes there.
    GraphFakeRig rig { *graph };

    // Members are destroyed in reverse order, so without this the rig's nodes would go first while
    // the graph still pointed at them.
    ~GraphOrderTest() override { graph.reset(); }

    juce::StringArray orderIds() const
    {
        juce::StringArray ids;
        for (const auto& entry : *graph->getProcessingOrder())
            ids.add(entry.node->getId());
        return ids;
    }

    // The reference points into the order published now, so fetch it again after a rebuild. An
    // unknown id throws, which fails the test instead of handing back a null entry.
    const SignalGraph::ProcessedNode& entryFor(const juce::String& id) const
    {
        for (const auto& entry : *graph->getProcessingOrder())
            if (entry.node->getId() == id)
                return entry;
        throw std::runtime_error("not in order");
    }
};
} // namespace

TEST_F(GraphOrderTest, DefaultChainRunsInChainOrderWithOneEdgeFromEachPredecessor)
{
    graph->connectDefaultChain();
    graph->rebuildProcessingOrder();

    const auto& order = *graph->getProcessingOrder();
    ASSERT_EQ(order.size(), 33u);
    for (size_t i = 0; i < order.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(order[i].node, rig.get(Kordo::Engine::defaultChainNodeIds[i]));
        if (i == 0)
        {
            EXPECT_TRUE(order[i].inputs.empty());
            continue;
        }
        ASSERT_EQ(order[i].inputs.size(), 1u);
        // Each entry names its predecessor directly, so a node out of place or an extra edge fails
        // at its own index.
        EXPECT_EQ(order[i].inputs[0].source, order[i - 1].node);
        EXPECT_EQ(order[i].inputs[0].destinationPort, 0);
    }
    EXPECT_EQ(graph->getMasterInNode(), rig.get("master_in"));
    EXPECT_EQ(graph->getMasterOutNode(), rig.get("master_out"));
    EXPECT_EQ(graph->getGateNode(), rig.get("gate"));
    EXPECT_EQ(graph->getCompNode(), rig.get("comp"));
}

TEST_F(GraphOrderTest, UnconnectedNodesComeFirstInIdOrder)
{
    graph->connect("master_in", 0, "master_out", 0);
    graph->rebuildProcessingOrder();

    // The rig registers its nodes in chain order, yet they come out sorted by id. master_in has no
    // input and takes its alphabetical place; master_out becomes ready only once master_in is
    // placed, so it goes behind all that were ready from the start.
    const juce::StringArray expected { "boost", "cab", "chorus", "comp", "delay", "delay2", "drive",
        "dual_cab", "dyn_eq", "flanger", "fuzz", "gate", "limiter", "master_in", "micro_pitch",
        "phaser", "pitch", "post_eq", "poweramp", "preamp", "profiler", "resonance_tamer", "reverb",
        "reverb2", "rig_trim", "stereo_suite", "sub_octave", "synth", "tamer", "tremolo",
        "vocal_formant", "wah", "master_out" };
    EXPECT_EQ(orderIds(), expected);
}

TEST_F(GraphOrderTest, LoopRunsBetweenWhatFeedsItAndWhatItFeedsAndReadsThePreviousBlock)
{
    graph->connect("master_in", 0, "comp", 0);
    graph->connect("comp", 0, "delay", 0);
    graph->connect("delay", 0, "reverb", 0);
    graph->connect("reverb", 0, "delay", 0);
    graph->connect("reverb", 0, "master_out", 0); // fed by the loop: runs right after it
    graph->rebuildProcessingOrder();

    const auto ids = orderIds();
    ASSERT_EQ(ids.size(), 33);
    // Four of the 33 nodes have an input: comp, delay, reverb and master_out. The other 29 fill
    // places 0 to 28.
    EXPECT_EQ(ids.indexOf("comp"), 29) << "comp becomes ready after every input-less node";
    EXPECT_EQ(ids[30], "delay") << "the loop is entered where comp feeds it";
    EXPECT_EQ(ids[31], "reverb");
    EXPECT_EQ(ids[32], "master_out");
    EXPECT_EQ(entryFor("delay").inputs.size(), 2u);
    EXPECT_GE(entryFor("master_out").inputs[0].sourceEntry, 0) << "master_out hears this block";

    // delay hears comp now plus what reverb made in the block before: unchanged at ordinary
    // levels, bent below full scale when loud, so the loop cannot run away.
    juce::AudioBuffer<float> host(2, 4);
    juce::MidiBuffer midi;
    // Pairs of input and expected delay output, which depend on the blocks before them: 0.125 +
    // 0.25 = 0.375, then 2.0 + 0.375 = 2.375. In the last block the input is silent, so delay
    // gives only the fed-back 2.375, bent to 0.99945.
    const std::pair<float, float> blocks[] { { 0.25f, 0.25f }, { 0.125f, 0.375f }, { 2.0f, 2.375f }, { 0.0f, 0.99945f } };
    for (const auto& [input, delayOutput] : blocks)
    {
        host.clear();
        host.setSample(0, 0, input);
        graph->process(host, 4, midi, 120.0f, 0.0);
        EXPECT_NEAR(rig.get("delay")->output.getSample(0, 0), delayOutput, 1.0e-5f) << input;
    }
}

TEST_F(GraphOrderTest, EdgesKeepPortsDuplicatesAndConnectionOrder)
{
    auto mixer = std::make_unique<GraphFakeNode>("util_mixer_a", 2, 3);
    auto* mixerNode = mixer.get();
    mixer->prepare(44100.0, 64);
    graph->addDynamicNode(std::move(mixer));

    // The repeated connection is deliberate: both copies must stay as separate edges.
    graph->connect("wah", 0, "boost", 0);
    graph->connect("wah", 0, "boost", 0);
    graph->connect("fuzz", 1, "util_mixer_a", 2);
    graph->connect("drive", 0, "util_mixer_a", 0);
    graph->connect("ghost", 0, "util_mixer_a", 1); // names no node: adds nothing
    graph->rebuildProcessingOrder();

    EXPECT_EQ(graph->getProcessingOrder()->size(), 34u);
    EXPECT_EQ(entryFor("boost").inputs.size(), 2u);

    const auto& mixerEntry = entryFor("util_mixer_a");
    EXPECT_EQ(mixerEntry.node, mixerNode);
    // Edges follow the order of the connect calls, not the port numbers, so fuzz on port 2 comes
    // before drive on port 0.
    ASSERT_EQ(mixerEntry.inputs.size(), 2u);
    EXPECT_EQ(mixerEntry.inputs[0].source, rig.get("fuzz"));
    EXPECT_EQ(mixerEntry.inputs[0].sourcePort, 1);
    EXPECT_EQ(mixerEntry.inputs[0].destinationPort, 2);
    EXPECT_EQ(mixerEntry.inputs[1].source, rig.get("drive"));
    EXPECT_EQ(mixerEntry.inputs[1].destinationPort, 0);
}

TEST_F(GraphOrderTest, LookupIsExactAndFixedNodesHideUtilityNodes)
{
    auto utility = std::make_unique<GraphFakeNode>("util_mult_b");
    auto* utilityNode = utility.get();
    graph->addDynamicNode(std::move(utility));
    // Shares its id with a registered fixed node, which must still win the lookup below.
    graph->addDynamicNode(std::make_unique<GraphFakeNode>("gate"));

    EXPECT_EQ(graph->getNode("util_mult_b"), utilityNode);
    EXPECT_EQ(graph->getNode("Util_Mult_B"), nullptr);
    EXPECT_EQ(graph->getNode("MASTER_IN"), nullptr);
    EXPECT_EQ(graph->getNode("gate"), rig.get("gate"));
    EXPECT_EQ(graph->getNode(""), nullptr);
}

TEST_F(GraphOrderTest, SortBreaksTiesByReadinessThenConnectionOrder)
{
    // These fakes are never prepared, since the sort only reads ids and links. The link from x
    // names a node not in the list, so it must not hold d back. A node stuck in a cycle is left
    // out, which makes the result shorter than the input.
    GraphFakeNode a("a"), b("b"), c("c"), d("d");
    const std::vector<Kordo::Engine::SignalNode*> nodes { &d, &c, &b, &a };
    const std::vector<Kordo::Engine::Connection> links {
        { "a", 0, "c", 0 }, { "a", 0, "b", 0 }, { "x", 0, "d", 0 }, { "b", 0, "b", 0 },
    };
    // d and a are ready at once (in the given order); c then b follow a in link order; b waits
    // for itself forever.
    const auto sorted = SignalGraph::topologicalSort(nodes, links);
    const std::vector<Kordo::Engine::SignalNode*> expected { &d, &a, &c };
    EXPECT_EQ(sorted, expected);
}
