#pragma once

#include "core/LevelAndTempoMath.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <complex>

namespace Kordo::DSP
{
/** A left/right pair of biquads sharing one set of coefficients: the framework's designs and its
    filter's arithmetic (coefficients normalised by a0 the same way, the same transposed direct
    form), so they play as the framework's biquads would. They run inline, a whole block per stage
    where the caller can, instead of through the framework object's call per sample; a redesign
    only writes five floats, so it never allocates on the audio thread. */
struct IirFilterPair
{
    using Design = juce::dsp::IIR::ArrayCoefficients<float>;
    using State = std::array<float, 2>;

    IirFilterPair() = default;
    IirFilterPair(const IirFilterPair&) = delete;
    IirFilterPair& operator=(const IirFilterPair&) = delete;

    void set(const std::array<float, 6>& design) noexcept
    {
        const float a0Inverse = design[3] != 0.0f ? 1.0f / design[3] : 0.0f;
        b0 = design[0] * a0Inverse;
        b1 = design[1] * a0Inverse;
        b2 = design[2] * a0Inverse;
        a1 = design[4] * a0Inverse;
        a2 = design[5] * a0Inverse;
    }

    void reset() noexcept { left = right = State {}; }

    /** The framework's designs misbehave at or above Nyquist; every frequency goes through here. */
    static float limitFrequency(float hz, double sampleRate) noexcept
    {
        return std::clamp(hz, 1.0f, static_cast<float>(0.49 * sampleRate));
    }

    void setPeak(double rate, float hz, float q, float gainDb) noexcept
    {
        set(Design::makePeakFilter(rate, limitFrequency(hz, rate), q, varn::decibelsToGain(gainDb)));
    }
    void setLowShelf(double rate, float hz, float q, float gainDb) noexcept
    {
        set(Design::makeLowShelf(rate, limitFrequency(hz, rate), q, varn::decibelsToGain(gainDb)));
    }
    void setHighShelf(double rate, float hz, float q, float gainDb) noexcept
    {
        set(Design::makeHighShelf(rate, limitFrequency(hz, rate), q, varn::decibelsToGain(gainDb)));
    }
    void setNotch(double rate, float hz, float q) noexcept { set(Design::makeNotch(rate, limitFrequency(hz, rate), q)); }
    void setLowPass(double rate, float hz, float q) noexcept { set(Design::makeLowPass(rate, limitFrequency(hz, rate), q)); }
    void setHighPass(double rate, float hz, float q) noexcept { set(Design::makeHighPass(rate, limitFrequency(hz, rate), q)); }

    float processLeft(float x) noexcept { return step(left, x); }
    float processRight(float x) noexcept { return step(right, x); }

    /** A block of one channel in place, the coefficients and state held in registers. */
    void processLeft(float* samples, int n) noexcept { run(left, samples, n); }
    void processRight(float* samples, int n) noexcept { run(right, samples, n); }

    /** Runs the stages in series over a block, in place; right may be null (one channel). Each
        stage's recursion is a chain of four dependent operations per sample, so a whole block
        through one stage at a time waits on that chain; taking every stage a sample at a time, left
        and right in two lanes of one vector, lets the stages' chains and the channels overlap. The
        same operations in the same order as processLeft and processRight: the same samples. */
    template <size_t numStages>
    static void runCascade(const std::array<IirFilterPair*, numStages>& stages, float* leftSamples,
                           float* rightSamples, int n) noexcept
    {
        typedef float Lanes __attribute__((vector_size(16)));
        Lanes c0[numStages], c1[numStages], c2[numStages], d1[numStages], d2[numStages];
        Lanes s0[numStages], s1[numStages];
        for (size_t k = 0; k < numStages; ++k)
        {
            const auto& f = *stages[k];
            c0[k] = Lanes {} + f.b0;
            c1[k] = Lanes {} + f.b1;
            c2[k] = Lanes {} + f.b2;
            d1[k] = Lanes {} + f.a1;
            d2[k] = Lanes {} + f.a2;
            s0[k] = Lanes { f.left[0], f.right[0], 0.0f, 0.0f };
            s1[k] = Lanes { f.left[1], f.right[1], 0.0f, 0.0f };
        }
        for (int i = 0; i < n; ++i)
        {
            Lanes x { leftSamples[i], rightSamples != nullptr ? rightSamples[i] : 0.0f, 0.0f, 0.0f };
            for (size_t k = 0; k < numStages; ++k)
            {
                const Lanes y = c0[k] * x + s0[k];
                s0[k] = c1[k] * x - d1[k] * y + s1[k];
                s1[k] = c2[k] * x - d2[k] * y;
                x = y;
            }
            leftSamples[i] = x[0];
            if (rightSamples != nullptr)
                rightSamples[i] = x[1];
        }
        for (size_t k = 0; k < numStages; ++k)
        {
            auto& f = *stages[k];
            f.left = { s0[k][0], s1[k][0] };
            if (rightSamples != nullptr) // a one-channel block leaves the right states alone
                f.right = { s0[k][1], s1[k][1] };
        }
    }

    /** |H| at hz: for checking a design, not for the audio thread's loops. */
    double getMagnitudeForFrequency(double hz, double rate) const noexcept
    {
        const auto z = std::polar(1.0, -2.0 * juce::MathConstants<double>::pi * hz / rate); // z^-1
        const auto numerator = (static_cast<double>(b2) * z + static_cast<double>(b1)) * z + static_cast<double>(b0);
        const auto denominator = (static_cast<double>(a2) * z + static_cast<double>(a1)) * z + 1.0;
        return std::abs(numerator / denominator);
    }

    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f; // pass-through until designed
    State left {}, right {};

private:
    float step(State& s, float x) const noexcept
    {
        const float y = b0 * x + s[0];
        s[0] = b1 * x - a1 * y + s[1];
        s[1] = b2 * x - a2 * y;
        return y;
    }

    void run(State& state, float* samples, int n) const noexcept
    {
        const float c0 = b0, c1 = b1, c2 = b2, d1 = a1, d2 = a2;
        float s0 = state[0], s1 = state[1];
        for (int i = 0; i < n; ++i)
        {
            const float x = samples[i];
            const float y = c0 * x + s0;
            s0 = c1 * x - d1 * y + s1;
            s1 = c2 * x - d2 * y;
            samples[i] = y;
        }
        state = { s0, s1 };
    }
};
} // namespace Kordo::DSP
