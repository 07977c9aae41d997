// The session checks of tests/processor/ProcessorSessionTimingTest.cpp through the built VST3:
// both bypasses keep time, every start renders alike, the block size changes nothing; and four
// instances in one process share one session log that outlives any one of them and never turns
// into lines on standard error.
#include "host/Vst3Bundle.h"
#include "support/HostSessionChecks.h"
#include "support/ProcessorTestSupport.h"
#include "support/StandardErrorCapture.h"

namespace session = varn::test::session;
using varn::test::BlockPattern;

namespace
{
using Vst3Session = varn::test::Vst3BundleTest;
} // namespace

// Each of the six pairings of bypass path and block pattern gets an instance of its own, so no
// delay line or bypass state carries over from the pairing before.
TEST_F(Vst3Session, BypassedBlocksPlayTheInputDelayedByTheReportedLatency)
{
    const auto input = session::stepThenNoise(24000);
    for (const auto path : { session::BypassPath::masterBypassParameter, session::BypassPath::hostBypass })
        for (const auto& pattern : { BlockPattern::fixed(1), BlockPattern::fixed(512), BlockPattern::irregular() })
        {
            SCOPED_TRACE(std::string(path == session::BypassPath::hostBypass ? "host bypass" : "Master Bypass")
                         + ", blocks of " + std::to_string(pattern.sizes.front()));
            // Prepared for 2048 samples although the fixed patterns send 1 or 512 at a time: a
            // host may deliver fewer samples than it announced.
            auto instance = makeInstance(session::sampleRate, 2048);
            ASSERT_NE(instance, nullptr);
            const auto result = session::checkBypassDelaysTheInput(*instance, path, input, pattern,
                                                                   session::bypassToggledEvery3000Samples(pattern));
            // Pins the number itself: a plug-in whose reported latency and real delay moved
            // together would still match sample for sample below.
            EXPECT_EQ(result.latency, 64);
            // Guards the next check, since a run in which bypass hardly engaged would prove
            // little. With blocks of 512 the 24000 samples make 47 blocks, the last one partial.
            EXPECT_GT(result.bypassedBlocks, 2);
            EXPECT_EQ(result.mismatchedSamples, 0);
        }
}

TEST_F(Vst3Session, AFreshRenderEqualsTheRenderAfterResetAndAfterASecondPrepare)
{
    const auto delayAndReverb = varn::test::delayAndReverbRigState();
    const auto input = varn::test::automation::guitar(2.0);
    // The null entry stands for no rig at all; its cast gives both entries one pointer type,
    // without which the braced list has no type to deduce.
    for (const juce::MemoryBlock* rig : { &delayAndReverb, static_cast<const juce::MemoryBlock*>(nullptr) })
    {
        SCOPED_TRACE(rig != nullptr ? "delay and reverb" : "default rig");
        auto instance = makeInstance(session::sampleRate, 512, false, rig);
        ASSERT_NE(instance, nullptr);
        session::expectEveryStartAlike(*instance, input, 512);
    }
}

TEST_F(Vst3Session, TheDefaultRigPlaysTheSameAtAnyBlockSize)
{
    // The lambda builds a new instance for whichever block size it is handed, and its stated
    // return type turns the plug-in instance pointer into the processor pointer.
    session::expectTheSameOutputAtAnyBlockSize(
        [this](int prepared) -> std::unique_ptr<juce::AudioProcessor> { return makeInstance(session::sampleRate, prepared); },
        varn::test::automation::guitar(3.0));
}

TEST_F(Vst3Session, FourInstancesShareOneSessionLogThatOutlivesAnyOfThem)
{
    using varn::test::countOccurrences;
    using varn::test::readSessionLog;
    // Declared ahead of the instances, so it is there before the first one loads and, as locals go
    // in reverse order, is destroyed after them even when an assertion leaves early.
    const varn::test::StandardErrorCapture standardError;
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    for (int i = 0; i < 4; ++i)
    {
        instances.push_back(makeInstance(session::sampleRate, 256));
        ASSERT_NE(instances.back(), nullptr);
    }
    EXPECT_EQ(countOccurrences(readSessionLog(), "Session Started: "), 1) << "a later instance started the log again";

    // One removed: the other three go on writing to the file, and nothing to standard error.
    instances.erase(instances.begin() + 2);
    for (auto& instance : instances)
    {
        juce::MemoryBlock state;
        instance->getStateInformation(state);
        instance->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    }
    // One line for each of the three restores above; a fourth would mean that creating the
    // instances had logged a restore too.
    EXPECT_EQ(countOccurrences(readSessionLog(), "KordoAudioProcessor::setStateInformation - END"), 3);
    // The last instances go before the captured text is read, so whatever they print while closing
    // is checked as well.
    instances.clear();

    const auto errors = standardError.text();
    for (const auto* pluginLine : { "setStateInformation", "ConfigGuard", "AmpEngine", "Session" })
        EXPECT_FALSE(errors.contains(pluginLine)) << errors;
}
