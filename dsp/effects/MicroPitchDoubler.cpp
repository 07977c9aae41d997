#include "dsp/effects/MicroPitchDoubler.h"

#include <algorithm>
#include <cmath>

namespace Kordo::DSP
{
void MicroPitchDoubler::reset() noexcept
{
    std::fill(bufferA.begin(), bufferA.end(), 0.0f);
    std::fill(bufferB.begin(), bufferB.end(), 0.0f);
    writeIndex = 0;
    phaseA = 0.0f;
    phaseB = 0.0f;
}

void MicroPitchDoubler::process(float* left, float* right, int numSamples) noexcept
{
    const int size = static_cast<int>(bufferA.size());
    if (! enabled || mix < 0.001f || numSamples <= 0 || left == nullptr || right == nullptr || size == 0
        || bufferB.size() != bufferA.size())
        return;

    constexpr float sawtoothLength = 200.0f;
    const auto offsetA = static_cast<float>(0.008 * sampleRate);
    const auto offsetB = static_cast<float>(0.012 * sampleRate);
    // The left delay grows by rateA per sample (pitch below), the right one shrinks (pitch above).
    const float rateA = std::pow(2.0f, cents / 1200.0f) - 1.0f;
    const float rateB = std::pow(2.0f, -cents / 1200.0f) - 1.0f;
    const float dryGain = 1.0f - 0.5f * mix;
    const float copyGain = 0.7f * mix;

    auto wrap = [](float phase)
    {
        if (phase >= sawtoothLength)
            phase -= sawtoothLength;
        if (phase < 0.0f)
            phase += sawtoothLength;
        return phase;
    };
    auto readAt = [size](const std::vector<float>& buffer, double position)
    {
        while (position < 0.0)
            position += size;
        // Not negative here, so truncation is the floor, and the index is below twice the size:
        // a conversion and a compare instead of the floor call and a division.
        const int truncated = static_cast<int>(position);
        const auto whole = static_cast<double>(truncated);
        const int i = truncated >= size ? truncated - size : truncated;
        const auto fraction = static_cast<float>(position - whole);
        const float a = buffer[static_cast<size_t>(i)];
        const float b = buffer[static_cast<size_t>(i + 1 == size ? 0 : i + 1)];
        return a + (b - a) * fraction;
    };

    // Phases, noise and write position as local copies for the block: through the members, the
    // compiler would store and reload them on every sample, because the lines might alias them.
    float sawA = phaseA, sawB = phaseB;
    std::uint32_t noise = randomState;
    int position = writeIndex;
    for (int j = 0; j < numSamples; ++j)
    {
        const float inLeft = left[j];
        const float inRight = right[j];
        const float mono = (inLeft + inRight) * 0.5f;
        bufferA[static_cast<size_t>(position)] = mono;
        bufferB[static_cast<size_t>(position)] = mono;

        sawA = wrap(sawA + rateA);
        sawB = wrap(sawB + rateB);

        noise = noise * 1664525u + 1013904223u;
        const float offset = (static_cast<float>(noise % 65536u) / 65535.0f - 0.5f) * jitter * 15.0f;

        // The jitter moves the two reads in opposite directions, which decorrelates the copies.
        const double positionA = position - static_cast<double>(sawA + offsetA + offset);
        const double positionB = position - static_cast<double>(sawB + offsetB) + offset;
        const float copyA = readAt(bufferA, positionA);
        const float copyB = readAt(bufferB, positionB);
        if (++position >= size)
            position = 0;

        left[j] = inLeft * dryGain + copyA * copyGain;
        right[j] = inRight * dryGain + copyB * copyGain;
    }
    phaseA = sawA;
    phaseB = sawB;
    randomState = noise;
    writeIndex = position;
}
} // namespace Kordo::DSP
