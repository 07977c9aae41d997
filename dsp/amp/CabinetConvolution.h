#pragma once

#include "engine/PartitionedConvolution.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>
#include <memory>

namespace Kordo::Engine
{
/** One cabinet convolution and the response it plays. The response is read and normalised once
    at its own rate and kept, so that every new processing rate gets it made again from the
    original rather than from an earlier resampled copy. Loading and preparing run off the audio
    thread and never throw; failures are logged under the owning node's names and leave the
    previous response playing. */
class CabinetConvolution
{
public:
    /** ownerName starts the prepare log lines ("CabinetNode::prepare ..."); prepareName and
        loadName name the convolution in the prepare and load lines. */
    CabinetConvolution(juce::String ownerName, juce::String prepareName, juce::String loadName);
    ~CabinetConvolution();

    CabinetConvolution(const CabinetConvolution&) = delete;
    CabinetConvolution& operator=(const CabinetConvolution&) = delete;

    /** Audio stopped: prepares the convolution for the rate and installs the kept response made
        for it. */
    void prepare(double sampleRate);

    /** Reads, normalises and installs a response. logPrefix starts every line it logs
        ("CabinetNode::loadStereoIR (File)"). True once the response is installed; an unreadable
        one is logged and the previous response stays. */
    bool load(const juce::File& file, const juce::String& logPrefix);
    bool load(const void* data, std::size_t numBytes, const juce::String& logPrefix);

    bool hasConvolution() const noexcept { return _conv != nullptr; }

    /** Any thread: the length in samples of the response loaded last (see
        PartitionedConvolution::getNewestResponseLength). */
    int getResponseLength() const noexcept { return _conv != nullptr ? _conv->getNewestResponseLength() : 0; }

    /** Audio thread: see PartitionedConvolution::process. Inline: a 1-sample host block would
        otherwise pay a call level for a pointer test. */
    void process(juce::AudioBuffer<float>& buffer, int numChannels, int n) noexcept
    {
        if (_conv != nullptr)
            _conv->process(buffer, numChannels, n);
    }

    /** Clears the history and takes a waiting response in; the response stays. */
    void reset() noexcept;

private:
    bool install(juce::AudioBuffer<float> response, double responseRate, const juce::String& logPrefix);
    void installForCurrentRate();

    juce::String _ownerName;
    juce::String _prepareName;
    juce::String _loadName;
    std::unique_ptr<PartitionedConvolution> _conv;
    juce::AudioBuffer<float> _response;
    double _responseRate = 0.0;
    double _sampleRate = 0.0;
};
} // namespace Kordo::Engine
