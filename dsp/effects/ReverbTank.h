#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace Kordo::DSP
{
/** The building blocks of the reverb's spaces: damped, modulated feedback lines and series
    all-passes. Every buffer holds 32768 samples whatever its length, so neither a size change nor
    a sample rate ever needs a reallocation. */
namespace ReverbTank
{
constexpr int bufferLength = 32768;
constexpr int indexMask = bufferLength - 1;

struct Wet
{
    float left = 0.0f;
    float right = 0.0f;
};

/** What the frame hands a space for one sample besides the tank input. */
struct Inputs
{
    float sizeFactor = 1.0f;
    float decay = 0.92f;
    float damping = 0.0f;
    float depth = 0.0f;    // modulation depth in samples
    float lfoPhase = 0.0f; // the frame's shared LFO, radians
    float shimmer = 0.0f;
};

struct Line
{
    std::array<float, bufferLength> buffer {};
    float damping = 0.0f;
    int writeIndex = 0;

    void clear() noexcept
    {
        buffer.fill(0.0f);
        damping = 0.0f;
        writeIndex = 0;
    }

    /** Reads `delay` samples back (linear interpolation), damps the read by the one-pole `a`,
        writes it back times the loop gain `c` plus the input `u`, and returns the undamped read
        the spaces sum. */
    float step(float delay, float a, float c, float u) noexcept
    {
        const float d = std::isfinite(delay) ? std::clamp(delay, 120.0f, 32648.0f) : 1000.0f;
        float position = static_cast<float>(writeIndex) - d;
        if (position < 0.0f)
            position += static_cast<float>(bufferLength);
        const int whole = static_cast<int>(position);
        const float fraction = position - static_cast<float>(whole);
        // A position a hair below 0 rounds up to exactly 32768 after the wrap: the mask folds it.
        const float older = buffer[static_cast<size_t>(whole & indexMask)];
        const float newer = buffer[static_cast<size_t>((whole + 1) & indexMask)];
        const float read = older + fraction * (newer - older);

        float s = read + a * (damping - read);
        if (! std::isfinite(s))
            s = 0.0f;
        damping = s;
        buffer[static_cast<size_t>(writeIndex)] = s * c + u;
        writeIndex = (writeIndex + 1) & indexMask;
        return read;
    }
};

struct AllPass
{
    std::array<float, bufferLength> buffer {};
    int index = 0;

    void clear() noexcept
    {
        buffer.fill(0.0f);
        index = 0;
    }

    /** One sample through an all-pass of `length` samples and gain `g`; a length of 0 or less
        passes the input unchanged. */
    float step(int length, float g, float x) noexcept
    {
        if (length <= 0)
            return x;
        length = std::min(length, bufferLength - 1);
        if (! std::isfinite(x))
            x = 0.0f;
        const float t = buffer[static_cast<size_t>(index)];
        float v = g * t + x;
        if (! std::isfinite(v))
            v = 0.0f;
        buffer[static_cast<size_t>(index)] = v;
        // A length that shrank since the last sample wraps the index at once.
        if (++index >= length)
            index = 0;
        return t - g * v;
    }
};

/** trunc(base × size factor) for lengths the size scales; 0 (a skipped stage) for a factor that
    is not finite or not positive. */
inline int scaledLength(int base, float sizeFactor) noexcept
{
    const float length = static_cast<float>(base) * sizeFactor;
    return std::isfinite(length) && length > 0.0f ? static_cast<int>(std::min(length, float(bufferLength - 1))) : 0;
}

template <std::size_t N>
void clearAll(std::array<Line, N>& lines) noexcept
{
    for (auto& l : lines)
        l.clear();
}

template <std::size_t N>
void clearAll(std::array<AllPass, N>& allPasses) noexcept
{
    for (auto& a : allPasses)
        a.clear();
}
} // namespace ReverbTank
} // namespace Kordo::DSP
