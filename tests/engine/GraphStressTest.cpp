#include "GraphFakeNode.h"

#include "engine/DefaultSignalChain.h"
#include "engine/SignalGraph.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using Kordo::Engine::SignalGraph;
using namespace GraphTesting;

namespace
{
struct GraphSilentLogger : juce::Logger
{
    GraphSilentLogger() { juce::Logger::setCurrentLogger(this); }
    ~GraphSilentLogger() override { juce::Logger::setCurrentLogger(nullptr); }
    void logMessage(const juce::String&) override {}
};

constexpr int stressBlockSize = 64;

/** Routings the rebuilding thread cycles through: the default chain, chains through utility
    nodes (present or not), a cycle, nothing at all, and texts that cannot be read. */
juce::StringArray stressRoutings()
{
    juce::StringArray routings;
    routings.add(Kordo::Engine::makeDefaultSignalGraphJSON());
    routings.add(R"([["master_in",0,"util_mult_a",0],["util_mult_a",0,"drive",0],["util_mult_a",1,"fuzz",0],
                    ["drive",0,"util_mixer_b",0],["fuzz",0,"util_mixer_b",2],["util_mixer_b",0,"master_out",0]])");
    routings.add(R"([["master_in",0,"delay",0],["delay",0,"reverb",0],["reverb",0,"delay",0],["reverb",0,"master_out",0]])");
    routings.add("[]");
    routings.add("{ not json");
    routings.add(R"([["master_in",0,"util_mixer_b",1],["util_mixer_b",0,"util_mult_a",0],["util_mult_a",0,"master_out",0]])");
    return routings;
}
} // namespace

TEST(GraphStressTest, RebuildsNeverPullNodesFromUnderTheAudioThread)
{
    GraphSilentLogger quiet;

    // Deletion time runs fast here (one tick per step retires anything two steps old), so the
    // only thing keeping the audio thread safe is the lock plus publish-before-retire.
    auto now = std::make_shared<std::atomic<juce::uint32>>(0xFFFFF000u);
    auto graph = std::make_unique<SignalGraph>([now] { return now->load(); });
    GraphFakeRig rig(*graph, stressBlockSize);

    juce::CriticalSection configLock; // stands in for the engine's configuration lock
    std::atomic<bool> stop { false };
    std::atomic<int> blocksProcessed { 0 };
    std::atomic<int> blocksSkipped { 0 };

    std::thread audio([&] {
        juce::AudioBuffer<float> host(2, stressBlockSize);
        juce::MidiBuffer midi;
        float phase = 0.0f;
        while (! stop.load())
        {
            for (int i = 0; i < stressBlockSize; ++i, phase += 0.05f)
            {
                host.setSample(0, i, std::sin(phase));
                host.setSample(1, i, std::cos(phase));
            }
            if (! configLock.tryEnter())
            {
                ++blocksSkipped;
                std::this_thread::yield();
                continue;
            }
            graph->process(host, stressBlockSize, midi, 120.0f, 0.0);
            configLock.exit();
            ++blocksProcessed;
        }
    });

    const auto routings = stressRoutings();
    const juce::StringArray utilityVariants {
        R"([{"type":"mult","id":"util_mult_a"},{"type":"mixer","id":"util_mixer_b","gain2":0.5}])",
        R"([{"type":"mixer","id":"util_mixer_b"}])",
        "[]",
        "not json",
    };
    int utilityRebuilds = 0;
    auto rebuildUtilities = [&](int variant) {
        ++utilityRebuilds;
        graph->rebuildUtilityNodes(utilityVariants[variant % utilityVariants.size()], 44100.0, stressBlockSize);
    };
    // A replacement under a taken ID without a rebuild after it: the old node stays what the
    // audio thread runs until the next publish.
    auto replaceWithoutRebuild = [&] {
        auto node = std::make_unique<GraphFakeNode>("util_mult_a");
        node->prepare(44100.0, stressBlockSize);
        graph->addDynamicNode(std::move(node));
    };

    constexpr int steps = 3000;
    for (int step = 0; step < steps; ++step)
    {
        {
            const juce::ScopedLock sl(configLock);
            switch (step % 8)
            {
                case 0: case 2: case 5: graph->rebuildGraphFromJSON(routings[(step / 8 + step) % routings.size()]); break;
                case 1: rebuildUtilities(0); break;
                case 3: graph->clearDynamicNodes(); break; // no rebuild follows for a while
                case 6: rebuildUtilities(step / 8); break;
                case 7: replaceWithoutRebuild(); break;
                default: break;
            }
        }

        now->fetch_add(101);
        graph->getOrderDeletionQueue().timerCallback();
        graph->getNodeDeletionQueue().timerCallback();

        // Let at least one block run against what this step published before the next change (a
        // limit ends a hung audio thread; a busy core can hold it back for seconds).
        const int target = blocksProcessed.load() + 1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (blocksProcessed.load() < target && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        if (blocksProcessed.load() < target)
        {
            ADD_FAILURE() << "no block ran for 60 s after step " << step;
            break;
        }
    }

    stop = true;
    audio.join();

    EXPECT_GE(blocksProcessed.load(), steps);
    EXPECT_GT(utilityRebuilds, 500);
    graph.reset();
}
