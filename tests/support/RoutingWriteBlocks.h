#pragma once

// A steady tone rendered through a whole processor block by block, and a watch that renders one
// block after every write of a routing property: a host's audio thread may run a block between
// any two writes of a routing change, and each must play a whole path.
#include "engine/DefaultSignalChain.h"
#include "processor/PluginProcessor.h"
#include "support/SinePlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace varn::test
{
/** The default chain from the input up to the cabinet, as cables. */
inline juce::StringArray chainToCabinet()
{
    juce::StringArray cables;
    for (size_t i = 0; juce::String(Kordo::Engine::defaultChainNodeIds[i]) != "cab"; ++i)
        cables.add(juce::String("[\"") + Kordo::Engine::defaultChainNodeIds[i] + "\",0,\""
                   + Kordo::Engine::defaultChainNodeIds[i + 1] + "\",0]");
    return cables;
}

/** A cable list as JSON text: these cables, then more. */
inline juce::String listOf(juce::StringArray cables, const juce::StringArray& more)
{
    cables.addArray(more);
    return "[" + cables.joinIntoString(",") + "]";
}

/** The default chain up to the cabinet, then a split: one branch dry into the mixer's first
    input, the other through the reverb into its second; the mixer feeds the limiter. */
inline juce::String splitCables(const juce::String& mult = "util_mult_a", const juce::String& mixer = "util_mixer_a")
{
    const auto cable = [](const juce::String& from, int out, const juce::String& to, int in) {
        return "[\"" + from + "\"," + juce::String(out) + ",\"" + to + "\"," + juce::String(in) + "]";
    };
    return listOf(chainToCabinet(), { cable("cab", 0, mult, 0), cable(mult, 0, mixer, 0), cable(mult, 1, "reverb", 0),
                                      cable("reverb", 0, mixer, 1), cable(mixer, 0, "limiter", 0),
                                      cable("limiter", 0, "master_out", 0) });
}

/** The mult and the mixer of splitCables, as utility_nodes. */
inline juce::String splitNodes(const juce::String& mult = "util_mult_a", const juce::String& mixer = "util_mixer_a")
{
    return R"([{"type":"mult","id":")" + mult + R"("},{"type":"mixer","id":")" + mixer + R"(","gain0":0.7,"gain1":0.7}])";
}

/** Renders blocks of a steady 440 Hz tone through the processor and gives each block's level. */
class ToneBlocks
{
public:
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512;

    explicit ToneBlocks(KordoAudioProcessor& processorToPlay)
        : processor(processorToPlay), player(processorToPlay, rate, blockSize, 0, 440.0, 0.2f)
    {
    }

    /** The output level of one more block, in dB RMS over both channels. */
    float render()
    {
        player.playBlock();
        const auto& block = player.lastBlock();
        double squares = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                squares += static_cast<double>(block.getSample(ch, i)) * block.getSample(ch, i);
        return static_cast<float>(10.0 * std::log10(squares / (2.0 * blockSize) + 1.0e-20));
    }

    /** Whether a rig change has asked the blocks to fade out and hold silent (a preset load
        does: its blocks fade out as the old rig and stay silent until the new one fades in). */
    bool silenceAsked() const { return processor.engine.configLock.silence.isWanted(); }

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
    SinePlayer player;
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
    /** For each of those blocks, whether it belonged to a rig change's fade-out and silence. */
    std::vector<bool> inSilence;

private:
    void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier& property) override
    {
        for (const auto* routing : { "signal_graph", "utility_nodes", "module_order" })
            if (property.toString() == routing)
            {
                inSilence.push_back(blocks.silenceAsked());
                levels.emplace_back(property.toString(), blocks.render());
            }
    }

    juce::ValueTree tree;
    ToneBlocks& blocks;
};

/** What a listener heard across one change of the rig: the block after each routing write, and
    how many times the graph was rebuilt (each rebuild is one hold of the configuration lock). */
struct HeardChange
{
    std::vector<std::pair<juce::String, float>> levels;
    std::vector<bool> inSilence;
    std::uint64_t rebuilds = 0;
};

/** Makes the change (any callable) with a block rendered after each routing write it makes. */
template <typename Change>
HeardChange renderAcross(KordoAudioProcessor& processor, ToneBlocks& blocks, Change&& change)
{
    HeardChange heard;
    EXPECT_TRUE(processor.engine.waitForWorker()) << "no rebuild of the worker's is counted as the change's";
    const auto holdsBefore = processor.engine.configLock.getHoldCount();
    {
        const BlockAfterEachRoutingWrite watch(processor.apvts.state, blocks);
        change();
        heard.levels = watch.levels;
        heard.inSilence = watch.inSilence;
    }
    heard.rebuilds = processor.engine.configLock.getHoldCount() - holdsBefore;
    return heard;
}

/** Every block of the change played a whole path: none fell more than 3 dB below the quieter of
    the rig before and after it (a cut path is silence), unless the change had asked the blocks to
    fade out and hold silent, as a preset load does; then the first of them fades from where the
    sound was rather than cutting to silence, and none is louder than the rigs around it. And the
    graph was rebuilt once. */
inline void expectWholeInEveryBlockAndOneRebuild(const HeardChange& heard, float before, float after)
{
    ASSERT_FALSE(heard.levels.empty()) << "the change wrote its routing";
    ASSERT_EQ(heard.inSilence.size(), heard.levels.size());
    bool faded = false;
    for (size_t i = 0; i < heard.levels.size(); ++i)
    {
        const auto& [property, level] = heard.levels[i];
        if (! heard.inSilence[i])
        {
            EXPECT_GT(level, std::min(before, after) - 3.0f) << "the block after " << property << " was written";
            continue;
        }
        if (! faded)
        {
            EXPECT_GT(level, -100.0f) << "the block after " << property
                                      << " was written cut to silence instead of fading out";
        }
        faded = true;
        EXPECT_LT(level, std::max(before, after) + 3.0f) << "the block after " << property << " was written";
    }
    EXPECT_EQ(heard.rebuilds, 1u) << "one rebuild: the mixers, mults and cables together";
}
} // namespace varn::test
