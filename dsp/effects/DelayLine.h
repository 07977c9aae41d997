#pragma once

#include <array>
#include <cmath>

namespace Kordo::DSP
{
/** The sample lines of the stereo delay and the pieces its characters share. Every line is a fixed
    array so the module (held by value in the engine) never allocates while audio runs. */
namespace DelayLine
{
constexpr int length = 192000; // 1 s at 192 kHz

using Line = std::array<float, length>;
using StereoLine = std::array<Line, 2>;

inline int wrap(int index) noexcept
{
    return index < 0 ? index + length : (index >= length ? index - length : index);
}

/** Reads `distance` samples behind the slot `writeIndex` with linear interpolation. The distance is
    kept at least one sample (so a read never meets the slot about to be written, which holds the
    oldest audio of the line) and below the line length. */
inline float readBehind(const Line& line, int writeIndex, float distance) noexcept
{
    const float d = distance < 1.0f ? 1.0f : (distance > float(length - 1) ? float(length - 1) : distance);
    const int whole = static_cast<int>(d);
    const float fraction = d - static_cast<float>(whole);
    const int newer = wrap(writeIndex - whole);
    const int older = newer == 0 ? length - 1 : newer - 1;
    return line[static_cast<size_t>(newer)] + fraction * (line[static_cast<size_t>(older)] - line[static_cast<size_t>(newer)]);
}

inline void clear(StereoLine& line) noexcept
{
    for (auto& channel : line)
        channel.fill(0.0f);
}

/** Two first-order high-passes then two first-order low-passes: the band limiter that colours the
    echoes of the "Analog", "Tape" and "Lo-Fi" stages and the feedback of "Crystal". */
struct BandLimiter
{
    float l1 = 0.0f, l2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    float a = 0.0f; // high-pass pole
    float b = 0.0f; // low-pass step

    void setCorners(double highPassHz, double lowPassHz, double sampleRate) noexcept
    {
        constexpr double twoPi = 6.283185307179586;
        a = static_cast<float>(std::exp(-twoPi * highPassHz / sampleRate));
        b = static_cast<float>(1.0 - std::exp(-twoPi * lowPassHz / sampleRate));
    }

    float process(float x) noexcept
    {
        l1 = (1.0f - a) * x + a * l1;
        const float h1 = x - l1;
        l2 = (1.0f - a) * h1 + a * l2;
        const float h2 = h1 - l2;
        y1 += (h2 - y1) * b;
        y2 += (y1 - y2) * b;
        return y2;
    }

    void clear() noexcept { l1 = l2 = y1 = y2 = 0.0f; }
};
} // namespace DelayLine
} // namespace Kordo::DSP
