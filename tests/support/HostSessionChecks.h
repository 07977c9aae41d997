#pragma once

// What a host's session needs of an instance beyond automation, checked alike on the processor
// built in this binary and on an instance of the built VST3 bundle: bypass that keeps time, one
// start whether fresh, reset or prepared again, and the same output at any block size.

#include "support/AutomationScenarios.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace varn::test::session
{
using automation::MakeInstance;
using automation::sampleRate;

/** Silence, then a step to 0.5 at sample 1000, then noise from sample 6000 on. */
inline std::vector<float> stepThenNoise(int length)
{
    std::vector<float> signal(static_cast<size_t>(length), 0.0f);
    juce::Random random(11);
    for (int i = 1000; i < length; ++i)
        signal[static_cast<size_t>(i)] = i < 6000 ? 0.5f : random.nextFloat() - 0.5f;
    return signal;
}

/** The two ways a host bypasses a plug-in: its Master Bypass parameter, set as automation before
    the block, and the host's own bypass (processBlockBypassed). */
enum class BypassPath
{
    masterBypassParameter,
    hostBypass
};

struct BypassResult
{
    int bypassedBlocks = 0;
    int mismatchedSamples = 0; // bypassed samples that are not the input delayed by the latency
    int latency = 0;
};

/** Plays `input` in blocks of `pattern`, bypassed on the blocks where `bypassedAt(blockIndex)`
    holds, and compares every bypassed sample with the input delayed by the latency the
    instance reports. */
inline BypassResult checkBypassDelaysTheInput(juce::AudioProcessor& processor, BypassPath path,
                                              const std::vector<float>& input, const BlockPattern& pattern,
                                              const std::function<bool(size_t)>& bypassedAt)
{
    BypassResult result;
    result.latency = processor.getLatencySamples();
    auto* masterBypass = findParameterNamed(processor, "Master Bypass");
    const int length = static_cast<int>(input.size());
    juce::AudioBuffer<float> buffer(2, *std::max_element(pattern.sizes.begin(), pattern.sizes.end()));
    juce::MidiBuffer midi;
    size_t blockIndex = 0;
    for (int start = 0; start < length; ++blockIndex)
    {
        const int n = std::min(pattern.at(blockIndex), length - start);
        const bool bypassed = bypassedAt(blockIndex);
        buffer.setSize(2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, input.data() + start, n);

        if (path == BypassPath::hostBypass)
        {
            if (bypassed)
                processor.processBlockBypassed(buffer, midi);
            else
                processor.processBlock(buffer, midi);
        }
        else
        {
            if (masterBypass != nullptr)
                masterBypass->setValueNotifyingHost(bypassed ? 1.0f : 0.0f);
            processor.processBlock(buffer, midi);
        }

        if (bypassed)
        {
            ++result.bypassedBlocks;
            for (int i = 0; i < n; ++i)
            {
                const int from = start + i - result.latency;
                const float expected = from >= 0 ? input[static_cast<size_t>(from)] : 0.0f;
                for (int ch = 0; ch < 2; ++ch)
                    result.mismatchedSamples += buffer.getSample(ch, i) == expected ? 0 : 1;
            }
        }
        start += n;
    }
    return result;
}

/** Bypass switched on at the first block, then off and on again every 3000 samples or so (at
    block starts): a host that toggles it while the project plays. */
inline std::function<bool(size_t)> bypassToggledEvery3000Samples(const BlockPattern& pattern)
{
    const auto blocksPerSwitch = static_cast<size_t>(std::max(1, 3000 / pattern.sizes.front()));
    return [blocksPerSwitch](size_t block) { return (block / blocksPerSwitch) % 2 == 0; };
}

/** Renders of an instance just prepared (its settings restored from a chunk first, as a host opens
    a project), again after reset() and again after a second preparation: a host's first play,
    its play after stopping, and after the audio settings were changed. */
struct Starts
{
    std::vector<std::vector<float>> fresh, afterReset, afterSecondPrepare;
};

inline Starts renderEachStart(juce::AudioProcessor& processor, const std::vector<float>& input, int blockSize)
{
    Starts starts;
    const auto pattern = BlockPattern::fixed(blockSize);
    starts.fresh = renderWithAutomation(processor, input, pattern);
    processor.reset();
    starts.afterReset = renderWithAutomation(processor, input, pattern);
    processor.releaseResources();
    processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor.prepareToPlay(sampleRate, blockSize);
    starts.afterSecondPrepare = renderWithAutomation(processor, input, pattern);
    return starts;
}
/** Every start renders alike, bit for bit. */
inline void expectEveryStartAlike(juce::AudioProcessor& processor, const std::vector<float>& input, int blockSize)
{
    const auto starts = renderEachStart(processor, input, blockSize);
    EXPECT_EQ(firstDifferenceBetween(starts.fresh, starts.afterReset), static_cast<int>(input.size()))
        << "reset() left a trace";
    EXPECT_EQ(firstDifferenceBetween(starts.fresh, starts.afterSecondPrepare), static_cast<int>(input.size()))
        << "the second preparation left a trace";
}

/** The default rig renders `input` at blocks of 32, 4096, 1 and an irregular pattern as at blocks
    of 512. Exactly so, but for blocks shorter than eight samples: there the state-variable filters
    run their plain recurrence, rounded otherwise than the long form, a few units in the last place
    that stay below -80 dBFS. `make` gives an instance prepared for the given largest block. */
inline void expectTheSameOutputAtAnyBlockSize(const std::function<std::unique_ptr<juce::AudioProcessor>(int)>& make,
                                              const std::vector<float>& input)
{
    auto reference = make(512);
    ASSERT_NE(reference, nullptr);
    const auto expected = renderWithAutomation(*reference, input, BlockPattern::fixed(512));
    struct Case
    {
        BlockPattern pattern;
        int prepared;
        float bound;
    };
    for (const auto& c : { Case { BlockPattern::fixed(32), 32, 0.0f }, Case { BlockPattern::fixed(4096), 4096, 0.0f },
                           Case { BlockPattern::fixed(1), 512, 1.0e-4f }, Case { BlockPattern::irregular(), 2048, 1.0e-4f } })
    {
        SCOPED_TRACE("blocks of " + std::to_string(c.pattern.sizes.front()));
        auto instance = make(c.prepared);
        ASSERT_NE(instance, nullptr);
        EXPECT_LE(largestDifferenceBetween(expected, renderWithAutomation(*instance, input, c.pattern)), c.bound);
    }
}
} // namespace varn::test::session
