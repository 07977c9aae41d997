#pragma once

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

    double pole = std::exp(-2.0 * 3.14159265358979323846 * cutoffHz / 44100.0);
    Section first, second;
};
} // namespace Kordo::DSP
