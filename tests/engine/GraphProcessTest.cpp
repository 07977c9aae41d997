/*
 * Runs SignalGraph::process on small hand-wired graphs of fake nodes and checks the samples that
 * reach them and the host buffer. A test registers its nodes with add, connects them, rebuilds the
 * processing order and then calls process, which reads the host buffer and writes the result back
 * into it. Connections made after the last rebuild are not what these tests exercise, so the
 * rebuild comes after the wiring. The cases cover channel wrapping, summing, graphs with no path
 * to the output, blocks longer than a node was prepared for, and the buffers' cleared flag.
 */
#include "GraphFakeNode.h"

#include "engine/SignalGraph.h"

#include <gtest/gtest.h>

using Kordo::Engine::SignalGraph;
using namespace GraphTesting;

namespace
{
/** A hand-made graph: only the nodes a test registers exist. */
struct GraphProcessTest : ::testing::Test
{
    std::unique_ptr<SignalGraph> graph = std::make_unique<SignalGraph>();
    std::vector<std::unique_ptr<GraphFakeNode>> owned;
    juce::MidiBuffer midi;

    // Members die in reverse order of declaration, so owned would go before graph. Resetting the
    // graph here ends it while the nodes registered with it still exist.
    ~GraphProcessTest() override { graph.reset(); }

    // The fixture keeps ownership and the graph gets a raw pointer. The returned reference stays
    // valid as owned grows, because the vector moves the unique_ptrs and not the nodes.
    GraphFakeNode& add(const juce::String& id, int channels = 2, int blockSize = 64)
    {
        owned.push_back(std::make_unique<GraphFakeNode>(id, channels));
        owned.back()->prepare(44100.0, blockSize);
        graph->registerNode(id, owned.back().get());
        return *owned.back();
    }

    static juce::AudioBuffer<float> stereoInput(int numSamples, float left, float right)
    {
        juce::AudioBuffer<float> buffer(2, numSamples);
        for (int i = 0; i < numSamples; ++i)
        {
            buffer.setSample(0, i, left);
            buffer.setSample(1, i, right);
        }
        return buffer;
    }
};
} // namespace

TEST_F(GraphProcessTest, ChannelsWrapBetweenMonoAndStereo)
{
    add("master_in");
    auto& mono = add("mono", 1);
    auto& stereo = add("stereo");
    auto& monoAgain = add("mono_again", 1);
    add("master_out");
    graph->connect("master_in", 0, "mono", 0);        // stereo into mono: left only
    graph->connect("mono", 0, "stereo", 0);           // mono into stereo: both channels
    graph->connect("stereo", 0, "mono_again", 0);
    graph->connect("mono_again", 0, "master_out", 0);
    graph->rebuildProcessingOrder();

    // Split host blocks take a short copy of their own, so lengths on both sides of it.
    float level = 0.5f;
    for (const int length : { 16, 1, 7, 15, 64 })
    {
        // Each round flips the sign and halves the level (-0.25, 0.125, -0.0625 and so on), so
        // output left over from the round before cannot pass. The right channel stays at 0.25 and
        // would show if it leaked into a mono node.
        level = -level * 0.5f;
        auto host = stereoInput(length, level, 0.25f);
        graph->process(host, length, midi, 120.0f, 0.0);

        const int last = length - 1;
        EXPECT_FLOAT_EQ(mono.output.getSample(0, last), level) << length;
        EXPECT_FLOAT_EQ(stereo.output.getSample(0, last), level) << length;
        EXPECT_FLOAT_EQ(stereo.output.getSample(1, last), level) << length;
        EXPECT_FLOAT_EQ(monoAgain.output.getSample(0, last), level) << length;
        EXPECT_FLOAT_EQ(host.getSample(0, last), level) << length;
        EXPECT_FLOAT_EQ(host.getSample(1, last), level) << length;
    }
}

TEST_F(GraphProcessTest, SourcesAreSummedAndDuplicatesCountTwice)
{
    add("master_in");
    auto& wah = add("wah");
    add("master_out");
    graph->connect("master_in", 0, "wah", 0);
    graph->connect("master_in", 0, "wah", 0);
    graph->connect("wah", 0, "master_out", 0);
    graph->connect("master_in", 0, "master_out", 0);
    graph->rebuildProcessingOrder();

    auto host = stereoInput(8, 0.1f, 0.2f);
    graph->process(host, 8, midi, 120.0f, 0.0);
    // The doubled cable gives wah 0.2 + 0.2 = 0.4 on the right. The output then adds the direct
    // cable: 0.1 * 2 + 0.1 = 0.3 on the left and 0.4 + 0.2 = 0.6 on the right.
    EXPECT_FLOAT_EQ(wah.output.getSample(1, 0), 0.4f);
    EXPECT_FLOAT_EQ(host.getSample(0, 7), 0.3f);
    EXPECT_FLOAT_EQ(host.getSample(1, 7), 0.6f);

    // Inputs are cleared every block: nothing accumulates across blocks.
    host = stereoInput(8, 0.1f, 0.2f);
    graph->process(host, 8, midi, 120.0f, 0.0);
    EXPECT_FLOAT_EQ(host.getSample(1, 7), 0.6f);
}

TEST_F(GraphProcessTest, SilentWhenThereIsNoWayOut)
{
    struct Case
    {
        const char* name;
        bool withMasterOut;
        bool connected;
    };
    for (auto c : { Case { "no master_out", false, true }, Case { "master_out unconnected", true, false },
                    Case { "empty order", false, false } })
    {
        SCOPED_TRACE(c.name);
        // The old graph must go before its nodes, so it is replaced before owned is cleared.
        graph = std::make_unique<SignalGraph>();
        owned.clear();
        if (c.connected || c.withMasterOut)
            add("master_in");
        add("fx");
        if (c.withMasterOut)
            add("master_out");
        if (c.connected)
            graph->connect("master_in", 0, "fx", 0);
        // The last case has both flags false, so it registers fx alone and processes without an
        // order ever being built.
        if (std::string(c.name) != "empty order")
            graph->rebuildProcessingOrder();

        auto host = stereoInput(32, 0.7f, 0.7f);
        graph->process(host, 32, midi, 120.0f, 0.0);
        EXPECT_EQ(host.getMagnitude(0, 32), 0.0f);
        EXPECT_TRUE(host.hasBeenCleared());
    }
}

TEST_F(GraphProcessTest, NodesPreparedForShorterBlocksAreSkipped)
{
    add("master_in");
    auto& small = add("small", 2, 16);
    add("master_out");
    graph->connect("master_in", 0, "small", 0);
    graph->connect("small", 0, "master_out", 0);
    graph->rebuildProcessingOrder();

    // 32 samples exceed the 16 that small was prepared for, so it is not called and the output
    // gets silence instead of the 0.5 input.
    auto host = stereoInput(32, 0.5f, 0.5f);
    graph->process(host, 32, midi, 120.0f, 0.0);
    EXPECT_EQ(small.processCalls, 0);
    EXPECT_EQ(host.getMagnitude(0, 32), 0.0f);

    // A block of exactly the prepared length still runs, so the limit is inclusive.
    host = stereoInput(16, 0.5f, 0.5f);
    graph->process(host, 16, midi, 120.0f, 0.0);
    EXPECT_EQ(small.processCalls, 1);
    EXPECT_FLOAT_EQ(host.getSample(0, 15), 0.5f);
}

TEST_F(GraphProcessTest, ClearHostInputKeepsEverythingFlaggedClear)
{
    add("master_in");
    add("master_out");
    graph->connect("master_in", 0, "master_out", 0);
    graph->rebuildProcessingOrder();

    // An audible block goes first, so the flag checked below has to be regained and is not just
    // left from construction.
    auto host = stereoInput(8, 0.5f, 0.5f);
    graph->process(host, 8, midi, 120.0f, 0.0);
    ASSERT_FALSE(host.hasBeenCleared());

    host.clear();
    graph->process(host, 8, midi, 120.0f, 0.0);
    EXPECT_TRUE(host.hasBeenCleared());
    EXPECT_TRUE(graph->getMasterInNode()->getInputBuffer(0)->hasBeenCleared());
}
