#pragma once

#include <juce_core/juce_core.h>

namespace Kordo::DSP
{
/** Whether the convolutions' FFTs run on FFTW. JUCE opens libfftw3f.so by that name at run time,
    falls back to its own much slower FFT when it cannot, and says nothing about the choice; this
    opens the same name once and remembers the answer. */
bool isFftwAvailable();

/** The session-log line that tells which FFT the convolutions use. */
juce::String describeFftEngine();
} // namespace Kordo::DSP
