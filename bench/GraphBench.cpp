// The graph's share of a block (one pass over the default chain of 33 pass-through nodes, so the
// number is the graph's own overhead, not the modules'), and how long a routing or utility-node
// rebuild holds the configuration lock: every block that arrives meanwhile is silent.
#include "engine/DefaultSignalChain.h"
#include "engine/PassThroughNode.h"
#include "engine/SignalGraph.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int graphBenchBlock = 512;

struct GraphBenchQuietLogger : juce::Logger
{
    GraphBenchQuietLogger() { juce::Logger::setCurrentLogger(this); }
    ~GraphBenchQuietLogger() override { juce::Logger::setCurrentLogger(nullptr); }
    void logMessage(const juce::String&) override {}
};

struct GraphBenchRig
{
    GraphBenchRig()
    {
        for (const char* id : Kordo::Engine::defaultChainNodeIds)
        {
            nodes.push_back(std::make_unique<Kordo::Engine::PassThroughNode>(
                id, 2, Kordo::Engine::PassThroughNode::InputAndOutput));
            nodes.back()->prepare(48000.0, graphBenchBlock);
            graph->registerNode(id, nodes.back().get());
        }
        graph->rebuildGraphFromJSON(Kordo::Engine::makeDefaultSignalGraphJSON());
    }

    ~GraphBenchRig() { graph.reset(); }

    juce::ScopedJuceInitialiser_GUI juce;
    GraphBenchQuietLogger quiet;
    // Time jumps a second per reading, so each tick frees what the previous iterations retired
    // instead of letting thousands of retired nodes pile up during the run.
    std::shared_ptr<juce::uint32> now = std::make_shared<juce::uint32>(0);
    std::unique_ptr<Kordo::Engine::SignalGraph> graph =
        std::make_unique<Kordo::Engine::SignalGraph>([n = now] { return *n += 1000; });

    void collectGarbage()
    {
        graph->getOrderDeletionQueue().timerCallback();
        graph->getNodeDeletionQueue().timerCallback();
    }
    std::vector<std::unique_ptr<Kordo::Engine::PassThroughNode>> nodes;
};

void GraphPassDefaultChain(benchmark::State& state)
{
    GraphBenchRig rig;
    juce::AudioBuffer<float> host(2, graphBenchBlock);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        for (int i = 0; i < graphBenchBlock; ++i)
        {
            host.setSample(0, i, 0.3f * std::sin(0.0144f * static_cast<float>(i)));
            host.setSample(1, i, host.getSample(0, i));
        }
        rig.graph->process(host, graphBenchBlock, midi, 120.0f, 0.0);
        benchmark::DoNotOptimize(host.getReadPointer(0));
    }
}
BENCHMARK(GraphPassDefaultChain);

void GraphRebuildDefaultRouting(benchmark::State& state)
{
    GraphBenchRig rig;
    const auto routing = Kordo::Engine::makeDefaultSignalGraphJSON();
    for (auto _ : state)
    {
        rig.graph->rebuildGraphFromJSON(routing);
        state.PauseTiming();
        rig.collectGarbage();
        state.ResumeTiming();
    }
}
BENCHMARK(GraphRebuildDefaultRouting)->Unit(benchmark::kMicrosecond);

void GraphRebuildFourUtilityNodes(benchmark::State& state)
{
    GraphBenchRig rig;
    const juce::String utilities = R"([{"type":"mult","id":"util_mult_a"},{"type":"mult","id":"util_mult_b"},
        {"type":"mixer","id":"util_mixer_a","gain0":0.5},{"type":"mixer","id":"util_mixer_b"}])";
    for (auto _ : state)
    {
        rig.graph->rebuildUtilityNodes(utilities, 48000.0, graphBenchBlock);
        state.PauseTiming();
        rig.collectGarbage();
        state.ResumeTiming();
    }
}
BENCHMARK(GraphRebuildFourUtilityNodes)->Unit(benchmark::kMicrosecond);
} // namespace
