/*
 * Checks that a pass through the signal graph makes no heap allocation for several routings and
 * block sizes. Pass-through nodes stand under the default chain's IDs, so the graph's own routing
 * and mixing is what gets exercised. Each routing is rebuilt before its counter starts; the passes
 * after it are counted.
 */
#include "AllocationCounter.h"

#include "engine/DefaultSignalChain.h"
#include "engine/PassThroughNode.h"
#include "engine/SignalGraph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Installs itself as the JUCE logger for its lifetime and drops every message.
struct GraphAllocationQuietLogger : juce::Logger
{
    GraphAllocationQuietLogger() { juce::Logger::setCurrentLogger(this); }
    ~GraphAllocationQuietLogger() override { juce::Logger::setCurrentLogger(nullptr); }
    void logMessage(const juce::String&) override {}
};
} // namespace

TEST(GraphProcessAllocation, GraphPassAllocatesNothingWhateverTheRouting)
{
    GraphAllocationQuietLogger quiet;
    constexpr int maxBlock = 512;
    auto graph = std::make_unique<Kordo::Engine::SignalGraph>();

    // Pass-through nodes under every fixed ID, some mono, so edges wrap channels both ways.
    std::vector<std::unique_ptr<Kordo::Engine::PassThroughNode>> fixedNodes;
    int index = 0;
    for (const char* id : Kordo::Engine::defaultChainNodeIds)
    {
        // The second node of every three is mono: indices 1, 4, 7 and so on.
        const int channels = (index++ % 3 == 1) ? 1 : 2;
        fixedNodes.push_back(std::make_unique<Kordo::Engine::PassThroughNode>(
            id, channels, Kordo::Engine::PassThroughNode::InputAndOutput));
        fixedNodes.back()->prepare(44100.0, maxBlock);
        // The graph gets a raw pointer; fixedNodes keeps ownership.
        graph->registerNode(id, fixedNodes.back().get());
    }
    graph->rebuildUtilityNodes(juce::String(R"([{"type":"mult","id":"util_mult_a"},{"type":"mixer","id":"util_mixer_b"}])"),
                               44100.0, maxBlock);

    // The handwritten routing has a fan-out, the same synth edge twice and a loop between delay
    // and reverb; the last has no edges.
    const juce::String routings[] = {
        Kordo::Engine::makeDefaultSignalGraphJSON(),
        R"([["master_in",0,"util_mult_a",0],["util_mult_a",0,"gate",0],["util_mult_a",1,"synth",0],
            ["gate",0,"util_mixer_b",0],["synth",0,"util_mixer_b",2],["synth",0,"util_mixer_b",2],
            ["util_mixer_b",0,"delay",0],["delay",0,"reverb",0],["reverb",0,"delay",0],["reverb",0,"master_out",0]])",
        "[]",
    };

    juce::AudioBuffer<float> host(2, maxBlock);
    juce::MidiBuffer midi;
    for (const auto& routing : routings)
    {
        graph->rebuildGraphFromJSON(routing);

        varn::test::ScopedAllocationCounter counter;
        // The host buffer stays 512 samples long while n varies, from a single sample up to the
        // prepared maximum.
        for (int n : { maxBlock, 1, 7, 64, 333, maxBlock })
        {
            for (int i = 0; i < n; ++i)
            {
                host.setSample(0, i, 0.3f * std::sin(0.05f * static_cast<float>(i)));
                host.setSample(1, i, 0.2f);
            }
            graph->process(host, n, midi, 120.0f, 0.0);
            // The getters sit inside the counted span, so they must not allocate either.
            juce::ignoreUnused(graph->getProcessingOrder(), graph->getGateNode(), graph->getCompNode());
        }
        host.clear();
        graph->process(host, 64, midi, 120.0f, 0.0);
        EXPECT_EQ(counter.getCount(), 0) << routing;
    }
    // The graph was declared before fixedNodes and would outlive them, so it is destroyed here
    // while its node pointers are still valid.
    graph.reset();
}
