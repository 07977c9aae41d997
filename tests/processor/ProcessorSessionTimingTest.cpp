// A project plays the same whatever the host does around the plug-in: a render after reset() or
// after a second preparation is the render of a fresh instance, bit for bit.
// tests/host/Vst3SessionTest.cpp runs the same checks through the built VST3.
#include "support/HostSessionChecks.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

using namespace varn::test;
using namespace varn::test::session;

namespace
{
std::unique_ptr<KordoAudioProcessor> preparedProcessor(int blockSize, const juce::MemoryBlock* chunk = nullptr)
{
    auto processor = makeProcessor();
    if (chunk != nullptr)
        restore(*processor, *chunk);
    processor->setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor->prepareToPlay(sampleRate, blockSize);
    return processor;
}
} // namespace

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
        auto processor = preparedProcessor(c.blockSize, c.chunk);
        expectEveryStartAlike(*processor, input, c.blockSize);

        // And the same as another fresh instance.
        auto other = preparedProcessor(c.blockSize, c.chunk);
        auto first = preparedProcessor(c.blockSize, c.chunk);
        const auto pattern = BlockPattern::fixed(c.blockSize);
        EXPECT_EQ(firstDifferenceBetween(renderWithAutomation(*first, input, pattern), renderWithAutomation(*other, input, pattern)),
                  static_cast<int>(input.size()));
    }
}
