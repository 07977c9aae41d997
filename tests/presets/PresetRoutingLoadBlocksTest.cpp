// A preset whose routing differs from the rig's, loaded while the engine plays: a block rendered
// after every routing write of the load either plays a path from the input to the output or
// belongs to the load's own fade-out and silence, and the graph is rebuilt once. Written one by one, the preset's mixers and mults (or their absence) would
// first play with the cables they replace, cut where the old ones were.
#include "PresetTestRig.h"
#include "support/GuitarRender.h"
#include "support/RoutingWriteBlocks.h"

using namespace varn::test;

TEST_F(PresetTest, ALoadThatChangesTheRoutingPlaysAWholePathInEveryBlockAndRebuildsTheGraphOnce)
{
    writePreset("User", "Split A", R"({ "utility_nodes": )" + splitNodes("util_mult_a", "util_mixer_a")
                                       + R"(, "signal_graph": )" + splitCables("util_mult_a", "util_mixer_a") + " }");
    writePreset("User", "Split B", R"({ "utility_nodes": )" + splitNodes("util_mult_b", "util_mixer_b")
                                       + R"(, "signal_graph": )" + splitCables("util_mult_b", "util_mixer_b") + " }");
    writePreset("User", "Plain", R"({ "preampGain": 0.5 })"); // no routing: the default chain

    struct Load
    {
        const char* from;
        const char* to; // nullptr: New, the initial rig
        const char* mixerAfter; // the mixer that plays after the load, if any
    };
    const Load loads[] {
        { "Split A", "Split B", "util_mixer_b" }, // another mult and mixer
        { "Split B", "Plain", nullptr },          // the mixer and mult leave with their cables
        { "Plain", "Split A", "util_mixer_a" },   // from the default chain
        { "Split A", nullptr, nullptr },          // New
    };

    prepareAndSettle(*processor, ToneBlocks::rate, ToneBlocks::blockSize, 20);
    ToneBlocks blocks(*processor);
    for (const auto& load : loads)
    {
        SCOPED_TRACE(juce::String(load.from) + " to " + (load.to != nullptr ? load.to : "New"));
        ASSERT_TRUE(presets.loadPreset(load.from, "User"));
        const float before = blocks.settle();
        ASSERT_GT(before, -40.0f) << "the tone is heard before the load";
        ASSERT_FALSE(dirty());

        heard.reset();
        const auto change = renderAcross(*processor, blocks, [&] {
            if (load.to != nullptr)
                EXPECT_TRUE(presets.loadPreset(load.to, "User"));
            else
                presets.initialiseRig();
        });

        EXPECT_TRUE(presets.getLoadedSilence().isEmpty()) << "the preset plays";
        EXPECT_EQ(heard.dirtyChanged, 0) << "the load never reads as unsaved, not even while the graph takes it";
        EXPECT_FALSE(dirty());
        if (load.mixerAfter != nullptr)
            EXPECT_NE(processor->engine.graph.getNode(load.mixerAfter), nullptr) << "the preset's routing plays";
        else
            EXPECT_TRUE(processor->engine.graph.getDynamicNodes().empty()) << "the default chain plays";
        const float after = blocks.settle();
        ASSERT_GT(after, -40.0f);

        expectWholeInEveryBlockAndOneRebuild(change, before, after);
    }
}
