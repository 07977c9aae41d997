#pragma once

// What pitch a listener hears in a pitched signal, frame by frame: the difference-function period
// (the cumulative mean normalised difference of de Cheveigné and Kawahara, summed directly in
// double precision), independent of the trackers under test.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace pedal_kit
{
/** A steady tone with six harmonics falling as 1/k, like a clean string, peaking below amplitude. */
inline std::vector<float> harmonicTone(double hz, double rate, int numSamples, float amplitude)
{
    std::vector<float> s(static_cast<size_t>(numSamples));
    const double norm = amplitude / 2.45; // the sum of 1/k for k = 1 ... 6
    for (int i = 0; i < numSamples; ++i)
    {
        double x = 0.0;
        for (int k = 1; k <= 6 && k * hz < 0.45 * rate; ++k)
            x += std::sin(2.0 * juce::MathConstants<double>::pi * k * hz * i / rate + 0.7 * k) / k;
        s[static_cast<size_t>(i)] = static_cast<float>(norm * x);
    }
    return s;
}

/** A plucked string (a burst of noise circulating in a slightly damped delay line), as a picked
    lead note starts: the pick's steps are sharp, the tone settles within a few periods. */
inline std::vector<float> pluckedNote(double hz, double rate, int numSamples, float amplitude, unsigned seed = 1)
{
    const auto period = static_cast<size_t>(std::max(2L, std::lround(rate / hz)));
    std::vector<float> line(period);
    for (auto& x : line)
    {
        seed = seed * 1664525u + 1013904223u;
        x = amplitude * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    std::vector<float> s(static_cast<size_t>(numSamples));
    for (size_t i = 0, k = 0; i < s.size(); ++i)
    {
        const size_t next = k + 1 == period ? 0 : k + 1;
        s[i] = line[k];
        line[k] = 0.998f * (0.3f * line[k] + 0.7f * 0.5f * (line[k] + line[next]));
        k = next;
    }
    return s;
}

/** The period in samples of the frame of `window` samples from `start`, searched between minLag
    and maxLag: the first lag whose normalised difference falls below 0.2 (then its local
    minimum), refined by a parabola; 0 when no lag falls below 0.4. */
inline double framePeriod(const std::vector<float>& y, size_t start, int window, int minLag, int maxLag)
{
    std::vector<double> d(static_cast<size_t>(maxLag + 2), 0.0);
    for (int tau = 1; tau <= maxLag + 1; ++tau)
    {
        double sum = 0.0;
        for (int i = 0; i < window; ++i)
        {
            const double diff = static_cast<double>(y[start + static_cast<size_t>(i)])
                              - static_cast<double>(y[start + static_cast<size_t>(i + tau)]);
            sum += diff * diff;
        }
        d[static_cast<size_t>(tau)] = sum;
    }
    std::vector<double> n(d.size(), 1.0);
    double running = 0.0;
    for (size_t tau = 1; tau < d.size(); ++tau)
    {
        running += d[tau];
        n[tau] = running > 0.0 ? d[tau] * static_cast<double>(tau) / running : 1.0;
    }

    int chosen = -1;
    for (int tau = std::max(minLag, 2); tau <= maxLag; ++tau)
        if (n[static_cast<size_t>(tau)] < 0.2)
        {
            while (tau < maxLag && n[static_cast<size_t>(tau + 1)] < n[static_cast<size_t>(tau)])
                ++tau;
            chosen = tau;
            break;
        }
    if (chosen < 0)
    {
        int best = std::max(minLag, 2);
        for (int tau = best; tau <= maxLag; ++tau)
            if (n[static_cast<size_t>(tau)] < n[static_cast<size_t>(best)])
                best = tau;
        if (n[static_cast<size_t>(best)] >= 0.4)
            return 0.0;
        chosen = best;
    }
    const double a = n[static_cast<size_t>(chosen - 1)], b = n[static_cast<size_t>(chosen)],
                 c = n[static_cast<size_t>(chosen + 1)];
    const double den = 2.0 * b - a - c;
    return chosen + (std::abs(den) > 1e-12 ? 0.5 * (c - a) / den : 0.0);
}

/** Share of frames (hops of half a window or 25 ms from `from`, ending by `to`) whose period lies within
    `cents` of targetHz. The search spans 0.8 of the shorter and 1.25 of the longer of the target's and the
    source's periods, so that a frame still periodic at the source's pitch counts as missed. */
inline double shareOnPitch(const std::vector<float>& y, size_t from, size_t to, double rate, double targetHz,
                           double sourceHz, double cents = 35.0)
{
    const double targetPeriod = rate / targetHz, sourcePeriod = rate / sourceHz;
    const int minLag = static_cast<int>(0.8 * std::min(targetPeriod, sourcePeriod));
    const int maxLag = static_cast<int>(std::ceil(1.25 * std::max(targetPeriod, sourcePeriod)));
    const int window = std::max(maxLag, static_cast<int>(0.02 * rate));
    const size_t hop = static_cast<size_t>(std::max(window / 2, static_cast<int>(0.025 * rate)));
    int frames = 0, onPitch = 0;
    for (size_t start = from; start + static_cast<size_t>(window + maxLag + 2) <= std::min(to, y.size()); start += hop)
    {
        ++frames;
        const double period = framePeriod(y, start, window, minLag, maxLag);
        if (period > 0.0 && std::abs(1200.0 * std::log2(targetPeriod / period)) <= cents)
            ++onPitch;
    }
    return frames > 0 ? static_cast<double>(onPitch) / frames : 0.0;
}
} // namespace pedal_kit
