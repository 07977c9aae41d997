/*
 * Makes sine and noise buffers and measures level, phase agreement and finiteness. The functions
 * share no state, so equal arguments give equal results. Ranges include from and exclude to, which
 * lets a caller skip the samples where a module is still settling; nothing checks them against the
 * buffer size.
 */
#pragma once
// Signal helpers shared by the dynamics module tests (gate, compressor, tamers, dynamic EQ).

#include <cmath>
#include <cstdint>
#include <vector>

namespace ampdyn
{
inline std::vector<float> sine(double frequency, double sampleRate, int numSamples, float amplitude, double phase = 0.0)
{
    std::vector<float> out(static_cast<size_t>(numSamples));
    for (int i = 0; i < numSamples; ++i)
        out[static_cast<size_t>(i)] =
            amplitude * static_cast<float>(std::sin(phase + 2.0 * 3.141592653589793 * frequency * i / sampleRate));
    return out;
}

/** Deterministic white noise in -amplitude .. amplitude. */
inline std::vector<float> noise(int numSamples, float amplitude, std::uint32_t seed = 0x1234567u)
{
    std::vector<float> out(static_cast<size_t>(numSamples));
    for (auto& v : out)
    {
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits are scaled to 0 up to just under 2 and then shifted down by 1, so
        // -amplitude can occur but +amplitude itself cannot.
        v = amplitude * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    return out;
}

inline double rms(const float* data, int numSamples)
{
    double sum = 0.0;
    for (int i = 0; i < numSamples; ++i)
        sum += static_cast<double>(data[i]) * data[i];
    // An empty range counts as silence instead of dividing by zero.
    return numSamples > 0 ? std::sqrt(sum / numSamples) : 0.0;
}

inline double rms(const std::vector<float>& v, int from, int to)
{
    return rms(v.data() + from, to - from);
}

// Expects an amplitude, not a power; zero gives minus infinity.
inline double toDb(double linear)
{
    return 20.0 * std::log10(linear);
}

/** Correlation-style projection: positive when y follows x in phase, negative when inverted. */
inline double projection(const std::vector<float>& x, const std::vector<float>& y, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += static_cast<double>(x[static_cast<size_t>(i)]) * y[static_cast<size_t>(i)];
    return sum;
}

inline bool allFinite(const float* data, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
        if (! std::isfinite(data[i]))
            return false;
    return true;
}
} // namespace ampdyn
