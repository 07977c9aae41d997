// Feedback loops in the routing: a node on a loop hears the previous block of what it feeds, and
// what comes back round passes a saturating stage, so no loop grows without bound.
#include "GraphFakeNode.h"

#include "engine/LoopSaturation.h"
#include "engine/SignalGraph.h"

#include <gtest/gtest.h>

#include <cmath>

using Kordo::Engine::LoopSaturation;
using Kordo::Engine::SignalGraph;
using namespace GraphTesting;

namespace graph_loop
{
/** master_in → mixer (input 0); mixer → mult; mult → mixer (input 1), closing the loop; mult →
    master_out. The mult's gain is the loop's gain. master_out is placed before mult in the order
    of the nodes given, yet runs after the loop that feeds it. */
struct LoopRig
{
    explicit LoopRig(float loopGain)
    {
        add("master_in");
        mixer = &add("mixer", 2);
        mult = &add("mult");
        mult->gain = loopGain;
        out = &add("master_out");
        graph->connect("master_in", 0, "mixer", 0);
        graph->connect("mixer", 0, "mult", 0);
        graph->connect("mult", 0, "mixer", 1);
        graph->connect("mult", 0, "master_out", 0);
        graph->rebuildProcessingOrder();
    }

    ~LoopRig() { graph.reset(); }

    GraphFakeNode& add(const juce::String& id, int inputs = 1)
    {
        owned.push_back(std::make_unique<GraphFakeNode>(id, 2, inputs));
        owned.back()->prepare(44100.0, 64);
        graph->registerNode(id, owned.back().get());
        return *owned.back();
    }

    /** One block of a constant input; returns the host's left sample at the block's end. */
    float play(float input, int numSamples = 64)
    {
        juce::AudioBuffer<float> host(2, numSamples);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill(host.getWritePointer(ch), input, numSamples);
        graph->process(host, numSamples, midi, 120.0f, 0.0);
        return host.getSample(0, numSamples - 1);
    }

    const SignalGraph::InputEdge& edge(const juce::String& reader, const juce::String& source) const
    {
        for (const auto& entry : *graph->getProcessingOrder())
            if (entry.node->getId() == reader)
                for (const auto& e : entry.inputs)
                    if (e.source->getId() == source)
                        return e;
        throw std::runtime_error("no such edge");
    }

    std::unique_ptr<SignalGraph> graph = std::make_unique<SignalGraph>();
    std::vector<std::unique_ptr<GraphFakeNode>> owned;
    GraphFakeNode* mixer = nullptr;
    GraphFakeNode* mult = nullptr;
    GraphFakeNode* out = nullptr;
    juce::MidiBuffer midi;
};

TEST(GraphLoop, OnlyTheEdgeThatClosesTheLoopIsSaturated)
{
    LoopRig rig(1.0f);
    EXPECT_TRUE(rig.edge("mixer", "mult").closesLoop);
    EXPECT_LT(rig.edge("mixer", "mult").sourceEntry, 0);
    // master_out hears the loop in the same block, unbent.
    EXPECT_GE(rig.edge("master_out", "mult").sourceEntry, 0);
    EXPECT_FALSE(rig.edge("master_out", "mult").closesLoop);
    EXPECT_FALSE(rig.edge("mult", "mixer").closesLoop);
    EXPECT_FALSE(rig.edge("mixer", "master_in").closesLoop);
}

TEST(GraphLoop, LoopsOfAnyGainStayBoundedAndSettle)
{
    // Unsaturated, the unity loop adds the input once per block (+40 dB in 100 blocks) and the
    // others grow exponentially until they overflow.
    for (const float loopGain : { 1.0f, 4.0f, 1000.0f })
    {
        SCOPED_TRACE(loopGain);
        LoopRig rig(loopGain);
        constexpr float input = 0.3f;
        const float bound = loopGain * (input + LoopSaturation::ceiling);
        float loudest = 0.0f, previous = 0.0f, last = 0.0f;
        for (int block = 0; block < 2000; ++block)
        {
            previous = last;
            last = rig.play(input);
            ASSERT_TRUE(std::isfinite(last)) << block;
            loudest = std::max(loudest, std::abs(last));
        }
        EXPECT_LE(loudest, bound * 1.00001f);
        EXPECT_NEAR(last, previous, 1.0e-4f * bound) << "settled";
    }
}

TEST(GraphLoop, ANaNGoingRoundTheLoopDiesAtTheSaturatingStage)
{
    LoopRig rig(1.0f);
    rig.play(0.1f);
    EXPECT_TRUE(std::isnan(rig.play(std::numeric_limits<float>::quiet_NaN())));
    for (int block = 0; block < 3; ++block)
    {
        EXPECT_TRUE(std::isfinite(rig.play(0.1f))) << block;
        EXPECT_TRUE(std::isfinite(rig.mult->output.getSample(1, 63))) << block;
    }
}

TEST(GraphLoop, SaturatingStagePassesOrdinaryLevelsAndBendsSmoothlyBelowFullScale)
{
    struct Case
    {
        float in;
        float out;
        float tolerance;
    };
    const Case cases[] {
        { 0.0f, 0.0f, 0.0f },     { 0.25f, 0.25f, 0.0f }, { -0.5f, -0.5f, 0.0f },
        { 0.6f, 0.5987f, 1e-4f }, { 1.0f, 0.8808f, 1e-4f }, { -2.0f, -0.9975f, 1e-4f },
        { 1.0e30f, 1.0f, 0.0f },  { std::numeric_limits<float>::infinity(), 0.0f, 0.0f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(LoopSaturation::apply(c.in), c.out, c.tolerance) << c.in;

    // Rising and never stepping: no click where the bend begins.
    float before = LoopSaturation::apply(0.0f);
    for (float x = 0.001f; x < 4.0f; x += 0.001f)
    {
        const float y = LoopSaturation::apply(x);
        ASSERT_GE(y, before) << x;
        ASSERT_LT(y - before, 0.0011f) << x;
        before = y;
    }
}
} // namespace graph_loop
