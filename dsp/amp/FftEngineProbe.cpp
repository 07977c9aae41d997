#include "dsp/amp/FftEngineProbe.h"

namespace Kordo::DSP
{
namespace
{
/** JUCE opens libfftw3f.so for every FFT it makes and closes it again with the FFT, while FFTW
    keeps its planner in the library's globals: unloading the library in between would drop that
    state (and leave its memory unreachable). Opened here at start-up and never closed, the
    library stays loaded for the program's life. */
juce::DynamicLibrary* const heldFftw = [] {
    auto* library = new juce::DynamicLibrary();
    if (! library->open("libfftw3f.so") || library->getFunction("fftwf_plan_dft_r2c_1d") == nullptr)
        library->close();
    return library;
}();
} // namespace

bool isFftwAvailable()
{
    return heldFftw->getNativeHandle() != nullptr;
}

juce::String describeFftEngine()
{
    return isFftwAvailable() ? "FFT engine: FFTW (libfftw3f.so)"
                             : "FFT engine: built-in fallback (libfftw3f.so not found; install libfftw3-dev for faster cabinets)";
}
} // namespace Kordo::DSP
