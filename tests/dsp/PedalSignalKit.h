#pragma once

// Signals and level measurements for the pedal and cabinet tests.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace pedal_kit
{
inline std::vector<float> sine(double frequency, double sampleRate, int numSamples, float amplitude)
{
    std::vector<float> s(static_cast<size_t>(numSamples));
    for (int i = 0; i < numSamples; ++i)
        s[static_cast<size_t>(i)] = amplitude * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate));
    return s;
}

inline std::vector<float> noise(int numSamples, float amplitude, int seed = 1)
{
    juce::Random random(seed);
    std::vector<float> s(static_cast<size_t>(numSamples));
    for (auto& x : s)
        x = amplitude * (2.0f * random.nextFloat() - 1.0f);
    return s;
}

/** RMS of the samples from index `from` to the end. */
inline double rms(const std::vector<float>& s, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < s.size(); ++i)
        sum += static_cast<double>(s[i]) * s[i];
    return std::sqrt(sum / static_cast<double>(s.size() - from));
}

inline double toDb(double ratio)
{
    return 20.0 * std::log10(ratio);
}

inline float peak(const std::vector<float>& s, size_t from = 0)
{
    float p = 0.0f;
    for (size_t i = from; i < s.size(); ++i)
        p = std::max(p, std::abs(s[i]));
    return p;
}

/** Largest sample-to-sample step. */
inline float largestStep(const std::vector<float>& s)
{
    float step = 0.0f;
    for (size_t i = 1; i < s.size(); ++i)
        step = std::max(step, std::abs(s[i] - s[i - 1]));
    return step;
}

/** Runs an in-place mono process over a copy of `input` in blocks of `blockSize`. */
inline std::vector<float> runMono(const std::function<void(float*, int)>& process, std::vector<float> input, int blockSize)
{
    for (size_t start = 0; start < input.size(); start += static_cast<size_t>(blockSize))
    {
        const int n = static_cast<int>(std::min(input.size() - start, static_cast<size_t>(blockSize)));
        process(input.data() + start, n);
    }
    return input;
}

/** Steady-state gain in dB of a mono process for a sine: one second at the rate, measured over
    its second half. */
inline double sineGainDb(const std::function<void(float*, int)>& process, double frequency, double sampleRate, float amplitude)
{
    const int n = static_cast<int>(sampleRate);
    const auto in = sine(frequency, sampleRate, n, amplitude);
    const auto out = runMono(process, in, 512);
    return toDb(rms(out, static_cast<size_t>(n / 2)) / rms(in, static_cast<size_t>(n / 2)));
}

inline bool allFinite(const std::vector<float>& s)
{
    return std::all_of(s.begin(), s.end(), [](float x) { return std::isfinite(x); });
}
} // namespace pedal_kit
