#include "dsp/effects/ClampedPhaser.h"

#include "FrameworkMatchKit.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

// The engine's phaser shares one all-pass coefficient among its stages instead of running the
// framework's six filter objects, and steps each stage in a form with a shorter chain of dependent
// arithmetic; it must still play the framework's phaser to within rounding.

namespace
{
struct PhaserSettings
{
    float rate, depth, feedback;
};
} // namespace

TEST(ClampedPhaser, PlaysTheFrameworkPhaserToWithinRounding)
{
    struct Case
    {
        double sampleRate;
        int maxBlock;
        std::vector<int> blocks;
        std::vector<PhaserSettings> settings;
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
        const auto apply = [&c](auto& x, size_t b) {
            const auto& s = c.settings[b % c.settings.size()];
            x.setRate(s.rate);
            x.setDepth(s.depth);
            x.setFeedback(s.feedback);
        };
        const auto expected = framework_match::render(*framework, c.sampleRate, c.maxBlock, c.blocks, apply);
        const auto actual = framework_match::render(*ours, c.sampleRate, c.maxBlock, c.blocks, apply);
        // Signals peak near 0.5; the stages' rounding stays a few millionths from the framework's
        // (1.8e-6 at most here, with the feedback at 1), about -110 dB.
        EXPECT_LT(framework_match::worstDifference(actual, expected), 5.0e-6f);
    }
}
