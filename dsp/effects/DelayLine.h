#pragma once

#include "engine/ZeroedStorage.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Kordo::DSP
{
/** The sample lines of the stereo delay and the pieces its characters share. Every line is a fixed
    array so the module (held by value in the engine) never allocates while audio runs. */
namespace DelayLine
{
constexpr int length = 192000; // 1 s at 192 kHz

using Line = Engine::ZeroedArray<float, length>;
using StereoLine = std::array<Line, 2>;

/** Brings a position into 0 .. span - 1; a ring may use only the start of its line (span). */
inline int wrap(int index, int span = length) noexcept
{
    return index < 0 ? index + span : (index >= span ? index - span : index);
}

/** Reads `distance` samples behind the slot `writeIndex` with linear interpolation, in a ring of
    `span` samples at the start of the line. The distance is kept at least one sample (so a read
    never meets the slot about to be written, which holds the oldest audio of the ring) and below
    the span. */
inline float readBehind(const Line& line, int writeIndex, float distance, int span = length) noexcept
{
    const float d = distance < 1.0f ? 1.0f : (distance > float(span - 1) ? float(span - 1) : distance);
    const int whole = static_cast<int>(d);
    const float fraction = d - static_cast<float>(whole);
    const int newer = wrap(writeIndex - whole, span);
    const int older = newer == 0 ? span - 1 : newer - 1;
    return line[static_cast<size_t>(newer)] + fraction * (line[static_cast<size_t>(older)] - line[static_cast<size_t>(newer)]);
}

/** readBehind for each of n samples from slot writeIndex on (distances[i] behind slot
    writeIndex + i), the same values. A distance that holds over the chunk (an unmodulated delay)
    reads consecutive slots with one fraction: one loop of plain loads, unless the run crosses the
    end of the line; any other chunk goes one read at a time. */
inline void readChunkBehind(const Line& line, int writeIndex, const float* distances, float* reads, int n) noexcept
{
    const float distance = distances[0];
    bool holds = n > 0 && distance >= 1.0f && distance <= float(length - 1) && distances[n - 1] == distance;
    for (int i = 1; holds && i < n - 1; ++i)
        holds = distances[i] == distance;
    if (holds)
    {
        const int whole = static_cast<int>(distance);
        const float fraction = distance - static_cast<float>(whole);
        const int newest = wrap(wrap(writeIndex) - whole);
        if (newest >= 1 && newest + n <= length)
        {
            const float* newer = line.data() + newest;
            for (int i = 0; i < n; ++i)
                reads[i] = newer[i] + fraction * (newer[i - 1] - newer[i]);
            return;
        }
    }
    for (int i = 0; i < n; ++i)
        reads[i] = readBehind(line, wrap(writeIndex + i), distances[i]);
}

/** Asks for `count` slots from `first` on (wrapped in a ring of `span`) ahead of their use: a
    line's slots are touched once per trip round the line, and between two chunks the rest of the
    rig runs, so the ones a voice reads and writes next are not left in the cache. */
inline void prefetch(const Line& line, int first, int count, bool forWriting, int span = length) noexcept
{
    constexpr int slotsPerCacheLine = 16;
    for (int i = 0; i <= count; i += slotsPerCacheLine)
    {
        const float* address = line.data() + wrap(wrap(first, span) + i, span);
        if (forWriting)
            __builtin_prefetch(address, 1);
        else
            __builtin_prefetch(address, 0);
    }
}

/** Zeroes the first `used` samples of both channels: every write since the last clear lies there. */
inline void clear(StereoLine& line, int used = length) noexcept
{
    const int n = std::clamp(used, 0, length);
    for (auto& channel : line)
        std::fill_n(channel.begin(), n, 0.0f);
}

/** How much of a ring's start may hold audio after n more writes from slot `start`: a line is
    written from slot 0 on after every clear, so a clear need not touch what lies beyond. */
inline int usedAfter(int used, int start, int n, int span = length) noexcept
{
    return start + n >= span ? span : std::max(used, start + n);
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
