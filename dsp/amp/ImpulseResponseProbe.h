#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstddef>

namespace Kordo::Engine
{
/** What the cabinet loaders need to know about an impulse response before handing it to the
    framework convolution, which reads it again later on its own loader thread. */
struct ImpulseResponseInfo
{
    bool readable = false; // a reader could be made and it holds samples at a real rate
    bool stereo = false;   // more than one channel
};

/** Opens the file with the framework's basic formats (WAV, AIFF, ...). Never throws: anything
    that goes wrong counts as unreadable. The framework convolution would otherwise turn an
    unreadable response into a broken engine (it resamples from a rate of 0). */
ImpulseResponseInfo probeImpulseResponse(const juce::File& file);

/** The same for bytes in memory; they are read in place, not copied. */
ImpulseResponseInfo probeImpulseResponse(const void* data, std::size_t numBytes);

/** A response read at the file's own rate: one channel, or two when the file has more. */
struct ImpulseResponseSamples
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 0.0; // 0 when nothing could be read
};

/** Reads the response and scales it as the framework's normalisation would (its loudest
    channel to an energy of 0.125^2), but once, at the file's own rate: the framework normalises
    after resampling to the processing rate, where the response has more or fewer samples, so the
    cabinet's level would follow the host's rate. Responses longer than maxSeconds are cut there.
    Never throws. */
ImpulseResponseSamples readNormalisedImpulseResponse(const juce::File& file, double maxSeconds = 20.0);
ImpulseResponseSamples readNormalisedImpulseResponse(const void* data, std::size_t numBytes, double maxSeconds = 20.0);

/** The response at another rate with the same frequency response (band-limited interpolation,
    scaled by the rate ratio), ready for the convolution with Normalise::no at that rate. The
    framework's own resampler loses up to 2 dB of the response's level on the way, differently
    at each rate. Message thread: allocates. */
juce::AudioBuffer<float> resampleImpulseResponse(const juce::AudioBuffer<float>& response, double fromRate,
                                                 double toRate);
} // namespace Kordo::Engine
