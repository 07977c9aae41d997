#include "dsp/amp/AcousticBodyResponseForRate.h"

#include "dsp/amp/AcousticBodyResponse.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace Kordo::DSP::AcousticBodyResponse
{
namespace
{
/** The file's 16-bit samples as floats (full scale 32768), between the first and the last sample
    at or above -80 dB. */
juce::AudioBuffer<float> decodedAndTrimmed()
{
    const unsigned char* data = getWavData() + headerBytes;
    const float threshold = juce::Decibels::decibelsToGain(-80.0f);
    const auto sampleAt = [data](int i) {
        const auto low = static_cast<unsigned>(data[2 * i]);
        const auto high = static_cast<unsigned>(data[2 * i + 1]);
        return static_cast<float>(static_cast<juce::int16>(static_cast<juce::uint16>(low | (high << 8))))
               * (1.0f / 32768.0f);
    };
    int first = 0, last = numSamples - 1;
    while (first < numSamples && std::abs(sampleAt(first)) < threshold)
        ++first;
    while (last > first && std::abs(sampleAt(last)) < threshold)
        --last;
    juce::AudioBuffer<float> result(1, std::max(1, last - first + 1));
    result.clear();
    for (int i = first; i <= last && i < numSamples; ++i)
        result.setSample(0, i - first, sampleAt(i));
    return result;
}

/** The framework's streaming resampler, read out in one block of the new length. */
juce::AudioBuffer<float> resampled(juce::AudioBuffer<float> response, double fromRate, double toRate)
{
    if (fromRate == toRate)
        return response;
    const double ratio = fromRate / toRate;
    const int length = juce::roundToInt(std::max(1.0, response.getNumSamples() / ratio));
    juce::MemoryAudioSource source(response, false);
    juce::ResamplingAudioSource resampler(&source, false, response.getNumChannels());
    resampler.setResamplingRatio(ratio);
    resampler.prepareToPlay(length, fromRate);
    juce::AudioBuffer<float> result(response.getNumChannels(), length);
    resampler.getNextAudioBlock({ &result, 0, length });
    return result;
}

/** Energy 0.125^2, summed in single precision sample after sample; a response with almost no
    energy is left as it is. */
void normalise(juce::AudioBuffer<float>& response)
{
    const float* samples = response.getReadPointer(0);
    const float energy = std::accumulate(samples, samples + response.getNumSamples(), 0.0f,
                                         [](float sum, float x) { return sum + x * x; });
    if (energy >= 1.0e-8f)
        response.applyGain(0.125f / std::sqrt(energy));
}
} // namespace

juce::AudioBuffer<float> makeForRate(double rate)
{
    auto response = resampled(decodedAndTrimmed(), static_cast<double>(sampleRate), rate);
    normalise(response);
    return response;
}
} // namespace Kordo::DSP::AcousticBodyResponse
