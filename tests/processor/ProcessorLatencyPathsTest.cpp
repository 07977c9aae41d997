// The latency the host compensates is that of the path the sound takes: the largest total over the
// paths from master_in to master_out that the graph runs, not the sum of every node it holds.
#include "support/MessageLoop.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

using namespace varn::test;

namespace latency_paths
{
void runBlocks(KordoAudioProcessor& processor, int count)
{
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    for (int i = 0; i < count; ++i)
    {
        buffer.clear();
        processor.processBlock(buffer, midi);
    }
}

/** Runs the message loop until the host has heard of the latency wanted (a minute at most). */
bool hostHears(KordoAudioProcessor& processor, int samples)
{
    return pumpUntil([&] { return processor.getLatencySamples() == samples; });
}

int latencyOf(KordoAudioProcessor& processor, const juce::String& id)
{
    return processor.engine.graph.getNode(id)->getLatencySamples();
}

TEST(ProcessorLatencyPaths, TheLongestPathThatPlaysIsReported)
{
    auto processor = makeProcessor();
    processor->setRateAndBufferSizeDetails(48000.0, 512);
    processor->prepareToPlay(48000.0, 512);
    const int preamp = latencyOf(*processor, "preamp");
    const int poweramp = latencyOf(*processor, "poweramp");
    ASSERT_GT(preamp, 0);
    ASSERT_GT(poweramp, 0);
    EXPECT_EQ(processor->getLatencySamples(), 64) << "the default chain at 4x, as it always was";

    auto& state = processor->apvts.state;
    state.setProperty("utility_nodes", R"([{"type":"mult","id":"util_mult_0000aaaa"},{"type":"mixer","id":"util_mixer_0000aaaa"}])", nullptr);
    struct Case
    {
        const char* name;
        const char* cables;
        int latency;
    };
    const Case cases[] {
        { "direct", R"([["master_in",0,"master_out",0]])", 0 },
        { "preamp alone", R"([["master_in",0,"preamp",0],["preamp",0,"master_out",0]])", preamp },
        // A dry branch beside the amp: the host delays the dry signal by the amp's branch.
        { "amp beside a dry branch",
          R"([["master_in",0,"util_mult_0000aaaa",0],["util_mult_0000aaaa",0,"preamp",0],["preamp",0,"poweramp",0],
              ["poweramp",0,"util_mixer_0000aaaa",0],["util_mult_0000aaaa",1,"util_mixer_0000aaaa",1],
              ["util_mixer_0000aaaa",0,"master_out",0]])",
          preamp + poweramp },
        // Nodes with latency that the sound never passes through count for nothing.
        { "amp off the path", R"([["master_in",0,"master_out",0],["preamp",0,"poweramp",0],["poweramp",0,"delay",0]])", 0 },
        { "master_out not reached", R"([["master_in",0,"preamp",0],["poweramp",0,"master_out",0]])", 0 },
        // The way through a loop counts; going round it again adds a block, not a path.
        { "loop on the way", R"([["master_in",0,"preamp",0],["preamp",0,"poweramp",0],["poweramp",0,"rig_trim",0],
                                 ["rig_trim",0,"poweramp",0],["rig_trim",0,"master_out",0]])", preamp + poweramp },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        state.setProperty("signal_graph", c.cables, nullptr);
        EXPECT_EQ(processor->computeGraphLatency(), c.latency);
    }

    // A bypassed node on the path adds nothing.
    state.setProperty("signal_graph", R"([["master_in",0,"preamp",0],["preamp",0,"poweramp",0],["poweramp",0,"master_out",0]])", nullptr);
    processor->engine.graph.getNode("poweramp")->setBypassed(true);
    EXPECT_EQ(processor->computeGraphLatency(), preamp);
}

TEST(ProcessorLatencyPaths, TheHostHearsOfADirectRoutingWithNoLatency)
{
    auto processor = makeProcessor();
    processor->setRateAndBufferSizeDetails(48000.0, 512);
    processor->prepareToPlay(48000.0, 512);
    ASSERT_EQ(processor->getLatencySamples(), 64);

    processor->apvts.state.setProperty("signal_graph", R"([["master_in",0,"master_out",0]])", nullptr);
    // The audio thread notices, the engine's worker posts the update, the message thread tells
    // the host.
    runBlocks(*processor, 2);
    ASSERT_TRUE(processor->engine.waitForWorker());
    EXPECT_TRUE(hostHears(*processor, 0)) << processor->getLatencySamples();

    processor->apvts.state.removeProperty("signal_graph", nullptr);
    runBlocks(*processor, 2);
    ASSERT_TRUE(processor->engine.waitForWorker());
    EXPECT_TRUE(hostHears(*processor, 64)) << processor->getLatencySamples();
}
} // namespace latency_paths
