#include "dsp/effects/MicroPitchDoubler.h"
#include "PedalSignalKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

using Kordo::DSP::MicroPitchDoubler;

namespace
{
/** Prepared the way the engine prepares it, switched on. */
std::unique_ptr<MicroPitchDoubler> doublerAt(double rate, float cents, float jitter, float mix)
{
    auto d = std::make_unique<MicroPitchDoubler>();
    d->sampleRate = rate;
    d->bufferA.assign(static_cast<size_t>(static_cast<int>(0.05 * rate)), 0.0f);
    d->bufferB.assign(d->bufferA.size(), 0.0f);
    d->enabled = true;
    d->cents = cents;
    d->jitter = jitter;
    d->mix = mix;
    return d;
}

struct Stereo
{
    std::vector<float> left, right;
};

Stereo run(MicroPitchDoubler& d, Stereo s, int blockSize)
{
    for (size_t start = 0; start < s.left.size(); start += static_cast<size_t>(blockSize))
    {
        const int n = static_cast<int>(std::min(s.left.size() - start, static_cast<size_t>(blockSize)));
        d.process(s.left.data() + start, s.right.data() + start, n);
    }
    return s;
}

/** Delays of the two copies, sample by sample, read back from the output of a slow ramp on both
    inputs at mix 1: a linear read of a ramp is exact, so copy = ramp(t - delay). */
Stereo copyDelays(MicroPitchDoubler& d, int numSamples)
{
    constexpr float slope = 1.0e-4f;
    Stereo s { std::vector<float>(static_cast<size_t>(numSamples)), {} };
    for (int t = 0; t < numSamples; ++t)
        s.left[static_cast<size_t>(t)] = slope * static_cast<float>(t);
    s.right = s.left;
    const auto out = run(d, s, 512);
    Stereo delays { std::vector<float>(s.left.size()), std::vector<float>(s.left.size()) };
    for (size_t t = 0; t < s.left.size(); ++t)
    {
        const float dry = 0.5f * s.left[t];
        delays.left[t] = static_cast<float>(t) - (out.left[t] - dry) / 0.7f / slope;
        delays.right[t] = static_cast<float>(t) - (out.right[t] - dry) / 0.7f / slope;
    }
    return delays;
}
} // namespace

TEST(MicroPitchDoubler, MixSetsDryAndCopyGains)
{
    struct Case
    {
        float mix, dry, copy;
    };
    for (const auto& c : { Case { 0.5f, 0.75f, 0.35f }, Case { 1.0f, 0.5f, 0.7f }, Case { 0.2f, 0.9f, 0.14f } })
    {
        SCOPED_TRACE(c.mix);
        // Opposite channels cancel in the mono sum: only the dry path is heard. Equal channels
        // settle into a constant history once the 50 ms buffers are full: dry plus copy.
        auto d = doublerAt(44100.0, 7.0f, 0.5f, c.mix);
        const int n = 4410;
        auto opposite = run(*d, { std::vector<float>(n, 0.5f), std::vector<float>(n, -0.5f) }, 256);
        EXPECT_FLOAT_EQ(opposite.left.back(), 0.5f * c.dry);
        EXPECT_FLOAT_EQ(opposite.right.back(), -0.5f * c.dry);
        auto same = run(*d, { std::vector<float>(n, 0.5f), std::vector<float>(n, 0.5f) }, 256);
        EXPECT_FLOAT_EQ(same.left.back(), 0.5f * (c.dry + c.copy));
        EXPECT_FLOAT_EQ(same.right.back(), 0.5f * (c.dry + c.copy));
    }
}

TEST(MicroPitchDoubler, OffOrNearlyDryPassesBitForBitAndKeepsItsHistory)
{
    const auto guitar = pedal_kit::noise(3000, 0.5f, 3);
    struct Case
    {
        bool enabled;
        float mix;
    };
    for (const auto& c : { Case { false, 0.5f }, Case { true, 0.0009f }, Case { true, 0.0f } })
    {
        SCOPED_TRACE(testing::Message() << c.enabled << " " << c.mix);
        auto d = doublerAt(48000.0, 7.0f, 1.0f, 0.5f);
        run(*d, { guitar, pedal_kit::noise(3000, 0.5f, 4) }, 128);
        const MicroPitchDoubler before = *d;

        d->enabled = c.enabled;
        d->mix = c.mix;
        const Stereo in { pedal_kit::noise(1000, 0.5f, 5), pedal_kit::noise(1000, 0.5f, 6) };
        const auto out = run(*d, in, 100);
        EXPECT_EQ(out.left, in.left);
        EXPECT_EQ(out.right, in.right);
        EXPECT_EQ(d->bufferA, before.bufferA);
        EXPECT_EQ(d->bufferB, before.bufferB);
        EXPECT_EQ(d->writeIndex, before.writeIndex);
        EXPECT_EQ(d->phaseA, before.phaseA);
        EXPECT_EQ(d->phaseB, before.phaseB);
        EXPECT_EQ(d->randomState, before.randomState);
    }
}

TEST(MicroPitchDoubler, CopiesDriftAlongTheSawtoothAndHandOverAcrossItsWrap)
{
    // 7 cents at 44.1 kHz: each copy's delay drifts by 2^(±7/1200) - 1 per sample along a
    // sawtooth of 200 samples, which wraps about every 49 364 samples (the phase is summed in
    // single precision, which lands a few dozen samples early). Around each wrap the second head,
    // half a sawtooth away, takes over, so the delay heard glides instead of jumping by 200.
    auto d = doublerAt(44100.0, 7.0f, 0.0f, 1.0f);
    const float rateA = std::pow(2.0f, 7.0f / 1200.0f) - 1.0f;
    const float rateB = std::pow(2.0f, -7.0f / 1200.0f) - 1.0f;
    EXPECT_NEAR(rateA, 0.0040515f, 1.0e-7f);

    const auto delays = copyDelays(*d, 160000);
    const auto offA = static_cast<float>(0.008 * 44100.0);
    const auto offB = static_cast<float>(0.012 * 44100.0);
    for (size_t t = 2205; t < delays.left.size(); ++t) // once the buffer holds real history
    {
        ASSERT_GE(delays.left[t], offA - 0.05f) << t;
        ASSERT_LT(delays.left[t], offA + 200.05f) << t;
        ASSERT_GE(delays.right[t], offB - 0.05f) << t;
        ASSERT_LT(delays.right[t], offB + 200.05f) << t;
        const float stepA = delays.left[t] - delays.left[t - 1];
        const float stepB = delays.right[t] - delays.right[t - 1];
        // Within the measurement's own rounding (a few hundredths of a sample this far along the ramp).
        ASSERT_LT(std::abs(stepA), 0.1f) << t;
        ASSERT_LT(std::abs(stepB), 0.1f) << t;
    }
    // One head alone for four fifths of the sawtooth: the detune itself, measured over stretches
    // of a thousand samples.
    size_t onPitchA = 0, onPitchB = 0, counted = 0;
    for (size_t t = 2205; t + 1000 < delays.left.size(); t += 1000)
    {
        onPitchA += std::abs((delays.left[t + 1000] - delays.left[t]) / 1000.0f - rateA) < 2.0e-4f;
        onPitchB += std::abs((delays.right[t + 1000] - delays.right[t]) / 1000.0f - rateB) < 2.0e-4f;
        ++counted;
    }
    EXPECT_GT(static_cast<double>(onPitchA) / static_cast<double>(counted), 0.75);
    EXPECT_GT(static_cast<double>(onPitchB) / static_cast<double>(counted), 0.75);

    // The delay heard repeats with the sawtooth.
    const size_t period = 49364 - 40;
    float worst = 0.0f;
    for (size_t t = 2205; t + period < delays.left.size(); ++t)
        worst = std::max(worst, std::abs(delays.left[t + period] - delays.left[t]));
    EXPECT_LT(worst, 1.0f);
}

TEST(MicroPitchDoubler, NoStepReachesTheOutputAtTheSawtoothWrap)
{
    // A 100 Hz sine with the copies alone and no jitter, long enough for two wraps of the slowest
    // sawtooth: no sample may move further from the last than the sine itself does at the
    // output's loudest, at every spread and rate, the copies alone and mixed with the dry.
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const float cents : { 1.0f, 7.0f, 15.0f })
            for (const float mix : { 1.0f, 0.5f })
            {
                SCOPED_TRACE(testing::Message() << rate << " Hz, " << cents << " cents, mix " << mix);
                auto d = doublerAt(rate, cents, 0.0f, mix);
                const auto length = static_cast<size_t>((cents < 2.0f ? 16.5 : 2.5) * rate);
                Stereo s { std::vector<float>(length), {} };
                for (size_t t = 0; t < length; ++t)
                    s.left[t] = 0.5f * static_cast<float>(std::sin(2.0 * 3.141592653589793 * 100.0 * static_cast<double>(t) / rate));
                s.right = s.left;
                const auto out = run(*d, s, 256);
                for (const auto* channel : { &out.left, &out.right })
                {
                    const auto settled = static_cast<size_t>(0.05 * rate);
                    float largestStep = 0.0f;
                    for (size_t t = settled + 1; t < length; ++t)
                        largestStep = std::max(largestStep, std::abs((*channel)[t] - (*channel)[t - 1]));
                    const float sineStep = pedal_kit::peak(*channel, settled)
                                         * static_cast<float>(2.0 * std::sin(3.141592653589793 * 100.0 / rate));
                    EXPECT_LT(largestStep, 1.05f * sineStep);
                }
            }
}

TEST(MicroPitchDoubler, JitterMovesTheReadsOppositeWaysByAtMostSevenAndAHalfSamplesAt44k)
{
    // The jitter's reach is a time: 7.5 samples at 44.1 kHz, 0.17 ms at any rate.
    for (const double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE(rate);
        auto steady = doublerAt(rate, 7.0f, 0.0f, 1.0f);
        auto jittery = doublerAt(rate, 7.0f, 1.0f, 1.0f);
        const auto exact = copyDelays(*steady, 20000);
        const auto moved = copyDelays(*jittery, 20000);
        const auto reach = static_cast<float>(7.5 * rate / 44100.0);

        float largest = 0.0f;
        for (size_t t = static_cast<size_t>(0.05 * rate); t < exact.left.size(); ++t)
        {
            const float offsetA = exact.left[t] - moved.left[t];
            const float offsetB = moved.right[t] - exact.right[t];
            ASSERT_NEAR(offsetA, offsetB, 0.02f) << t;
            ASSERT_LE(std::abs(offsetA), reach + 0.02f) << t;
            largest = std::max(largest, std::abs(offsetA));
        }
        EXPECT_GT(largest, 0.93f * reach); // drawn anew on every sample, over the whole range
    }
}

TEST(MicroPitchDoubler, BlockLengthDoesNotChangeTheOutput)
{
    const Stereo in { pedal_kit::noise(20000, 0.5f, 8), pedal_kit::noise(20000, 0.5f, 9) };
    auto one = doublerAt(96000.0, 15.0f, 0.7f, 0.8f);
    auto many = doublerAt(96000.0, 15.0f, 0.7f, 0.8f);
    const auto a = run(*one, in, 1);
    const auto b = run(*many, in, 512);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
}

namespace
{
/** The doubler's steps written out one sample at a time, as plainly as they read: the module's
    own loop must give these bits. */
Stereo renderPlainly(double rate, float cents, float jitter, float mix, Stereo s)
{
    const int size = static_cast<int>(0.05 * rate);
    std::vector<float> a(static_cast<size_t>(size)), b(static_cast<size_t>(size));
    int w = 0;
    const auto timeScale = static_cast<float>(rate / 44100.0);
    const float length = 200.0f * timeScale; // the sawtooth, 200 samples at 44.1 kHz
    float phaseA = 0.0f, phaseB = 0.0f;
    std::uint32_t state = 12345u;
    const auto offA = static_cast<float>(0.008 * rate), offB = static_cast<float>(0.012 * rate);
    const float rateA = std::pow(2.0f, cents / 1200.0f) - 1.0f, rateB = std::pow(2.0f, -cents / 1200.0f) - 1.0f;
    const auto wrapped = [length](float p)
    {
        if (p >= length)
            p -= length;
        return p < 0.0f ? p + length : p;
    };
    const auto read = [size](const std::vector<float>& line, double pos)
    {
        while (pos < 0.0)
            pos += size;
        const int i = static_cast<int>(std::floor(pos)) % size;
        const auto f = static_cast<float>(pos - std::floor(pos));
        const float x = line[static_cast<size_t>(i)];
        return x + (line[static_cast<size_t>((i + 1) % size)] - x) * f;
    };
    // Two heads half a sawtooth apart; the first one alone but within a tenth of the sawtooth of
    // its wrap, where a smoothstep hands over to the second.
    const auto copy = [&](const std::vector<float>& line, float phase, float delay, float jitterOffset)
    {
        const float t = std::clamp(std::min(phase, length - phase) / (0.1f * length), 0.0f, 1.0f);
        const float weight = t * t * (3.0f - 2.0f * t);
        const float lead = read(line, w - static_cast<double>(phase + delay + jitterOffset));
        const float trail = read(line, w - static_cast<double>(wrapped(phase + 0.5f * length) + delay + jitterOffset));
        return trail + (lead - trail) * weight;
    };
    for (size_t j = 0; j < s.left.size(); ++j)
    {
        const float mono = (s.left[j] + s.right[j]) * 0.5f;
        a[static_cast<size_t>(w)] = b[static_cast<size_t>(w)] = mono;
        phaseA = wrapped(phaseA + rateA);
        phaseB = wrapped(phaseB + rateB);
        state = state * 1664525u + 1013904223u;
        const float offset = (static_cast<float>(state % 65536u) / 65535.0f - 0.5f) * (jitter * 15.0f * timeScale);
        const float copyA = copy(a, phaseA, offA, offset);
        const float copyB = copy(b, phaseB, offB, -offset);
        w = (w + 1) % size;
        s.left[j] = s.left[j] * (1.0f - 0.5f * mix) + copyA * (0.7f * mix);
        s.right[j] = s.right[j] * (1.0f - 0.5f * mix) + copyB * (0.7f * mix);
    }
    return s;
}
} // namespace

TEST(MicroPitchDoubler, PlaysItsStepsSampleForSample)
{
    // Rates from low to high, detunes and jitters across their ranges and one far beyond (its
    // reads reach more than a lap back), block lengths that split the module's pieces anywhere.
    struct Case
    {
        double rate;
        float cents, jitter;
        int blockSize;
    };
    const Stereo in { pedal_kit::noise(30000, 0.5f, 3), pedal_kit::noise(30000, 0.5f, 4) };
    for (const Case c : { Case { 48000.0, 7.0f, 0.5f, 128 }, Case { 44100.0, 15.0f, 1.0f, 37 }, Case { 96000.0, 1.0f, 0.0f, 512 },
                          Case { 8000.0, 15.0f, 1.0f, 1 }, Case { 22050.0, 3.0f, 40.0f, 64 } })
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.cents << " cents, jitter " << c.jitter << ", blocks of "
                                        << c.blockSize);
        auto d = doublerAt(c.rate, c.cents, c.jitter, 0.8f);
        const auto out = run(*d, in, c.blockSize);
        const auto expected = renderPlainly(c.rate, c.cents, c.jitter, 0.8f, in);
        for (size_t j = 0; j < in.left.size(); ++j)
        {
            ASSERT_EQ(out.left[j], expected.left[j]) << j;
            ASSERT_EQ(out.right[j], expected.right[j]) << j;
        }
    }
}
