/*
 * Checks how SignalGraph turns a JSON list of utility nodes into MixerNode and MultNode objects,
 * and how these then take part in routing and processing. Every test starts with a fresh graph and
 * fake rig and calls rebuildUtilityNodes before rebuildGraphFromJSON, because a link is dropped
 * when the node it names is not registered at that moment. The outcome is read back through
 * getNode, the published processing order, the connection list, the deletion queues, the captured
 * log and, in one test, the processed audio.
 */
#include "GraphFakeNode.h"

#include "engine/MixerNode.h"
#include "engine/MultNode.h"
#include "engine/SignalGraph.h"

#include <gtest/gtest.h>

using Kordo::Engine::MixerNode;
using Kordo::Engine::MultNode;
using Kordo::Engine::SignalGraph;
using namespace GraphTesting;

namespace
{
struct GraphUtilityNodesTest : ::testing::Test
{
    // Declared ahead of the graph so that it is constructed before it and destroyed after it; the
    // rig comes last because it is built on *graph.
    GraphCapturingLogger log;
    std::unique_ptr<SignalGraph> graph = std::make_unique<SignalGraph>();
    GraphFakeRig rig { *graph };

    // A destructor's body runs before the members are destroyed, so the graph goes while rig and
    // log still exist. Plain member order would destroy the rig first.
    ~GraphUtilityNodesTest() override { graph.reset(); }

    // Searches the published order rather than asking getNode, so a node that was registered
    // without a new order being published counts as absent.
    bool orderHolds(const juce::String& id) const
    {
        for (const auto& entry : *graph->getProcessingOrder())
            if (entry.node->getId() == id)
                return true;
        return false;
    }
};

// Only gain0 is given, so the mixer's other gains show their defaults, and the extra key must not
// spoil the element.
const char* const mixerAndMult =
    R"([{"type": "mixer", "id": "util_mixer_a", "gain0": 0.5, "note": "ignored"},
        {"type": "mult", "id": "util_mult_b"}])";
} // namespace

TEST_F(GraphUtilityNodesTest, MixerAndMultAreMadePreparedAndOrdered)
{
    graph->rebuildUtilityNodes(juce::String(mixerAndMult), 48000.0, 128);

    auto* mixer = dynamic_cast<MixerNode*>(graph->getNode("util_mixer_a"));
    ASSERT_NE(mixer, nullptr);
    EXPECT_FLOAT_EQ(mixer->getGain(0), 0.5f);
    EXPECT_FLOAT_EQ(mixer->getGain(1), 1.0f);
    EXPECT_FLOAT_EQ(mixer->getGain(2), 1.0f);
    EXPECT_EQ(mixer->getOutputBuffer()->getNumSamples(), 128);
    // 0.2 s at 48 kHz is 9600 samples, so the coefficient is exp(-1/9600), about 0.999896. At 44.1
    // kHz it would be about 0.999887, so this also proves that the passed rate reached the node.
    EXPECT_DOUBLE_EQ(mixer->getReleaseCoefficient(), std::exp(-1.0 / (0.2 * 48000.0)));

    auto* mult = dynamic_cast<MultNode*>(graph->getNode("util_mult_b"));
    ASSERT_NE(mult, nullptr);
    EXPECT_EQ(mult->getOutputBuffer()->getNumSamples(), 128);

    // The 33 fixed nodes plus the two utility nodes.
    EXPECT_EQ(graph->getProcessingOrder()->size(), 35u);
    EXPECT_TRUE(orderHolds("util_mixer_a"));
    const std::vector<Kordo::Engine::SignalNode*> utilities { mixer, mult };
    // The vectors are compared element by element, so the dynamic nodes must also stand in the
    // order of the JSON list.
    EXPECT_EQ(graph->getDynamicNodes(), utilities);

    // The parsed array works as well as its text.
    graph->rebuildUtilityNodes(juce::JSON::parse(mixerAndMult), 48000.0, 128);
    EXPECT_NE(dynamic_cast<MixerNode*>(graph->getNode("util_mixer_a")), nullptr);
}

TEST_F(GraphUtilityNodesTest, UtilityNodesAreWiredByTheNextRoutingRebuild)
{
    graph->rebuildUtilityNodes(juce::String(mixerAndMult), 44100.0, 64);
    graph->rebuildGraphFromJSON(juce::String(R"([
        ["master_in", 0, "util_mult_b", 0],
        ["util_mult_b", 0, "util_mixer_a", 0],
        ["util_mult_b", 2, "util_mixer_a", 2],
        ["util_mixer_a", 0, "master_out", 0],
        ["master_in", 0, "Util_Mixer_A", 1]
    ])"));
    ASSERT_EQ(graph->getConnections().size(), 5u) << "the reader lowers IDs, so the last link finds the mixer";

    juce::AudioBuffer<float> host(2, 64);
    // Each channel has its own level, so swapped or merged channels would be noticed. The left sum
    // is 0.05 + 0.1 + 0.1 = 0.25, the right one 0.1 + 0.2 + 0.2 = 0.5.
    for (int i = 0; i < 64; ++i)
    {
        host.setSample(0, i, 0.1f);
        host.setSample(1, i, 0.2f);
    }
    juce::MidiBuffer midi;
    graph->process(host, 64, midi, 120.0f, 0.0);
    // input 1 at gain 0.5, input 2 at 1.0 straight from master_in, input 3 at 1.0
    EXPECT_NEAR(host.getSample(0, 10), 0.1f * 0.5f + 0.1f + 0.1f, 1e-6f);
    EXPECT_NEAR(host.getSample(1, 10), 0.2f * 0.5f + 0.2f + 0.2f, 1e-6f);
}

TEST_F(GraphUtilityNodesTest, IdsKeepTheirCaseAndCanThenNeverBeConnected)
{
    graph->rebuildUtilityNodes(juce::String(R"([{"type": "mixer", "id": "Util_Mixer_A"}])"), 44100.0, 64);
    EXPECT_NE(graph->getNode("Util_Mixer_A"), nullptr);
    EXPECT_EQ(graph->getNode("util_mixer_a"), nullptr);

    // The routing reader lowers the ID and then finds no such node. The second link is valid and
    // shows that one skipped link does not stop the rest.
    graph->rebuildGraphFromJSON(juce::String(R"([["master_in", 0, "Util_Mixer_A", 0], ["master_in", 0, "gate", 0]])"));
    EXPECT_EQ(log.count("Kelvaris Engine: SKIPPED master_in -> util_mixer_a (Node not found)"), 1);
    EXPECT_EQ(graph->getConnections().size(), 1u);
}

TEST_F(GraphUtilityNodesTest, ElementsThatMakeNoNodeAndIdClashes)
{
    // Covers elements that are no objects, unknown types, a type in the wrong case (types match
    // exactly), a missing ID, repeated IDs and the ID of a fixed node. Each bad element must be
    // passed over without ending the list.
    graph->rebuildUtilityNodes(juce::String(R"([
        5, "mixer", ["mixer"],
        {"type": "splitter", "id": "util_x"},
        {"type": "Mixer", "id": "util_y"},
        {"type": "mult"},
        {"type": "mult", "id": "util_twice"},
        {"type": "mixer", "id": "util_twice", "gain2": 0.25},
        {"type": "mixer", "id": "util_kept", "gain0": 0.8},
        {"type": "splitter", "id": "util_kept", "gain0": 0},
        {"type": "splitter", "id": "util_unmade"},
        {"type": "mixer", "id": "util_unmade", "gain1": 0.5},
        {"type": "mixer", "id": "comp", "gain0": 0.1}
    ])"), 44100.0, 64);

    EXPECT_EQ(graph->getNode("util_x"), nullptr);
    EXPECT_EQ(graph->getNode("util_y"), nullptr);
    EXPECT_NE(dynamic_cast<MultNode*>(graph->getNode("")), nullptr) << "a node without id gets an empty one";

    // The first element of an ID decides it; a later one neither replaces nor retunes its node.
    EXPECT_NE(dynamic_cast<MultNode*>(graph->getNode("util_twice")), nullptr) << "the first element of an ID is kept";
    auto* kept = dynamic_cast<MixerNode*>(graph->getNode("util_kept"));
    ASSERT_NE(kept, nullptr);
    EXPECT_FLOAT_EQ(kept->getGain(0), 0.8f) << "an element of an unknown type is applied to nothing";
    EXPECT_EQ(graph->getNode("util_unmade"), nullptr) << "its first element makes nothing, so nothing is made";
    EXPECT_EQ(log.count("SignalGraph: utility node ID util_twice is listed again; skipped"), 1);
    EXPECT_EQ(log.count("SignalGraph: utility node ID util_x has the unknown type \"splitter\"; skipped"), 1);

    // A fixed ID makes no node and leaves the fixed node's settings and preparation alone.
    auto* comp = rig.get("comp");
    EXPECT_EQ(graph->getNode("comp"), comp);
    EXPECT_FALSE(comp->lastSettings.isObject());
    EXPECT_EQ(log.count("SignalGraph: utility node ID comp is a fixed node; skipped"), 1);

    // registered: 33 fixed + "" + util_twice + util_kept
    EXPECT_EQ(graph->getProcessingOrder()->size(), 36u);
}

TEST_F(GraphUtilityNodesTest, EveryRebuildRetiresAllUtilityNodesAndPublishesOnce)
{
    graph->rebuildUtilityNodes(juce::String(mixerAndMult), 44100.0, 64);
    auto* firstMixer = graph->getNode("util_mixer_a");
    const auto* orderBefore = graph->getProcessingOrder();

    graph->rebuildUtilityNodes(juce::String(mixerAndMult), 44100.0, 64);
    // Comparing addresses is meaningful only because the retired mixer is still held by the
    // deletion queue, as the next check confirms. Once freed, its memory could be handed to the
    // new node.
    EXPECT_NE(graph->getNode("util_mixer_a"), firstMixer) << "unchanged nodes are made anew";
    EXPECT_TRUE(graph->getNodeDeletionQueue().isPending(firstMixer));
    EXPECT_TRUE(graph->getOrderDeletionQueue().isPending(orderBefore));
    // One line, not two: the first rebuild had no earlier mixer to retire.
    EXPECT_EQ(log.count("SignalGraph: Pushing dynamic node util_mixer_a to garbage queue"), 1);

    // Not an array: the utility nodes are gone and the order says so.
    for (const juce::var& value : { juce::var("{ broken"), juce::var(), juce::var(juce::String("{}")) })
    {
        // Puts the utility nodes back in each round, so that every one of the three values (text
        // that does not parse, an empty var, text that parses to an object) has something to
        // remove.
        graph->rebuildUtilityNodes(juce::String(mixerAndMult), 44100.0, 64);
        graph->rebuildUtilityNodes(value, 44100.0, 64);
        EXPECT_EQ(graph->getNode("util_mult_b"), nullptr);
        EXPECT_EQ(graph->getProcessingOrder()->size(), 33u);
    }
}
