#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace Kordo::DSP::AcousticBodyResponse
{
/** The body response ready for the profiler's convolution at a processing rate: the embedded
    file decoded, cut to where it rises above -80 dB at either end, brought to the rate and scaled
    to an energy of 0.125^2 after that, exactly as the body has always been prepared, so it sounds
    the same at every rate. Message thread: allocates. */
juce::AudioBuffer<float> makeForRate(double sampleRate);
} // namespace Kordo::DSP::AcousticBodyResponse
