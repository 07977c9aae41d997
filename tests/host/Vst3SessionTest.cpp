// Four instances of the built VST3 in one process share one session log that outlives any one
// of them and never turns into lines on standard error.
#include "host/Vst3Bundle.h"
#include "support/ProcessorTestSupport.h"
#include "support/StandardErrorCapture.h"

namespace
{
using Vst3Session = varn::test::Vst3BundleTest;
constexpr double logTestRate = 48000.0;
} // namespace

TEST_F(Vst3Session, FourInstancesShareOneSessionLogThatOutlivesAnyOfThem)
{
    using varn::test::countOccurrences;
    using varn::test::readSessionLog;
    const varn::test::StandardErrorCapture standardError;
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    for (int i = 0; i < 4; ++i)
    {
        instances.push_back(makeInstance(logTestRate, 256));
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
    EXPECT_EQ(countOccurrences(readSessionLog(), "KordoAudioProcessor::setStateInformation - END"), 3);
    instances.clear();

    const auto errors = standardError.text();
    for (const auto* pluginLine : { "setStateInformation", "ConfigGuard", "AmpEngine", "Session" })
        EXPECT_FALSE(errors.contains(pluginLine)) << errors;
}
