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
/** Where one read head falls in a line: its slot and the fraction towards the next one. */
struct HeadRead
{
    int slot;
    float fraction;
};

/** A read `delay` samples behind slot `written`, in a line of `size` slots. */
inline HeadRead headRead(int written, double delay, int size) noexcept
{
    double position = written - delay;
    while (position < 0.0)
        position += size;
    // Not negative here, so truncation is the floor, and the slot is below twice the size: a
    // conversion and a compare instead of the floor call and a division.
    const int truncated = static_cast<int>(position);
    return { truncated >= size ? truncated - size : truncated, static_cast<float>(position - static_cast<double>(truncated)) };
}

inline float readAt(const float* line, int size, HeadRead head) noexcept
{
    const float a = line[head.slot];
    const float b = line[head.slot + 1 == size ? 0 : head.slot + 1];
    return a + (b - a) * head.fraction;
}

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
    // output as a step.
    // A piece at a time: the sawtooth phases and the noise (each step depends on the one before),
    // then every head's slot, fraction and weight (none of it depends on the lines), then the
    // lines written and read in sample order.
    constexpr int pieceLength = 64;
    float sawsA[pieceLength], sawsB[pieceLength], weightsA[pieceLength], weightsB[pieceLength];
    std::uint32_t draws[pieceLength];
    HeadRead headsA[pieceLength][2], headsB[pieceLength][2];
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

        for (int j = 0; j < n; ++j)
        {
            const int written = position + j >= size ? position + j - size : position + j;
            const float offset = (static_cast<float>(draws[j] % 65536u) / 65535.0f - 0.5f) * jitterScale;
            // The jitter moves the two copies' reads in opposite directions, which decorrelates them.
            const float otherA = wrap(sawsA[j] + halfSawtooth);
            const float otherB = wrap(sawsB[j] + halfSawtooth);
            headsA[j][0] = headRead(written, static_cast<double>(sawsA[j] + offsetA + offset), size);
            headsA[j][1] = headRead(written, static_cast<double>(otherA + offsetA + offset), size);
            headsB[j][0] = headRead(written, static_cast<double>(sawsB[j] + offsetB - offset), size);
            headsB[j][1] = headRead(written, static_cast<double>(otherB + offsetB - offset), size);
            weightsA[j] = leadingHeadWeight(sawsA[j], sawtoothLength);
            weightsB[j] = leadingHeadWeight(sawsB[j], sawtoothLength);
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
            const float trailA = readAt(lineA, size, headsA[j][1]);
            const float trailB = readAt(lineB, size, headsB[j][1]);
            const float copyA = trailA + (readAt(lineA, size, headsA[j][0]) - trailA) * weightsA[j];
            const float copyB = trailB + (readAt(lineB, size, headsB[j][0]) - trailB) * weightsB[j];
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
