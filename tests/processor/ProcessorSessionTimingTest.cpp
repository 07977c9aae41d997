// A project plays the same whatever the host does around the plug-in: bypassed, the input comes
// back delayed by exactly the latency the host compensates (both bypasses, any block size,
// however often it is switched); a render after reset() or after a second preparation is the
// render of a fresh instance, bit for bit; and the output does not depend on how the host cuts
// its blocks. tests/host/Vst3SessionTest.cpp runs the same checks through the built VST3.
#include "support/HostSessionChecks.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

using namespace varn::test;
using namespace varn::test::session;

TEST(ProcessorSessionTiming, BypassedBlocksPlayTheInputDelayedByTheReportedLatency)
{
    const auto input = stepThenNoise(24000);
    for (const auto path : { BypassPath::masterBypassParameter, BypassPath::hostBypass })
        for (const auto& pattern : { BlockPattern::fixed(1), BlockPattern::fixed(64), BlockPattern::fixed(512),
                                     BlockPattern::irregular() })
        {
            SCOPED_TRACE(std::string(path == BypassPath::hostBypass ? "host bypass" : "Master Bypass")
                         + ", blocks of " + std::to_string(pattern.sizes.front()));
            auto processor = preparedProcessor(sampleRate, 2048);
            const auto result = checkBypassDelaysTheInput(*processor, path, input, pattern,
                                                          bypassToggledEvery3000Samples(pattern));
            EXPECT_EQ(result.latency, 64) << "the oversampled amplifier's latency";
            EXPECT_GT(result.bypassedBlocks, 2);
            EXPECT_EQ(result.mismatchedSamples, 0);
        }
}

TEST(ProcessorSessionTiming, AFreshRenderEqualsTheRenderAfterResetAndAfterASecondPrepare)
{
    const auto input = automation::guitar(2.0);
    const auto delayAndReverb = varn::test::delayAndReverbRigState();
    struct Case
    {
        const char* name;
        const juce::MemoryBlock* chunk;
        int blockSize;
    };
    for (const auto& c : { Case { "default rig", nullptr, 512 }, Case { "delay and reverb", &delayAndReverb, 512 },
                           Case { "delay and reverb, blocks of 32", &delayAndReverb, 32 } })
    {
        SCOPED_TRACE(c.name);
        auto processor = preparedProcessor(sampleRate, c.blockSize, false, c.chunk);
        expectEveryStartAlike(*processor, input, c.blockSize);

        // And the same as another fresh instance.
        auto other = preparedProcessor(sampleRate, c.blockSize, false, c.chunk);
        auto first = preparedProcessor(sampleRate, c.blockSize, false, c.chunk);
        const auto pattern = BlockPattern::fixed(c.blockSize);
        EXPECT_EQ(firstDifferenceBetween(renderWithAutomation(*first, input, pattern), renderWithAutomation(*other, input, pattern)),
                  static_cast<int>(input.size()));
    }
}

TEST(ProcessorSessionTiming, TheDefaultRigPlaysTheSameAtAnyBlockSize)
{
    expectTheSameOutputAtAnyBlockSize(
        [](int prepared) -> std::unique_ptr<juce::AudioProcessor> { return preparedProcessor(sampleRate, prepared); },
        automation::guitar(10.0));
}
