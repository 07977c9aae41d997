#include "dsp/effects/ClampedChorusPhaser.h"

#include "FrameworkMatchKit.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

// The engine's chorus runs its own LFO and one shared delay walk for both channels instead of
// the framework's function-driven oscillator and per-channel delay calls; it must still play
// the framework's chorus sample for sample.

namespace
{
struct ChorusSettings
{
    float rate, depth, centreMs, mix;
};
} // namespace

TEST(ClampedChorus, PlaysTheFrameworkChorusSampleForSample)
{
    struct Case
    {
        double sampleRate;
        int maxBlock;
        std::vector<int> blocks;
        std::vector<ChorusSettings> settings;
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
        const auto apply = [&c](auto& x, size_t b) {
            const auto& s = c.settings[b % c.settings.size()];
            x.setRate(s.rate);
            x.setDepth(s.depth);
            x.setCentreDelay(s.centreMs);
            x.setMix(s.mix);
        };
        const auto expected = framework_match::render(*framework, c.sampleRate, c.maxBlock, c.blocks, apply);
        const auto actual = framework_match::render(*ours, c.sampleRate, c.maxBlock, c.blocks, apply);
        EXPECT_EQ(framework_match::worstDifference(actual, expected), 0.0f);
    }
}
