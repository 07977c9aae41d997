#pragma once

#include <vector>

namespace Kordo::Engine
{
/** A radix-2 complex FFT on separate real and imaginary arrays, out of place, for one fixed size.
    Tables are built in the constructor (which allocates); the transforms touch only the caller's
    arrays and never allocate, so they may run on the audio thread. Separate arrays keep the
    butterflies and the spectral products of the convolver in plain loops the compiler vectorises.

    Forward uses e^(-i...), inverse e^(+i...); neither scales, so forward then inverse multiplies
    by the size. */
class SplitFft
{
public:
    explicit SplitFft(int order);

    int getSize() const noexcept { return size; }

    /** inIm may be null for a real input. The outputs must not overlap the inputs. */
    void forward(const float* inRe, const float* inIm, float* outRe, float* outIm) const noexcept;
    void inverse(const float* inRe, const float* inIm, float* outRe, float* outIm) const noexcept;

    /** As forward or inverse (sign +1 or -1), reading input i at inRe[i * stride] and
        inIm[i * stride]. */
    void transform(const float* inRe, const float* inIm, int stride, float* outRe, float* outIm, float sign) const noexcept;

    /** As transform with stride 1 where the size has a form that writes output k straight to
        pairs[2 k] and pairs[2 k + 1] (the same values); false, writing nothing, where it has not. */
    bool transformToPairs(const float* inRe, const float* inIm, float* pairs, float sign) const noexcept;

    /** The processor has eight-lane vectors and permutes across their lanes. */
    bool hasLanePermutes() const noexcept { return lanePermutes; }

private:
    int size;
    std::vector<int> bitReversed;
    std::vector<int> groupedOrder; // bitReversed by runs of 32 for eight-lane gathers; empty without them
    // Twiddles of the stage whose butterflies span `half` samples start at index half - 1:
    // e^(-i pi j / half) for j = 0 .. half - 1.
    std::vector<float> twiddleRe;
    std::vector<float> twiddleIm;
    std::vector<float> conjugateTwiddleIm; // the inverse's: e^(+i pi j / half)
    bool eightLanes = false;               // the processor has eight-lane vectors
    bool lanePermutes = false;             // ... and permutes across their lanes
};

/** The transform of a real signal of 2^order samples through a complex one of half that size:
    bins 0 .. N/2 only (the others mirror them), about half the work of a complex transform.
    Stateless after construction, so one instance may serve several threads. */
class RealFft
{
public:
    explicit RealFft(int order);

    int getSize() const noexcept { return size; }

    /** x: N samples; re, im: N/2 + 1 bins each, e^(-i...), not scaled. */
    void forward(const float* x, float* re, float* im) const noexcept;

    /** Bins 0 .. N/2 of a real signal's spectrum back to N samples, multiplied by N (forward then
        inverse returns N times the signal). Overwrites re and im. */
    void inverse(float* re, float* im, float* x) const noexcept;

    /** forward and inverse on N floats: bins 0 .. N/2 - 1 as re = spectrum[0 .. N/2 - 1] and
        im = spectrum[N/2 .. N - 1], with the Nyquist bin (real, as the DC bin is) in the DC bin's
        imaginary place, im[0]. The same values as forward and inverse give, in N floats rather than
        N + 2, so that products over such spectra run in whole vectors. */
    void forwardPacked(const float* x, float* spectrum) const noexcept;
    void inversePacked(float* spectrum, float* x) const noexcept;

private:
    void forward(const float* x, float* re, float* im, bool packed) const noexcept;

    int size;
    SplitFft half;
    std::vector<float> rotationRe; // e^(-2 pi i k / N) for k = 0 .. N/2
    std::vector<float> rotationIm;
};
} // namespace Kordo::Engine
