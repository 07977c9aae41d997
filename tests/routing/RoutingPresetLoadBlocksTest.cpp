// A routing preset loaded while the engine plays, a block rendered after every step of the load:
// each routing property the load writes is followed by a block, as a host's audio thread may run
// one between any two of them. A tone must reach the output in every block at its level: a block
// that plays the new mixers and mults with the old cables (the path cut behind the splitter that
// left) would be silent.
#include "support/GuitarRender.h"
#include "support/ProcessorTestSupport.h"
#include "support/RoutingWriteBlocks.h"
#include "ui/routing/PatchController.h"

#include <gtest/gtest.h>

using Kordo::UI::Backside::PatchController;
using namespace varn::test;

namespace
{
constexpr double rate = ToneBlocks::rate;
constexpr int blockSize = ToneBlocks::blockSize;
} // namespace

TEST(RoutingPresetLoad, EveryBlockOfALoadPlaysAWholePathAndTheGraphIsRebuiltOnce)
{
    struct Load
    {
        const char* from;
        const char* to;
        bool onlyAffected = false;
    };
    // Each way between the two factory routings: the mult and mixer of one leave as the other's
    // come. From the default chain, only the new routing has them. Only Affected swaps the
    // delay and reverb section alone, its mixers and mults with it.
    for (const auto& [from, to, onlyAffected] :
         { Load { "Parallel Delays", "Parallel Reverbs" }, Load { "Parallel Reverbs", "Parallel Delays" },
           Load { nullptr, "Parallel Delays" }, Load { "Parallel Delays", "Parallel Reverbs", true },
           Load { "Parallel Reverbs", "Parallel Delays", true } })
    {
        SCOPED_TRACE(juce::String(from != nullptr ? from : "default") + " to " + to + (onlyAffected ? ", only affected" : ""));
        auto processor = makeProcessor();
        PatchController controller(processor->apvts, processor->presetManager.get());
        prepareAndSettle(*processor, rate, blockSize, 20);
        ToneBlocks blocks(*processor);

        if (from != nullptr)
        {
            ASSERT_TRUE(controller.applyRoutingPreset(from, false));
        }
        const float before = blocks.settle();
        ASSERT_GT(before, -40.0f) << "the tone is heard before the load";

        ASSERT_TRUE(processor->engine.waitForWorker());
        const auto holdsBefore = processor->engine.configLock.getHoldCount();
        BlockAfterEachRoutingWrite watch(processor->apvts.state, blocks);
        ASSERT_TRUE(controller.applyRoutingPreset(to, onlyAffected));
        const auto holds = processor->engine.configLock.getHoldCount() - holdsBefore;

        ASSERT_FALSE(watch.levels.empty());
        for (const auto& [property, level] : watch.levels)
            EXPECT_NEAR(level, before, 3.0f) << "the block after " << property << " was written";
        for (int b = 0; b < 8; ++b)
            EXPECT_NEAR(blocks.render(), before, 3.0f) << "block " << b << " after the load";
        // The factory routings play as loud as the default chain.
        EXPECT_NEAR(blocks.settle(), before, 1.0f);
        EXPECT_EQ(holds, 1u) << "one rebuild: the mixers, mults and cables together";
    }
}
