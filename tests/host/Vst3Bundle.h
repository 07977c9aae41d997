#pragma once

// The built VST3 bundle, loaded through JUCE's own VST3 hosting as a DAW loads it.

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace varn::test
{
/** The bundle's one plug-in, or null when the bundle holds none. */
inline std::unique_ptr<juce::PluginDescription> describeVarnBundle()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, VARN_VST3_BUNDLE);
    if (types.isEmpty())
        return nullptr;
    return std::make_unique<juce::PluginDescription>(*types[0]);
}

/** A new instance, or null with the host's reason in `error`. */
inline std::unique_ptr<juce::AudioPluginInstance> instantiateVarn(const juce::PluginDescription& description,
                                                                  double sampleRate, int blockSize, juce::String& error)
{
    juce::VST3PluginFormat format;
    return format.createInstanceFromDescription(description, sampleRate, blockSize, error);
}

/** A plug-in state (the chunk the processor writes) in the form JUCE's VST3 hosting saves and
    restores it: the component's state, base64 in a VST3PluginState element. Handed to an
    instance's setStateInformation bare, a chunk restores nothing. */
inline juce::MemoryBlock hostChunkOf(const juce::MemoryBlock& pluginChunk)
{
    juce::XmlElement state("VST3PluginState");
    state.createNewChildElement("IComponent")->addTextElement(pluginChunk.toBase64Encoding());
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary(state, chunk);
    return chunk;
}

/** Tests of instances of the bundle, which set them up as a host opens a project: a state
    restored first when there is one, the host's offline switch, then the preparation. */
class Vst3BundleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        description = describeVarnBundle();
        ASSERT_NE(description, nullptr) << "no plug-in found in " << VARN_VST3_BUNDLE;
    }

    /** `chunk`: a state as the processor writes it. */
    std::unique_ptr<juce::AudioPluginInstance> makeInstance(double sampleRate, int blocksPrepared, bool offline = false,
                                                            const juce::MemoryBlock* chunk = nullptr) const
    {
        juce::String error;
        auto instance = instantiateVarn(*description, sampleRate, blocksPrepared, error);
        EXPECT_NE(instance, nullptr) << error;
        if (instance == nullptr)
            return nullptr;
        if (chunk != nullptr)
        {
            const auto hostChunk = hostChunkOf(*chunk);
            instance->setStateInformation(hostChunk.getData(), static_cast<int>(hostChunk.getSize()));
        }
        // The wrapper passes the host's switch on with every block as well.
        instance->setNonRealtime(offline);
        instance->prepareToPlay(sampleRate, blocksPrepared);
        return instance;
    }

    std::unique_ptr<juce::PluginDescription> description;
};
} // namespace varn::test
