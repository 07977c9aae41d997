#pragma once

namespace Kordo::DSP
{
/** The choices of the synthesizer's `synthFilterType`, in parameter order. */
enum SynthFilterType
{
    lowpass24,
    lowpass12,
    bandpass12,
    highpass12,
    vocalFormant,
    svfMorph,
    combResonator
};
} // namespace Kordo::DSP
