#pragma once

#include "core/LevelAndTempoMath.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>

namespace Kordo::DSP
{
/** A left/right pair of the framework's biquads sharing one coefficients object.
    Coefficient updates assign into that object in place: the framework's array coefficients
    keep their storage and the filters keep their state memory (both are sized for a biquad at
    construction), so redesigning a pair on the audio thread never allocates. */
struct IirFilterPair
{
    using Filter = juce::dsp::IIR::Filter<float>;
    using Design = juce::dsp::IIR::ArrayCoefficients<float>;

    IirFilterPair()
    {
        *left.coefficients = std::array<float, 6> { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };
        right.coefficients = left.coefficients;
        left.reset();
        right.reset();
    }

    IirFilterPair(const IirFilterPair&) = delete;
    IirFilterPair& operator=(const IirFilterPair&) = delete;

    void set(const std::array<float, 6>& design) noexcept { *left.coefficients = design; }

    void reset() noexcept
    {
        left.reset();
        right.reset();
    }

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

    float processLeft(float x) noexcept { return left.processSample(x); }
    float processRight(float x) noexcept { return right.processSample(x); }

    Filter left;
    Filter right;
};
} // namespace Kordo::DSP
