// A routing preset loaded while the engine plays, a block rendered after every step of the load:
// each routing property the load writes is followed by a block, as a host's audio thread may run
// one between any two of them. A tone must reach the output in every block at its level: a block
// that plays the new mixers and mults with the old cables (the path cut behind the splitter that
// left) would be silent.
#include "support/GuitarRender.h"
#include "support/ProcessorTestSupport.h"
#include "ui/routing/PatchController.h"
#include "ui/routing/RoutingProperties.h"

#include <gtest/gtest.h>

#include <cmath>

using Kordo::UI::Backside::PatchController;
using namespace varn::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** Renders blocks of a steady tone through the processor and keeps each block's level. */
class ToneBlocks
{
public:
    explicit ToneBlocks(KordoAudioProcessor& processorToPlay) : processor(processorToPlay) {}

    /** The output level of one more block, in dB RMS over both channels. */
    float render()
    {
        for (int i = 0; i < blockSize; ++i, ++sample)
        {
            const auto value = 0.2f * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * 440.0
                                                                   * static_cast<double>(sample) / rate));
            buffer.setSample(0, i, value);
            buffer.setSample(1, i, value);
        }
        processor.processBlock(buffer, midi);
        double squares = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                squares += static_cast<double>(buffer.getSample(ch, i)) * buffer.getSample(ch, i);
        return static_cast<float>(10.0 * std::log10(squares / (2.0 * blockSize) + 1.0e-20));
    }

    /** The level once the rig has settled: the last of a second of blocks. */
    float settle()
    {
        float level = 0.0f;
        for (int b = 0; b < static_cast<int>(rate) / blockSize; ++b)
            level = render();
        return level;
    }

private:
    KordoAudioProcessor& processor;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
    juce::int64 sample = 0;
};

/** Renders a block after every change of a routing property, once every listener of the tree
    before it has taken the change (it listens through a tree object of its own, whose listeners
    come after those of the state's). */
class BlockAfterEachRoutingWrite : private juce::ValueTree::Listener
{
public:
    BlockAfterEachRoutingWrite(juce::ValueTree state, ToneBlocks& blocksToRender) : tree(std::move(state)), blocks(blocksToRender)
    {
        tree.addListener(this);
    }
    ~BlockAfterEachRoutingWrite() override { tree.removeListener(this); }

    /** Each write, the property's name with the level of the block that followed it. */
    std::vector<std::pair<juce::String, float>> levels;

private:
    void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier& property) override
    {
        using namespace Kordo::UI::Backside::RoutingProperties;
        if (property == signalGraphId || property == utilityNodesId || property == moduleOrderId)
            levels.emplace_back(property.toString(), blocks.render());
    }

    juce::ValueTree tree;
    ToneBlocks& blocks;
};
} // namespace

TEST(RoutingPresetLoad, EveryBlockOfALoadPlaysAWholePathAndTheGraphIsRebuiltOnce)
{
    struct Load
    {
        const char* from;
        const char* to;
    };
    // Each way between the two factory routings: the mult and mixer of one leave as the other's
    // come. From the default chain, only the new routing has them.
    for (const auto& [from, to] : { Load { "Parallel Delays", "Parallel Reverbs" }, Load { "Parallel Reverbs", "Parallel Delays" },
                                    Load { nullptr, "Parallel Delays" } })
    {
        SCOPED_TRACE(juce::String(from != nullptr ? from : "default") + " to " + to);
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
        ASSERT_TRUE(controller.applyRoutingPreset(to, false));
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
