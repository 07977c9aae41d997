#pragma once

// What a host's session needs of an instance beyond automation, checked alike on the processor
// built in this binary and on an instance of the built VST3 bundle: one start whether fresh,
// reset or prepared again.

#include "support/AutomationScenarios.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace varn::test::session
{
using automation::MakeInstance;
using automation::sampleRate;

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

} // namespace varn::test::session
