/*
 * Turns an encoded impulse response, from a file or from memory, into facts or samples the cabinet
 * code can use. Each entry point makes its own format manager and passes the raw reader it creates
 * to a helper, which takes ownership of it and rejects a null reader. Probing reads no samples;
 * loading decodes and scales them. Resampling is a separate step on a decoded buffer, so one
 * response loaded once can be converted to several rates. No state is kept between calls.
 */
#include "dsp/amp/ImpulseResponseProbe.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace Kordo::Engine
{
namespace
{
ImpulseResponseInfo describe(juce::AudioFormatReader* rawReader)
{
    const std::unique_ptr<juce::AudioFormatReader> reader(rawReader);
    ImpulseResponseInfo info;
    // Written as a negated comparison so that a NaN sample rate is refused along with zero and
    // negative ones.
    if (reader == nullptr || reader->numChannels < 1 || reader->lengthInSamples < 1 || ! (reader->sampleRate > 0.0))
        return info;
    info.readable = true;
    info.stereo = reader->numChannels > 1;
    return info;
}
ImpulseResponseSamples readNormalised(juce::AudioFormatReader* rawReader, double maxSeconds)
{
    const std::unique_ptr<juce::AudioFormatReader> reader(rawReader);
    if (reader == nullptr || reader->numChannels < 1 || reader->lengthInSamples < 1 || ! (reader->sampleRate > 0.0))
        return {};

    const int channels = reader->numChannels > 1 ? 2 : 1;
    // The minimum is taken in 64 bits before narrowing to int: at 48000 Hz and 20 seconds at most
    // 960000 samples are kept.
    const auto length = static_cast<int>(std::min<juce::int64>(reader->lengthInSamples,
                                                               static_cast<juce::int64>(maxSeconds * reader->sampleRate)));
    ImpulseResponseSamples result;
    result.buffer.setSize(channels, std::max(1, length));
    if (! reader->read(&result.buffer, 0, length, 0, true, channels > 1))
        return {};
    // Set only after a successful read, so a rate above 0 tells the caller that the buffer holds
    // the response.
    result.sampleRate = reader->sampleRate;

    double loudest = 0.0;
    for (int ch = 0; ch < channels; ++ch)
    {
        double energy = 0.0;
        const float* samples = result.buffer.getReadPointer(ch);
        for (int i = 0; i < length; ++i)
            energy += static_cast<double>(samples[i]) * samples[i];
        // One gain, taken from the louder channel, serves both, which keeps the stereo balance. An
        // energy of 4 gives 0.125 / 2 = 0.0625, bringing that channel to 0.015625, or 0.125
        // squared.
        loudest = std::max(loudest, energy);
    }
    // The framework's own rule: below this energy the response is left as it is.
    if (loudest >= 1.0e-8 && std::isfinite(loudest))
        result.buffer.applyGain(static_cast<float>(0.125 / std::sqrt(loudest)));
    return result;
}
} // namespace

ImpulseResponseSamples readNormalisedImpulseResponse(const juce::File& file, double maxSeconds)
{
    try
    {
        juce::AudioFormatManager manager;
        manager.registerBasicFormats();
        return readNormalised(manager.createReaderFor(file), maxSeconds);
    }
    catch (...)
    {
        return {};
    }
}

ImpulseResponseSamples readNormalisedImpulseResponse(const void* data, std::size_t numBytes, double maxSeconds)
{
    if (data == nullptr || numBytes == 0)
        return {};
    try
    {
        juce::AudioFormatManager manager;
        manager.registerBasicFormats();
        // The stream refers to the caller's bytes, which must stay valid until this call returns;
        // the reader is gone by then.
        return readNormalised(manager.createReaderFor(std::make_unique<juce::MemoryInputStream>(data, numBytes, false)),
                              maxSeconds);
    }
    catch (...)
    {
        return {};
    }
}

juce::AudioBuffer<float> resampleImpulseResponse(const juce::AudioBuffer<float>& response, double fromRate,
                                                 double toRate)
{
    if (! (fromRate > 0.0) || ! (toRate > 0.0) || fromRate == toRate || response.getNumSamples() == 0)
        return response;

    // Windowed sinc, cut off just below the lower of the two Nyquist frequencies.
    constexpr int halfWidth = 24; // zero crossings each side
    const double step = fromRate / toRate;          // input samples per output sample
    // From 96000 to 48000 Hz this is 0.485, so the kernel widens to about 49.5 input samples each
    // side; going up in rate it stays 0.97.
    const double cutoff = 0.97 * std::min(1.0, toRate / fromRate);
    const double reach = halfWidth / cutoff;        // input samples each side
    // The output starts a few zero crossings before the response does: a band-limited peak at
    // the very first sample has half of its main lobe before it, and cutting that off would take
    // up to 2 dB of the level (the 4 zero crossings cost under 0.1 ms).
    const double lead = 4.0 / cutoff; // input samples
    const int inLength = response.getNumSamples();
    const int outLength = std::max(1, static_cast<int>(std::ceil((inLength + lead) / step)));
    // Halving the rate leaves half as many samples to sum in a convolution, so each must be twice
    // as large to keep the level.
    const double gain = step; // the same response in the new rate's samples

    juce::AudioBuffer<float> result(response.getNumChannels(), outLength);
    for (int ch = 0; ch < response.getNumChannels(); ++ch)
    {
        const float* in = response.getReadPointer(ch);
        float* out = result.getWritePointer(ch);
        for (int n = 0; n < outLength; ++n)
        {
            // Output 0 sits lead input samples before the response, so a resampled response comes
            // out later by lead / step output samples, about 4.1 from 96000 to 48000 Hz. Equal
            // rates return early without this delay.
            const double centre = n * step - lead;
            // Clamping to the input treats everything outside it as silence.
            const int first = std::max(0, static_cast<int>(std::ceil(centre - reach)));
            const int last = std::min(inLength - 1, static_cast<int>(std::floor(centre + reach)));
            double sum = 0.0;
            for (int k = first; k <= last; ++k)
            {
                const double x = (k - centre) * cutoff;
                const double sinc = x == 0.0 ? 1.0 : std::sin(juce::MathConstants<double>::pi * x) / (juce::MathConstants<double>::pi * x);
                // A Hann window that falls to 0 at reach, so samples enter and leave the sum
                // without a jump.
                const double window = 0.5 + 0.5 * std::cos(juce::MathConstants<double>::pi * (k - centre) / reach);
                sum += in[k] * cutoff * sinc * window;
            }
            out[n] = static_cast<float>(sum * gain);
        }
    }
    return result;
}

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
