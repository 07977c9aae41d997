#pragma once

#include "engine/FastMath.h"
#include "engine/VectorClones.h"

#include <cmath>

namespace Kordo::DSP
{
/** High-pass far below the audible band that takes away the offset asymmetric clipping leaves,
    which would otherwise sit in every stage after it and eat headroom. The offset follows the
    playing (it grows with the level), so it also moves slowly: two first-order sections at 8 Hz
    remove that movement over a second about ten times better than one, and cost the lowest
    string of a drop-tuned guitar (41 Hz) a third of a decibel. The state is kept in double: at
    an oversampled rate the poles lie so close to 1 that float would round the offset back in.
    Plain data; never allocates. */
class DcBlocker
{
public:
    static constexpr double cutoffHz = 8.0;

    void setSampleRate(double sampleRate) noexcept
    {
        if (sampleRate > 0.0)
            pole = std::exp(-2.0 * 3.14159265358979323846 * cutoffHz / sampleRate);
    }

    /** Two samples a step: the second output of a pair comes straight from the state before the
        pair (through the pole squared), so each section's chain of dependent arithmetic is one
        multiply-add per two samples where the processor fuses them. */
    void process(float* samples, int numSamples) noexcept;

#if defined(__GNUC__)
    /** process over one host sample at 4x held in a vector, with the same arithmetic in the same
        order: the preamp hands its four samples on in a register, and through the buffer each
        would wait for its store to come back. */
    VARN_INLINE_INTO_CLONES Kordo::Engine::FourFloats processFour(Kordo::Engine::FourFloats x) noexcept
    {
        Section a = first, b = second;
        const double p = pole;
        const double pp = p * p;
        float y[4];
        runPairs(a, b, x[0], x[1], p, pp, y[0], y[1]);
        runPairs(a, b, x[2], x[3], p, pp, y[2], y[3]);
        keep(a, b);
        return Kordo::Engine::loadFour(y);
    }
#endif

    void reset() noexcept { first = second = Section {}; }

private:
    struct Section
    {
        double previousInput = 0.0, previousOutput = 0.0;

        double run(double x, double pole) noexcept
        {
            previousOutput = x - previousInput + pole * previousOutput;
            previousInput = x;
            return previousOutput;
        }

        void runPair(double x0, double x1, double pole, double poleSquared, double& y0, double& y1) noexcept
        {
            const double d0 = x0 - previousInput, d1 = x1 - x0;
            y0 = d0 + pole * previousOutput;
            y1 = (d1 + pole * d0) + poleSquared * previousOutput;
            previousInput = x1;
            previousOutput = y1;
        }

        bool isFinite() const noexcept { return std::isfinite(previousInput) && std::isfinite(previousOutput); }
    };

    /** Both sections over one pair of samples. */
    VARN_INLINE_INTO_CLONES static void runPairs(Section& a, Section& b, float x0, float x1, double p, double pp, float& y0, float& y1) noexcept
    {
        double a0, a1, b0, b1;
        a.runPair(x0, x1, p, pp, a0, a1);
        b.runPair(a0, a1, p, pp, b0, b1);
        y0 = static_cast<float>(b0);
        y1 = static_cast<float>(b1);
    }

    /** A non-finite sample would otherwise ring in the state for good. */
    void keep(const Section& a, const Section& b) noexcept
    {
        first = a.isFinite() ? a : Section {};
        second = b.isFinite() ? b : Section {};
    }

    double pole = std::exp(-2.0 * 3.14159265358979323846 * cutoffHz / 44100.0);
    Section first, second;
};
} // namespace Kordo::DSP
