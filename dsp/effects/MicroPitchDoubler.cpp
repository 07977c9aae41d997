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

namespace
{
/** The weight of the head at the sawtooth's phase; the other head, half a sawtooth on, takes the
    rest. */
inline float leadingHeadWeight(float phase, float sawtoothLength) noexcept
{
    // Full weight except within a tenth of the sawtooth either side of its wrap, where a raised
    // curve hands over to the second head, which is half a sawtooth away from its own wrap.
    constexpr float fadeShare = 0.1f;
    const float fromWrap = std::min(phase, sawtoothLength - phase) / (fadeShare * sawtoothLength);
    const float t = std::clamp(fromWrap, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}
} // namespace

void MicroPitchDoubler::process(float* left, float* right, int numSamples) noexcept
{
    const int size = static_cast<int>(bufferA.size());
    if (! enabled || mix < 0.001f || numSamples <= 0 || left == nullptr || right == nullptr || size == 0
        || bufferB.size() != bufferA.size())
        return;

    // The sawtooth and the jitter are lengths of time: 200 and 15 samples at 44.1 kHz.
    const auto timeScale = static_cast<float>(sampleRate / 44100.0);
    const float sawtoothLength = 200.0f * timeScale;
    const float halfSawtooth = 0.5f * sawtoothLength;
    const auto offsetA = static_cast<float>(0.008 * sampleRate);
    const auto offsetB = static_cast<float>(0.012 * sampleRate);
    // The left delay grows by rateA per sample (pitch below), the right one shrinks (pitch above).
    const float rateA = std::pow(2.0f, cents / 1200.0f) - 1.0f;
    const float rateB = std::pow(2.0f, -cents / 1200.0f) - 1.0f;
    const float dryGain = 1.0f - 0.5f * mix;
    const float copyGain = 0.7f * mix;

    auto wrap = [sawtoothLength](float phase)
    {
        if (phase >= sawtoothLength)
            phase -= sawtoothLength;
        if (phase < 0.0f)
            phase += sawtoothLength;
        return phase;
    };

    // Each copy reads the line with two heads half a sawtooth apart and crossfades between them
    // around each head's wrap, so the delay's jump back by a whole sawtooth never reaches the
    // output as a step. A piece at a time: the sawtooth phases and the noise (each step depends
    // on the one before), then every head's read position, slot and fraction and every weight in
    // vector lanes (none of it depends on the lines), then the lines written and read in sample
    // order. The same arithmetic per sample as one pass would do.
    constexpr int pieceLength = 64;
    constexpr int heads = 4; // the left copy's two heads, then the right copy's
    float sawsA[pieceLength], sawsB[pieceLength], weightsA[pieceLength], weightsB[pieceLength];
    std::uint32_t draws[pieceLength];
    double reads[heads][pieceLength];
    int slots[heads][pieceLength];
    float fractions[heads][pieceLength];
    const auto wholeSize = static_cast<double>(size);
    const float jitterScale = jitter * 15.0f * timeScale;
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
            const float offset = (static_cast<float>(draws[j] % 65536u) / 65535.0f - 0.5f) * jitterScale;
            // The jitter moves the two copies' reads in opposite directions, which decorrelates them.
            const float delays[heads] = { sawsA[j] + offsetA + offset, wrap(sawsA[j] + halfSawtooth) + offsetA + offset,
                                          sawsB[j] + offsetB - offset, wrap(sawsB[j] + halfSawtooth) + offsetB - offset };
            for (int h = 0; h < heads; ++h)
            {
                const double read = written - static_cast<double>(delays[h]);
                // One lap back is all any delay this module sets needs; the loop below takes the rest.
                reads[h][j] = read < 0.0 ? read + wholeSize : read;
                anyFarBack |= reads[h][j] < 0.0;
            }
            weightsA[j] = leadingHeadWeight(sawsA[j], sawtoothLength);
            weightsB[j] = leadingHeadWeight(sawsB[j], sawtoothLength);
        }
        if (anyFarBack)
            for (auto& head : reads)
                for (int j = 0; j < n; ++j)
                    while (head[j] < 0.0)
                        head[j] += size;

        for (int h = 0; h < heads; ++h)
            for (int j = 0; j < n; ++j)
            {
                // Not negative here, so truncation is the floor, and the slot is below twice the
                // size: a conversion and a compare instead of the floor call and a division.
                const int truncated = static_cast<int>(reads[h][j]);
                slots[h][j] = truncated >= size ? truncated - size : truncated;
                fractions[h][j] = static_cast<float>(reads[h][j] - static_cast<double>(truncated));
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
            const auto interpolate = [size, &slots, &fractions, j](const float* line, int head)
            {
                const int slot = slots[head][j];
                const float a = line[slot];
                const float b = line[slot + 1 == size ? 0 : slot + 1];
                return a + (b - a) * fractions[head][j];
            };
            const float trailA = interpolate(lineA, 1);
            const float trailB = interpolate(lineB, 3);
            const float copyA = trailA + (interpolate(lineA, 0) - trailA) * weightsA[j];
            const float copyB = trailB + (interpolate(lineB, 2) - trailB) * weightsB[j];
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
