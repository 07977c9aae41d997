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

    /** Built for processors with fused multiply-adds as well: each section's recurrence is then
        one multiply-add per sample. */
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

        bool isFinite() const noexcept { return std::isfinite(previousInput) && std::isfinite(previousOutput); }
    };

    double pole = std::exp(-2.0 * 3.14159265358979323846 * cutoffHz / 44100.0);
    Section first, second;
};
} // namespace Kordo::DSP
