#include "dsp/effects/OctaveShifter.h"

#include "dsp/effects/HannWindow.h"

#include <algorithm>
#include <cmath>

namespace Kordo::DSP
{
namespace
{
constexpr int mask = OctaveShifter::bufferLength - 1;

/** Four-point Catmull-Rom read of the history at a position in 0 .. bufferLength. */
float readCatmullRom(const std::array<float, OctaveShifter::bufferLength>& buffer, float position) noexcept
{
    const int i = static_cast<int>(position);
    const float t = position - static_cast<float>(i);
    const float p0 = buffer[static_cast<size_t>((i - 1) & mask)];
    const float p1 = buffer[static_cast<size_t>(i & mask)];
    const float p2 = buffer[static_cast<size_t>((i + 1) & mask)];
    const float p3 = buffer[static_cast<size_t>((i + 2) & mask)];
    return p1 + t * (0.5f * p2 - 0.5f * p0) + t * t * (p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3)
           + t * t * t * (-0.5f * p0 + 1.5f * p1 - 1.5f * p2 + 0.5f * p3);
}

float wrapPosition(float position) noexcept
{
    constexpr auto length = static_cast<float>(OctaveShifter::bufferLength);
    while (position < 0.0f)
        position += length;
    while (position >= length)
        position -= length;
    return position;
}
} // namespace

void OctaveShifter::prepare(double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    grainLength = newSampleRate > 0.0 ? std::clamp(static_cast<int>(0.093f * newSampleRate), 512, bufferLength) : 4096;
    reset();
}

void OctaveShifter::reset() noexcept
{
    buffer.fill(0.0f);
    writeIndex = 0;
    phaseA = 0.0f;
    phaseB = 0.5f;
}

float OctaveShifter::process(float input) noexcept
{
    buffer[static_cast<size_t>(writeIndex)] = input;

    // Each grain lags the write by c (1 - phase): the lag shrinks by one sample per sample, so the
    // grain plays the history at twice its speed and fades out before it reaches the write.
    const auto c = static_cast<float>(grainLength);
    const float start = static_cast<float>(writeIndex) - c;
    const float valueA = readCatmullRom(buffer, wrapPosition(start + phaseA * c));
    const float valueB = readCatmullRom(buffer, wrapPosition(start + phaseB * c));
    const float output = hannWindow(phaseA) * valueA + hannWindow(phaseB) * valueB;

    const float step = 1.0f / c;
    phaseA += step;
    if (phaseA >= 1.0f)
        phaseA -= 1.0f;
    phaseB += step;
    if (phaseB >= 1.0f)
        phaseB -= 1.0f;

    writeIndex = (writeIndex + 1) & mask;
    return output;
}
} // namespace Kordo::DSP
