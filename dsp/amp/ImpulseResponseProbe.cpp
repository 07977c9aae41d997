#include "dsp/amp/ImpulseResponseProbe.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace Kordo::Engine
{
namespace
{
ImpulseResponseInfo describe(juce::AudioFormatReader* rawReader)
{
    const std::unique_ptr<juce::AudioFormatReader> reader(rawReader);
    ImpulseResponseInfo info;
    if (reader == nullptr || reader->numChannels < 1 || reader->lengthInSamples < 1 || ! (reader->sampleRate > 0.0))
        return info;
    info.readable = true;
    info.stereo = reader->numChannels > 1;
    return info;
}
} // namespace

ImpulseResponseInfo probeImpulseResponse(const juce::File& file)
{
    try
    {
        juce::AudioFormatManager manager;
        manager.registerBasicFormats();
        return describe(manager.createReaderFor(file));
    }
    catch (...)
    {
        return {};
    }
}

ImpulseResponseInfo probeImpulseResponse(const void* data, std::size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return {};
    try
    {
        juce::AudioFormatManager manager;
        manager.registerBasicFormats();
        return describe(manager.createReaderFor(std::make_unique<juce::MemoryInputStream>(data, numBytes, false)));
    }
    catch (...)
    {
        return {};
    }
}
} // namespace Kordo::Engine
