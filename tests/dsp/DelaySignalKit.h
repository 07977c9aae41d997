#pragma once

// A stereo delay set up the way a test needs it, run over whole signals, and the measurements the
// delay and octave-shifter tests share. Modules live on the heap: one delay is tens of megabytes.

#include "dsp/effects/StereoDelay.h"
#include "core/ParameterSnapshot.h"

#include <cmath>
#include <memory>
#include <vector>

namespace delay_kit
{
/** A delay prepared at `rate` with mix 1, no feedback and the widest cuts, its mix taken at once. */
struct Rig
{
    explicit Rig(int type = 0, double rate = 44100.0, float timeMs = 100.0f) : sampleRate(rate)
    {
        settings->delayType = type;
        settings->delayTime = timeMs;
        settings->delayMix = 1.0f;
        settings->delayFeedback = 0.0f;
        settings->delayLowCut = 20.0f;
        settings->delayHighCut = 20000.0f;
        delay->updateParameters(*settings, rate); // before prepare: the mix jumps to 1
        delay->prepare(rate);
    }

    void apply() { delay->updateParameters(*settings, sampleRate); }

    /** Processes both channels in place in blocks of `blockSize`. */
    void run(std::vector<float>& left, std::vector<float>& right, int blockSize = 512)
    {
        for (size_t start = 0; start < left.size(); start += static_cast<size_t>(blockSize))
        {
            const int n = static_cast<int>(std::min(left.size() - start, static_cast<size_t>(blockSize)));
            delay->process(left.data() + start, right.data() + start, n);
        }
    }

    double sampleRate;
    std::unique_ptr<ParameterSnapshot> settings = std::make_unique<ParameterSnapshot>();
    std::unique_ptr<Kordo::DSP::StereoDelay> delay = std::make_unique<Kordo::DSP::StereoDelay>();
};

inline std::vector<float> impulse(size_t length, size_t at = 0, float value = 1.0f)
{
    std::vector<float> s(length, 0.0f);
    s[at] = value;
    return s;
}

/** Index of the first sample at or after `from` whose magnitude exceeds `threshold`, or -1. */
inline long firstAbove(const std::vector<float>& s, size_t from, float threshold = 1.0e-9f)
{
    for (size_t i = from; i < s.size(); ++i)
        if (std::abs(s[i]) > threshold)
            return static_cast<long>(i);
    return -1;
}

inline double energy(const std::vector<float>& s, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < std::min(to, s.size()); ++i)
        sum += static_cast<double>(s[i]) * s[i];
    return sum;
}

/** Amplitude of the `frequency` component over [from, to) (Goertzel), for a sine of amplitude A ≈ A. */
inline double toneAmplitude(const std::vector<float>& s, size_t from, size_t to, double frequency, double sampleRate)
{
    const double w = 2.0 * 3.141592653589793 * frequency / sampleRate;
    const double coefficient = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        const double s0 = s[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return 2.0 * std::sqrt(std::max(0.0, power)) / static_cast<double>(to - from);
}
/** Amplitude of the content between lowHz and highHz over [from, to), from the DFT bins in that
    band. A grain shifter's output is a tone with sidebands at its grain rate, so a single bin
    misses most of it. */
inline double bandAmplitude(const std::vector<float>& s, size_t from, size_t to, double lowHz, double highHz,
                            double sampleRate)
{
    const auto n = static_cast<double>(to - from);
    double sum = 0.0;
    for (auto k = static_cast<int>(std::ceil(lowHz * n / sampleRate)); k <= static_cast<int>(highHz * n / sampleRate); ++k)
        sum += std::pow(toneAmplitude(s, from, to, k * sampleRate / n, sampleRate), 2.0);
    return std::sqrt(sum);
}
} // namespace delay_kit
