#pragma once

// Where the energy of a pitched signal sits: for the pitch-moving modules.

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

namespace pedal_kit
{
/** Strongest frequency of the last 65536 samples (Hann window, parabolic peak). */
inline double dominantHz(const std::vector<float>& signal, double rate)
{
    constexpr int order = 16;
    constexpr int size = 1 << order;
    std::vector<float> data(2 * size, 0.0f);
    const size_t start = signal.size() - size;
    for (int i = 0; i < size; ++i)
        data[static_cast<size_t>(i)] = signal[start + static_cast<size_t>(i)]
                                     * static_cast<float>(0.5 - 0.5 * std::cos(2.0 * juce::MathConstants<double>::pi * i / size));
    juce::dsp::FFT(order).performFrequencyOnlyForwardTransform(data.data());
    int best = 1;
    for (int k = 2; k < size / 2 - 1; ++k)
        if (data[static_cast<size_t>(k)] > data[static_cast<size_t>(best)])
            best = k;
    const double a = std::log(data[static_cast<size_t>(best - 1)] + 1e-20);
    const double b = std::log(data[static_cast<size_t>(best)] + 1e-20);
    const double c = std::log(data[static_cast<size_t>(best + 1)] + 1e-20);
    const double offset = 0.5 * (a - c) / (a - 2.0 * b + c);
    return (best + offset) * rate / size;
}
} // namespace pedal_kit
