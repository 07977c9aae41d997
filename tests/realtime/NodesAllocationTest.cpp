/*
 * Checks that the nodes of a factory rig and the polyphase resampler do their block work without
 * allocating. In both tests the objects and buffers are built before the counter starts, so setup
 * may allocate, while processing, bypass changes and resets may not. The count is read after that
 * work, while the counter still lives.
 */
#include "AllocationCounter.h"

#include "support/NodesFactoryRig.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(NodesAllocation, EveryFactoryNodeProcessesAndResetsWithoutAllocating)
{
    NodesFactoryRig rig(48000.0, 512);
    juce::MidiBuffer midi;

    varn::test::ScopedAllocationCounter counter;
    for (auto& node : rig.nodes)
    {
        int sampleIndex = 0;
        // The lengths jump between 1 and 512, so a node that resized storage to fit the current
        // block would be caught; sampleIndex keeps the sine continuous across them.
        for (int n : { 512, 1, 7, 64, 333, 512 })
        {
            node->clearInputs();
            auto* in = node->getInputBuffer(0);
            for (int ch = 0; ch < in->getNumChannels(); ++ch)
                for (int i = 0; i < n; ++i)
                    in->setSample(ch, i, 0.3f * std::sin(0.05f * static_cast<float>(sampleIndex + i)));
            sampleIndex += n;
            node->process(n, midi, 120.0f, 0.0);
            juce::ignoreUnused(node->getPeakLevel(0), node->getGainReduction(), node->getLatencySamples());
        }
        node->setBypassed(true);
        node->process(64, midi, 120.0f, 0.0);
        node->setBypassed(false);
        node->reset();
    }
    EXPECT_EQ(counter.getCount(), 0);
}

TEST(NodesAllocation, ResamplerRunsWithoutAllocating)
{
    for (int factor : { 1, 2, 4, 8 })
    {
        PolyphaseResampler up, down;
        up.setFactor(factor);
        down.setFactor(factor);
        // The high-rate buffer grows with the factor: 2048 samples at factor 8.
        std::vector<float> in(256, 0.25f), high(static_cast<size_t>(256 * factor)), out(256);

        varn::test::ScopedAllocationCounter counter;
        for (int block = 0; block < 10; ++block)
        {
            up.upsample(in.data(), 256, high.data());
            down.downsample(high.data(), 256 * factor, out.data());
        }
        up.reset();
        down.reset();
        EXPECT_EQ(counter.getCount(), 0) << "factor " << factor;
    }
}
