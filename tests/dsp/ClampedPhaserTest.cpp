#include "dsp/effects/ClampedPhaser.h"

#include "PedalSignalKit.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

// The engine's phaser shares one all-pass coefficient among its stages instead of running the
// framework's six filter objects; it must still play the framework's phaser sample for sample.

namespace
{
struct Settings
{
    float rate, depth, feedback;
};

template <typename Phaser>
std::vector<float> render(Phaser& phaser, double sampleRate, int maxBlock, const std::vector<int>& blocks,
                          const std::vector<Settings>& settings)
{
    phaser.prepare({ sampleRate, static_cast<juce::uint32>(maxBlock), 2 });
    const auto left = pedal_kit::noise(48000, 0.5f, 3);
    const auto right = pedal_kit::sine(220.0, sampleRate, 48000, 0.4f);
    std::vector<float> out;
    juce::AudioBuffer<float> buffer(2, maxBlock);
    size_t pos = 0;
    for (size_t b = 0; pos + static_cast<size_t>(maxBlock) <= left.size(); ++b)
    {
        const auto& s = settings[b % settings.size()];
        phaser.setRate(s.rate);
        phaser.setDepth(s.depth);
        phaser.setFeedback(s.feedback);
        const int n = blocks[b % blocks.size()];
        std::copy_n(left.begin() + static_cast<long>(pos), n, buffer.getWritePointer(0));
        std::copy_n(right.begin() + static_cast<long>(pos), n, buffer.getWritePointer(1));
        juce::dsp::AudioBlock<float> block(buffer.getArrayOfWritePointers(), 2, static_cast<size_t>(n));
        phaser.process(juce::dsp::ProcessContextReplacing<float>(block));
        for (int ch = 0; ch < 2; ++ch)
            out.insert(out.end(), buffer.getReadPointer(ch), buffer.getReadPointer(ch) + n);
        pos += static_cast<size_t>(n);
        if (b == 40)
            phaser.reset(); // a reset mid-stream, as the transition fade does
    }
    return out;
}
} // namespace

TEST(ClampedPhaser, PlaysTheFrameworkPhaserSampleForSample)
{
    struct Case
    {
        double sampleRate;
        int maxBlock;
        std::vector<int> blocks;
        std::vector<Settings> settings;
    };
    const std::array<Case, 4> cases { {
        { 48000.0, 32, { 32 }, { { 1.0f, 0.5f, 0.5f } } },
        // Odd block lengths move the quarter-rate LFO's phase from block to block.
        { 48000.0, 512, { 1, 7, 512, 3, 130, 2, 64 }, { { 3.3f, 0.7f, 0.5f }, { 9.9f, 1.0f, 0.5f } } },
        { 44100.0, 128, { 128, 5, 127 }, { { 0.1f, 0.0f, 0.5f }, { 10.0f, 1.0f, -0.9f }, { 2.0f, 0.3f, 1.0f } } },
        { 22050.0, 64, { 17, 64, 1 }, { { 6.0f, 1.0f, 0.5f } } },
    } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sampleRate);
        auto framework = std::make_unique<juce::dsp::Phaser<float>>();
        auto ours = std::make_unique<Kordo::DSP::ClampedPhaser>();
        const auto expected = render(*framework, c.sampleRate, c.maxBlock, c.blocks, c.settings);
        const auto actual = render(*ours, c.sampleRate, c.maxBlock, c.blocks, c.settings);
        ASSERT_EQ(actual.size(), expected.size());
        float worst = 0.0f;
        for (size_t i = 0; i < expected.size(); ++i)
            worst = std::max(worst, std::abs(actual[i] - expected[i]));
        EXPECT_EQ(worst, 0.0f);
    }
}
