// Loads the built VST3 bundle through JUCE's own VST3 hosting, as a DAW would.
#include "host/Vst3Bundle.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <random>
#include <vector>

namespace
{
// The host's reason for a failure is recorded with EXPECT, which doesn't stop the test, and the
// pointer comes back as it is. It can be null, so callers assert on it before use. The instance
// isn't prepared here; a test that plays audio calls prepareToPlay itself.
std::unique_ptr<juce::AudioPluginInstance> instantiate(const juce::PluginDescription& description,
                                                       double sampleRate, int blockSize)
{
    juce::String error;
    auto instance = varn::test::instantiateVarn(description, sampleRate, blockSize, error);
    EXPECT_TRUE(error.isEmpty()) << error;
    return instance;
}

class Vst3Host : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, which is why the tests dereference
    // description without checking it.
    void SetUp() override
    {
        description = varn::test::describeVarnBundle();
        ASSERT_NE(description, nullptr) << "no plug-in found in " << VARN_VST3_BUNDLE;
    }

    std::unique_ptr<juce::PluginDescription> description;
};
} // namespace

TEST_F(Vst3Host, DescribesItselfAsVarnAmp)
{
    EXPECT_EQ(description->name, "Varn Amp");
    EXPECT_EQ(description->manufacturerName, "Varn Rivivur");
    EXPECT_EQ(description->version, "1.6.1");
    EXPECT_EQ(description->pluginFormatName, "VST3");
    EXPECT_FALSE(description->isInstrument);
    EXPECT_EQ(description->numInputChannels, 2);
    EXPECT_EQ(description->numOutputChannels, 2);
}

TEST_F(Vst3Host, HasStereoBusesNoMidiAndAllParameters)
{
    auto instance = instantiate(*description, 44100.0, 512);
    ASSERT_NE(instance, nullptr);

    EXPECT_EQ(instance->getBusCount(true), 1);
    EXPECT_EQ(instance->getBusCount(false), 1);
    EXPECT_EQ(instance->getChannelLayoutOfBus(true, 0), juce::AudioChannelSet::stereo());
    EXPECT_EQ(instance->getChannelLayoutOfBus(false, 0), juce::AudioChannelSet::stereo());
    EXPECT_FALSE(instance->acceptsMidi());
    EXPECT_FALSE(instance->producesMidi());

    // The 368 rig parameters plus the bypass parameter the VST3 wrapper adds.
    EXPECT_EQ(instance->getParameters().size(), 369);
    EXPECT_NE(instance->getBypassParameter(), nullptr);
}

TEST_F(Vst3Host, ProcessesNoiseToFiniteOutputAtAnyRateAndBlockSize)
{
    // The fixed seed repeats the same noise on every run, so a failure can be reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);

    for (const double sampleRate : { 44100.0, 96000.0 })
    {
        // 4096 is the largest block played below. One preparation covers the smaller sizes too,
        // and processing state carries over from one size to the next.
        auto instance = instantiate(*description, sampleRate, 4096);
        ASSERT_NE(instance, nullptr);
        instance->prepareToPlay(sampleRate, 4096);

        for (const int blockSize : { 1, 17, 64, 4096 })
        {
            juce::AudioBuffer<float> buffer(2, blockSize);
            juce::MidiBuffer midi;
            for (int block = 0; block < 8; ++block)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample(ch, i, noise(random));

                // The output replaces the noise in the same buffer, so the buffer is refilled
                // before each block.
                instance->processBlock(buffer, midi);

                // ASSERT ends the test at the first bad sample instead of reporting thousands.
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        ASSERT_TRUE(std::isfinite(buffer.getSample(ch, i)))
                            << "rate " << sampleRate << " block " << blockSize;
            }
        }
        instance->releaseResources();
    }
}

TEST_F(Vst3Host, StateSavedFromOneInstanceRestoresIntoAnother)
{
    auto first = instantiate(*description, 48000.0, 256);
    auto second = instantiate(*description, 48000.0, 256);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    auto& parameters = first->getParameters();
    ASSERT_GT(parameters.size(), 10);
    // Continuous parameters only, so the restored value is exactly what was set.
    std::vector<int> changed;
    // Stepped parameters could snap to a neighbouring value. The search stops at three matches,
    // and the assertion after it catches a shorter list.
    for (int i = 0; i < parameters.size() && changed.size() < 3; ++i)
        if (parameters[i]->getNumSteps() == juce::AudioProcessor::getDefaultNumParameterSteps()
            && ! parameters[i]->isBoolean() && parameters[i] != first->getBypassParameter())
            changed.push_back(i);
    ASSERT_EQ(changed.size(), 3u);
    // The new value lies at least 0.4 from the default: a default of 0.5 gives 0.9, one of 0.7
    // gives 0.1. A second instance still at its defaults therefore can't pass the comparison
    // below.
    for (const int index : changed)
        parameters[index]->setValueNotifyingHost(parameters[index]->getDefaultValue() > 0.5f ? 0.1f : 0.9f);

    juce::MemoryBlock state;
    first->getStateInformation(state);
    ASSERT_GT(state.getSize(), 0u);

    // The chunk came from a hosted instance, so it already has the hosting's form and needs no
    // hostChunkOf.
    second->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    // Both instances come from one description, so an index names the same parameter in each.
    for (const int index : changed)
        EXPECT_NEAR(second->getParameters()[index]->getValue(), parameters[index]->getValue(), 1.0e-4f)
            << parameters[index]->getName(64);
}
