#pragma once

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
} // namespace Kordo::Engine
