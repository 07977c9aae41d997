#include "dsp/effects/ClampedChorusPhaser.h"

#include "PedalSignalKit.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

// The engine's chorus runs its own LFO and one shared delay walk for both channels instead of
// the framework's function-driven oscillator and per-channel delay calls; it must still play
// the framework's chorus sample for sample.

namespace
{
struct Settings
{
    float rate, depth, centreMs, mix;
};

template <typename Chorus>
std::vector<float> render(Chorus& chorus, double sampleRate, int maxBlock, const std::vector<int>& blocks,
                          const std::vector<Settings>& settings)
{
    chorus.prepare({ sampleRate, static_cast<juce::uint32>(maxBlock), 2 });
    const auto left = pedal_kit::noise(48000, 0.5f, 3);
    const auto right = pedal_kit::sine(220.0, sampleRate, 48000, 0.4f);
    std::vector<float> out;
    juce::AudioBuffer<float> buffer(2, maxBlock);
    size_t pos = 0;
    for (size_t b = 0; pos + static_cast<size_t>(maxBlock) <= left.size(); ++b)
    {
        const auto& s = settings[b % settings.size()];
        chorus.setRate(s.rate);
        chorus.setDepth(s.depth);
        chorus.setCentreDelay(s.centreMs);
        chorus.setMix(s.mix);
        const int n = blocks[b % blocks.size()];
        std::copy_n(left.begin() + static_cast<long>(pos), n, buffer.getWritePointer(0));
        std::copy_n(right.begin() + static_cast<long>(pos), n, buffer.getWritePointer(1));
        juce::dsp::AudioBlock<float> block(buffer.getArrayOfWritePointers(), 2, static_cast<size_t>(n));
        chorus.process(juce::dsp::ProcessContextReplacing<float>(block));
        for (int ch = 0; ch < 2; ++ch)
            out.insert(out.end(), buffer.getReadPointer(ch), buffer.getReadPointer(ch) + n);
        pos += static_cast<size_t>(n);
        if (b == 40)
            chorus.reset(); // a reset mid-stream, as the transition fade does
    }
    return out;
}
} // namespace

TEST(ClampedChorus, PlaysTheFrameworkChorusSampleForSample)
{
    struct Case
    {
        double sampleRate;
        int maxBlock;
        std::vector<int> blocks;
        std::vector<Settings> settings;
    };
    const std::array<Case, 5> cases { {
        { 48000.0, 32, { 32 }, { { 1.0f, 0.25f, 7.0f, 0.5f } } },
        // Odd block lengths and settings that change every block keep the LFO's rate smoother busy.
        { 48000.0, 512, { 1, 7, 512, 3, 130, 2, 64 }, { { 3.3f, 0.7f, 22.0f, 0.4f }, { 9.9f, 1.0f, 5.0f, 1.0f } } },
        // A centre below 1 ms is floored there; the deepest sweep at the longest centre reaches
        // the far end of the delay.
        { 44100.0, 128, { 128, 5, 127 }, { { 0.1f, 0.0f, 0.5f, 0.5f }, { 99.0f, 1.0f, 99.99f, 0.7f }, { 2.0f, 0.3f, 0.0f, 0.0f } } },
        { 22050.0, 64, { 17, 64, 1 }, { { 6.0f, 1.0f, 1.0f, 0.5f } } },
        { 96000.0, 256, { 256, 33 }, { { 0.4f, 0.54f, 7.0f, 0.5f } } },
    } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sampleRate);
        auto framework = std::make_unique<juce::dsp::Chorus<float>>();
        auto ours = std::make_unique<Kordo::DSP::ClampedChorus>();
        const auto expected = render(*framework, c.sampleRate, c.maxBlock, c.blocks, c.settings);
        const auto actual = render(*ours, c.sampleRate, c.maxBlock, c.blocks, c.settings);
        ASSERT_EQ(actual.size(), expected.size());
        float worst = 0.0f;
        for (size_t i = 0; i < expected.size(); ++i)
            worst = std::max(worst, std::abs(actual[i] - expected[i]));
        EXPECT_EQ(worst, 0.0f);
    }
}
