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

    // A piece at a time: the sawtooth phases and the noise (each step depends on the one before),
    // then every read's position, slot and fraction in vector lanes (none of it depends on the
    // lines), then the lines written and read in sample order. The same arithmetic per sample as
    // one pass would do.
    constexpr int pieceLength = 64;
    float sawsA[pieceLength], sawsB[pieceLength], fractionsA[pieceLength], fractionsB[pieceLength];
    std::uint32_t draws[pieceLength];
    double readsA[pieceLength], readsB[pieceLength];
    int slotsA[pieceLength], slotsB[pieceLength];
    const auto wholeSize = static_cast<double>(size);
    const float jitterScale = jitter;
    float* lineA = bufferA.data();
    float* lineB = bufferB.data();

    // Phases, noise and write position as local copies for the block: through the members, the
    // compiler would store and reload them on every sample, because the lines might alias them.
    float sawA = phaseA, sawB = phaseB;
    std::uint32_t noise = randomState;
    int position = writeIndex;
    // A piece no longer than the lines, so its write positions wrap at most once.
    const int piece = std::min(pieceLength, size);
    for (int start = 0; start < numSamples; start += piece)
    {
        const int n = std::min(piece, numSamples - start);
        for (int j = 0; j < n; ++j)
        {
            sawA = wrap(sawA + rateA);
            sawB = wrap(sawB + rateB);
            noise = noise * 1664525u + 1013904223u;
            sawsA[j] = sawA;
            sawsB[j] = sawB;
            draws[j] = noise;
        }

        bool anyFarBack = false;
        for (int j = 0; j < n; ++j)
        {
            const int written = position + j >= size ? position + j - size : position + j;
            const float offset = (static_cast<float>(draws[j] % 65536u) / 65535.0f - 0.5f) * jitterScale * 15.0f;
            // The jitter moves the two reads in opposite directions, which decorrelates the copies.
            const double readA = written - static_cast<double>(sawsA[j] + offsetA + offset);
            const double readB = written - static_cast<double>(sawsB[j] + offsetB) + offset;
            // One lap back is all any delay this module sets needs; the loop below takes the rest.
            readsA[j] = readA < 0.0 ? readA + wholeSize : readA;
            readsB[j] = readB < 0.0 ? readB + wholeSize : readB;
            anyFarBack |= (readsA[j] < 0.0) | (readsB[j] < 0.0);
        }
        if (anyFarBack)
            for (int j = 0; j < n; ++j)
                for (double* read : { readsA + j, readsB + j })
                    while (*read < 0.0)
                        *read += size;

        for (int j = 0; j < n; ++j)
        {
            // Not negative here, so truncation is the floor, and the slot is below twice the
            // size: a conversion and a compare instead of the floor call and a division.
            const int truncatedA = static_cast<int>(readsA[j]);
            const int truncatedB = static_cast<int>(readsB[j]);
            slotsA[j] = truncatedA >= size ? truncatedA - size : truncatedA;
            slotsB[j] = truncatedB >= size ? truncatedB - size : truncatedB;
            fractionsA[j] = static_cast<float>(readsA[j] - static_cast<double>(truncatedA));
            fractionsB[j] = static_cast<float>(readsB[j] - static_cast<double>(truncatedB));
        }

        float* l = left + start;
        float* r = right + start;
        for (int j = 0; j < n; ++j)
        {
            const float inLeft = l[j];
            const float inRight = r[j];
            const float mono = (inLeft + inRight) * 0.5f;
            lineA[position] = mono;
            lineB[position] = mono;
            const auto interpolate = [size](const float* line, int slot, float fraction)
            {
                const float a = line[slot];
                const float b = line[slot + 1 == size ? 0 : slot + 1];
                return a + (b - a) * fraction;
            };
            const float copyA = interpolate(lineA, slotsA[j], fractionsA[j]);
            const float copyB = interpolate(lineB, slotsB[j], fractionsB[j]);
            if (++position >= size)
                position = 0;

            l[j] = inLeft * dryGain + copyA * copyGain;
            r[j] = inRight * dryGain + copyB * copyGain;
        }
    }
    phaseA = sawA;
    phaseB = sawB;
    randomState = noise;
    writeIndex = position;
}
} // namespace Kordo::DSP
