// The line a bypassed block plays its input back from: whatever lengths the host's blocks have,
// longer than the line included, a bypassed sample is the input of exactly `latency` samples
// before, and nothing is written outside the line (it lives on its own in the heap here, where
// the address sanitizer sees its ends).
#include "engine/BypassDelayLine.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

using Kordo::Engine::BypassDelayLine;

TEST(BypassDelayLine, ABypassedSampleIsTheInputOfExactlyTheLatencyBefore)
{
    // Blocks shorter and longer than the line, written plainly or played back bypassed.
    const int lengths[] = { 1, 3, 16, 700, 5000, 2500, 1023, 1024, 1025, 64, 7, 1 };
    for (const int latency : { 0, 1, 64, BypassDelayLine::maxLatency })
    {
        SCOPED_TRACE("latency " + std::to_string(latency));
        auto line = std::make_unique<BypassDelayLine>();
        line->clear();
        std::vector<float> input;
        int mismatches = 0, bypassedSamples = 0;
        for (size_t k = 0; k < std::size(lengths); ++k)
        {
            const int n = lengths[k];
            juce::AudioBuffer<float> block(2, n);
            for (int i = 0; i < n; ++i)
            {
                const auto value = static_cast<float>(input.size() + 1);
                input.push_back(value);
                block.setSample(0, i, value);
                block.setSample(1, i, -value);
            }
            const bool bypassed = (k % 2) == 1;
            if (! bypassed)
            {
                line->write(block, n);
                continue;
            }
            line->writeAndDelay(block, n, latency);
            const auto start = input.size() - static_cast<size_t>(n);
            for (int i = 0; i < n; ++i, ++bypassedSamples)
            {
                const auto at = start + static_cast<size_t>(i);
                const float expected = at >= static_cast<size_t>(latency) ? input[at - static_cast<size_t>(latency)] : 0.0f;
                mismatches += block.getSample(0, i) == expected && block.getSample(1, i) == -expected ? 0 : 1;
            }
        }
        EXPECT_GT(bypassedSamples, 4000);
        EXPECT_EQ(mismatches, 0);
    }
}
