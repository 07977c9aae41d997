#include "engine/InputClearing.h"

#include <gtest/gtest.h>

namespace
{
bool allZero(const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (buffer.getSample(ch, i) != 0.0f)
                return false;
    return true;
}
} // namespace

TEST(NodesInputClearing, BlocksOfChangingSizeNeverLeaveStaleInput)
{
    // A buffer prepared for 512 that the graph fills with blocks of changing sizes, the way a host
    // splits its buffers: after every clear nothing written before may remain anywhere.
    juce::AudioBuffer<float> input(2, 512);
    input.clear();
    Kordo::Engine::InputClearing clearing;
    juce::Random random(3);
    for (const int n : { 512, 16, 1, 1, 300, 17, 512, 2, 64 })
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                input.setSample(ch, i, random.nextFloat() + 0.1f);
        clearing.noteBlock(n);
        clearing.clear(input);
        ASSERT_TRUE(allZero(input)) << "after a block of " << n;
    }

    // Written without a block being noted (nothing known): all of it is cleared.
    input.setSample(1, 511, 1.0f);
    clearing.clear(input);
    EXPECT_TRUE(allZero(input));
}
