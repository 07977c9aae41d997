#include "dsp/amp/FftEngineProbe.h"

namespace Kordo::DSP
{
bool isFftwAvailable()
{
    static const bool available = [] {
        juce::DynamicLibrary library;
        return library.open("libfftw3f.so") && library.getFunction("fftwf_plan_dft_r2c_1d") != nullptr;
    }();
    return available;
}

juce::String describeFftEngine()
{
    return isFftwAvailable() ? "FFT engine: FFTW (libfftw3f.so)"
                             : "FFT engine: built-in fallback (libfftw3f.so not found; install libfftw3-dev for faster cabinets)";
}
} // namespace Kordo::DSP
