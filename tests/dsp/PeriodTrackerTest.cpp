#include "dsp/effects/PeriodTracker.h"
#include "PedalSignalKit.h"
#include "support/PluckedGuitarSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using Kordo::DSP::PeriodTracker;

namespace
{
struct Detection
{
    float hz = 0.0f;
    float confidence = 0.0f;
};

/** Pushes the signal in blocks and runs the owners' full search after each block; returns the
    result of the last search. */
Detection feed(PeriodTracker& tracker, const std::vector<float>& signal, int blockSize = 64)
{
    Detection last;
    for (size_t start = 0; start < signal.size(); start += static_cast<size_t>(blockSize))
    {
        const size_t end = std::min(signal.size(), start + static_cast<size_t>(blockSize));
        for (size_t i = start; i < end; ++i)
            tracker.pushSample(signal[i]);
        last.hz = tracker.detect(last.confidence, true, -1, -1, 0.12f);
    }
    return last;
}

std::unique_ptr<PeriodTracker> preparedTracker(double rate)
{
    auto tracker = std::make_unique<PeriodTracker>();
    tracker->prepare(rate);
    return tracker;
}

/** A sine whose frequency changes, continuous in phase. */
struct Tone
{
    double rate;
    double phase = 0.0;

    std::vector<float> next(double hz, int count, float amplitude = 0.4f)
    {
        std::vector<float> out(static_cast<size_t>(count));
        for (auto& x : out)
        {
            x = amplitude * static_cast<float>(std::sin(phase));
            phase += 2.0 * juce::MathConstants<double>::pi * hz / rate;
        }
        return out;
    }
};
} // namespace

TEST(PeriodTracker, SizesFollowTheRate)
{
    struct Case
    {
        double rate;
        int maxLag, minLag, ringSize;
    };
    for (const auto& c : { Case { 44100.0, 1470, 29, 4474 }, Case { 48000.0, 1600, 32, 4864 },
                           Case { 96000.0, 3200, 64, 9664 }, Case { 3000.0, 100, 2, 364 } })
    {
        auto t = preparedTracker(c.rate);
        EXPECT_EQ(t->maxLag, c.maxLag) << c.rate;
        EXPECT_EQ(t->minLag, c.minLag) << c.rate;
        EXPECT_EQ(t->ringSize, c.ringSize) << c.rate;
        EXPECT_EQ(t->difference.size(), static_cast<size_t>(c.maxLag + 1)) << c.rate;
    }
    EXPECT_NEAR(preparedTracker(44100.0)->highPassCoef, 0.004256f, 1.0e-6f);
}

TEST(PeriodTracker, FindsSteadyNotesAndIgnoresSilence)
{
    struct Case
    {
        double rate;
        double hz;
        float amplitude;
    };
    for (const auto& c : { Case { 44100.0, 110.0, 0.5f }, Case { 48000.0, 82.41, 0.05f }, Case { 48000.0, 329.63, 0.8f },
                           Case { 96000.0, 196.0, 0.3f }, Case { 44100.0, 1000.0, 0.3f } })
    {
        SCOPED_TRACE(testing::Message() << c.hz << " Hz at " << c.rate);
        auto t = preparedTracker(c.rate);
        const int frameLength = 2 * t->maxLag;
        const auto result = feed(*t, pedal_kit::sine(c.hz, c.rate, frameLength, c.amplitude), frameLength);
        EXPECT_NEAR(result.hz, c.hz, 0.5);
        EXPECT_GT(result.confidence, 0.9f);
        EXPECT_GT(t->lastLag, 0);
    }

    auto t = preparedTracker(44100.0);
    const auto result = feed(*t, std::vector<float>(20000, 0.0f));
    EXPECT_EQ(result.hz, 0.0f);
    EXPECT_EQ(result.confidence, 0.0f);
}

TEST(PeriodTracker, CandidatesOutsideTheBandLeaveTheEstimate)
{
    // A period of 29.2 samples is found (lag 29) but lies above 1500 Hz.
    auto t = preparedTracker(44100.0);
    Tone tone { 44100.0 };
    EXPECT_EQ(feed(*t, tone.next(1510.0, 8000)).hz, 0.0f);
    EXPECT_EQ(t->lastLag, 29);
    EXPECT_EQ(t->estimateHz, 0.0f);

    EXPECT_NEAR(feed(*t, tone.next(440.0, 8000)).hz, 440.0f, 0.5f);
    feed(*t, tone.next(1510.0, 8000));
    const float before = t->estimateHz;
    EXPECT_GT(before, 0.0f);
    EXPECT_EQ(feed(*t, tone.next(1510.0, 640)).hz, before);
    EXPECT_EQ(t->estimateHz, before);
    EXPECT_EQ(t->lastLag, 29);
}

TEST(PeriodTracker, SmallChangesGlideAndLargeOnesJump)
{
    auto t = preparedTracker(44100.0);
    Tone tone { 44100.0 };
    feed(*t, tone.next(110.0, 44100));
    const float settled = t->estimateHz;
    ASSERT_NEAR(settled, 110.0f, 0.05f);

    // 0.3 % up: a whole frame of the new pitch, then one search moves the estimate by 15 %.
    const int frameLength = 2 * t->maxLag;
    feed(*t, tone.next(110.33, frameLength), frameLength);
    EXPECT_NEAR(t->estimateHz - settled, 0.15f * 0.33f, 0.01f);
    // Searching the same frame again keeps gliding towards it.
    float confidence = 0.0f;
    const float again = t->detect(confidence, true, -1, -1, 0.12f);
    EXPECT_GT(again, t->estimateHz - 1.0f);
    EXPECT_NEAR(again - settled, 0.15f * 0.33f + 0.85f * 0.15f * 0.33f, 0.01f);

    // 5 % up is taken at once.
    feed(*t, tone.next(115.5, frameLength), frameLength);
    EXPECT_NEAR(t->estimateHz, 115.5f, 0.05f);
}

TEST(PeriodTracker, OctaveDownGuardKeepsTheEstimate)
{
    // A threshold of 0 is never crossed, so every search ends in the fallback minimum.
    auto search = [](PeriodTracker& t, bool allowFallback)
    {
        float confidence = 0.0f;
        return t.detect(confidence, allowFallback, -1, -1, 0.0f);
    };
    const double rate = 44100.0;
    auto t = preparedTracker(rate);
    Tone tone { rate };
    feed(*t, tone.next(220.0, 8000));
    const float estimate = t->estimateHz;
    ASSERT_NEAR(estimate, 220.0f, 0.5f);
    const int lagBefore = t->lastLag;

    // A note an octave down whose first minimum is its own period.
    for (float x : tone.next(110.0, 2 * t->maxLag))
        t->pushSample(x);
    EXPECT_EQ(search(*t, true), 0.0f);
    EXPECT_EQ(t->estimateHz, estimate);
    EXPECT_EQ(t->lastLag, lagBefore);
    EXPECT_EQ(search(*t, false), 0.0f);

    // Without an estimate above 30 Hz the minimum is taken.
    t->estimateHz = 0.0f;
    EXPECT_NEAR(search(*t, true), 110.0f, 1.0f);
}

TEST(PeriodTracker, LocalSearchFollowsTheHintOnlyWithARealRadius)
{
    // Loud and bright enough for the conditioned frame to pass the local search's energy floor.
    const double rate = 44100.0;
    Tone tone { rate };
    const auto note = tone.next(440.0, 8000, 0.9f);
    const int twoPeriods = static_cast<int>(2.0 * rate / 440.0);
    struct Case
    {
        int hint, radius;
        float expectedHz;
    };
    // Around a hint of two periods the local search accepts the period-doubling minimum; without
    // it the full search finds the note.
    for (const auto& c : { Case { twoPeriods, 40, 220.0f }, Case { twoPeriods, 10, 440.0f }, Case { -1, 40, 440.0f },
                           Case { -1, -1, 440.0f } })
    {
        SCOPED_TRACE(testing::Message() << "hint " << c.hint << " radius " << c.radius);
        auto t = preparedTracker(rate);
        for (float x : note)
            t->pushSample(x);
        float confidence = 0.0f;
        EXPECT_NEAR(t->detect(confidence, true, c.hint, c.radius, 0.12f), c.expectedHz, 0.5f);
        EXPECT_GT(confidence, 0.9f);
    }
}

TEST(PeriodTracker, NonFiniteInputDoesNotStopTracking)
{
    auto t = preparedTracker(48000.0);
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        t->pushSample(bad);
    const auto result = feed(*t, pedal_kit::sine(110.0, 48000.0, 6000, 0.3f));
    EXPECT_NEAR(result.hz, 110.0f, 0.5f);
}

// The pedals hand their whole block over at once: it must condition the samples exactly as one call
// per sample does (the chain's state, the ring, the history the searches read), across odd block
// lengths, a block longer than the ring, and non-finite samples inside a block.
TEST(PeriodTracker, BlockPushMatchesOneSampleAtATime)
{
    constexpr double rate = 48000.0;
    auto playing = varn::test::PluckedGuitarSignal::make(rate, 1.0, 11);
    playing[1000] = std::numeric_limits<float>::quiet_NaN();
    playing[7001] = -std::numeric_limits<float>::infinity();
    auto single = preparedTracker(rate);
    auto block = preparedTracker(rate);
    const std::vector<int> lengths { 1, 7, 128, 33, 6000, 64, 2, 511 };
    size_t start = 0;
    for (int call = 0; start < playing.size(); ++call)
    {
        const size_t n = std::min(playing.size() - start,
                                  static_cast<size_t>(lengths[static_cast<size_t>(call) % lengths.size()]));
        for (size_t i = start; i < start + n; ++i)
            single->pushSample(playing[i]);
        block->pushSamples(playing.data() + start, static_cast<int>(n));
        start += n;
        SCOPED_TRACE(testing::Message() << "call " << call);
        for (const auto& [a, b] : { std::pair { single->lowPassA, block->lowPassA },
                                    std::pair { single->lowPassB, block->lowPassB },
                                    std::pair { single->highPassState, block->highPassState },
                                    std::pair { single->previousInput, block->previousInput },
                                    std::pair { single->envelope, block->envelope },
                                    std::pair { single->gain, block->gain } })
            ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << a << " vs " << b;
        ASSERT_EQ(single->writeIndex, block->writeIndex);
        ASSERT_TRUE(single->ring == block->ring);
        float confidenceSingle = 0.0f, confidenceBlock = 0.0f;
        ASSERT_EQ(single->detect(confidenceSingle, true, -1, -1, 0.12f),
                  block->detect(confidenceBlock, true, -1, -1, 0.12f));
        ASSERT_EQ(confidenceSingle, confidenceBlock);
        ASSERT_TRUE(single->difference == block->difference);
    }
    block->pushSamples(playing.data(), 0); // nothing to push: nothing changes
    EXPECT_EQ(block->writeIndex, single->writeIndex);
}

namespace
{
/** Searches with the running sums and, on a copy, with the direct sum: both must choose alike. */
void compareWithDirectSum(PeriodTracker& running, int hint, int radius, const std::string& where)
{
    auto direct = std::make_unique<PeriodTracker>(running);
    direct->directSums = true;
    float confRunning = 0.0f, confDirect = 0.0f;
    const float a = running.detect(confRunning, true, hint, radius, 0.12f);
    const float b = direct->detect(confDirect, true, hint, radius, 0.12f);
    EXPECT_EQ(running.lastLag, direct->lastLag) << where;
    EXPECT_NEAR(a, b, 1.0e-3f) << where;
    EXPECT_NEAR(running.estimateHz, direct->estimateHz, 1.0e-3f) << where;
    EXPECT_NEAR(confRunning, confDirect, 1.0e-4f) << where;
}
} // namespace

// The running sums must choose what the direct sum chooses: same lag, same estimate, whatever
// the block sizes (small ones update, large ones recompute) and however long it runs.
TEST(PeriodTracker, RunningSumsAgreeWithTheDirectSum)
{
    const auto compare = compareWithDirectSum;

    const double rate = 44100.0;
    juce::Random blockSizes(23);
    struct Signal
    {
        const char* name;
        std::vector<float> samples;
    };
    Tone tone { rate };
    std::vector<Signal> signals;
    signals.push_back({ "low E", tone.next(82.41, 30000, 0.3f) });
    signals.push_back({ "quiet high note", tone.next(659.3, 30000, 0.01f) });
    signals.push_back({ "noise", pedal_kit::noise(30000, 0.5f) });
    signals.push_back({ "silence after a loud note", [&] {
                           auto s = tone.next(146.8, 15000, 0.9f);
                           s.resize(30000, 0.0f);
                           return s;
                       }() });
    signals.push_back({ "plucked chords", varn::test::PluckedGuitarSignal::make(rate, 1.0) });

    auto running = preparedTracker(rate);
    for (const auto& signal : signals)
    {
        size_t start = 0;
        while (start < signal.samples.size())
        {
            const int n = blockSizes.nextInt({ 1, 1200 });
            for (size_t i = start; i < std::min(signal.samples.size(), start + static_cast<size_t>(n)); ++i)
                running->pushSample(signal.samples[i]);
            start += static_cast<size_t>(n);
            if (blockSizes.nextInt(6) == 0)
                compare(*running, blockSizes.nextBool() ? running->lastLag : -1, 60, signal.name);
            else
            {
                float confidence = 0.0f;
                running->detect(confidence, true, -1, -1, 0.12f);
            }
        }
    }

    // Three minutes of playing in 64-sample blocks, compared once a second.
    const auto playing = varn::test::PluckedGuitarSignal::make(rate, 180.0, 11);
    for (size_t start = 0; start + 64 <= playing.size(); start += 64)
    {
        for (size_t i = start; i < start + 64; ++i)
            running->pushSample(playing[i]);
        if ((start / 64) % 689 == 688)
            compare(*running, -1, -1, "long run");
        else
        {
            float confidence = 0.0f;
            running->detect(confidence, true, -1, -1, 0.12f);
        }
    }
}

// At 48 kHz the window is a whole number of 32-sample chunks, whose products are kept and
// subtracted when the chunk leaves: blocks that line up with the chunks (32, 128), the
// synthesizer's 60-sample hop that never does, a mix, and a reset that makes the kept products
// stale must all leave the search where the direct sum puts it. A rate whose window (1471
// samples, a prime) has no chunk length multiplies the leaving products again instead.
TEST(PeriodTracker, KeptChunkProductsAgreeWithTheDirectSum)
{
    struct Pattern
    {
        const char* name;
        double rate;
        std::vector<int> blocks;
    };
    for (const auto& pattern : { Pattern { "32", 48000.0, { 32 } }, Pattern { "60", 48000.0, { 60 } },
                                 Pattern { "128", 48000.0, { 128 } },
                                 Pattern { "mixed", 48000.0, { 32, 60, 512, 7, 128, 900 } },
                                 Pattern { "no chunks", 44130.0, { 64, 300 } } })
    {
        const auto playing = varn::test::PluckedGuitarSignal::make(pattern.rate, 3.0, 5);
        auto running = preparedTracker(pattern.rate);
        size_t start = 0;
        for (int call = 0; start < playing.size(); ++call)
        {
            const auto n = static_cast<size_t>(pattern.blocks[static_cast<size_t>(call) % pattern.blocks.size()]);
            for (size_t i = start; i < std::min(playing.size(), start + n); ++i)
                running->pushSample(playing[i]);
            start += n;
            if (call == 700)
                running->reset();
            if (call % 41 == 40)
                compareWithDirectSum(*running, call % 2 == 0 ? running->lastLag : -1, 60,
                                     std::string(pattern.name) + " call " + std::to_string(call));
            else
            {
                float confidence = 0.0f;
                running->detect(confidence, true, -1, -1, 0.12f);
            }
        }
    }
}

// The kernels chosen for this processor (wider vectors, loads shared between lags) must give the
// portable kernels' bits: same differences, same lag, same estimate, on every search. At 48 kHz the
// chunks are 32 samples, at 96 kHz 64, at 44.1 kHz 30 and at 88.2 kHz 60 (both padded with zeros
// for the shared-load kernel); the block patterns advance one chunk per search, several, or a chunk
// and a remainder; hints exercise the local search.
TEST(PeriodTracker, ProcessorKernelsMatchThePortableOnesBitForBit)
{
    struct Pattern
    {
        double rate;
        std::vector<int> blocks;
    };
    for (const auto& pattern : { Pattern { 48000.0, { 32 } }, Pattern { 48000.0, { 128 } },
                                 Pattern { 48000.0, { 60, 7, 512, 64 } }, Pattern { 96000.0, { 64 } },
                                 Pattern { 96000.0, { 256, 33 } }, Pattern { 44100.0, { 30, 128 } },
                                 Pattern { 88200.0, { 60, 119 } } })
    {
        SCOPED_TRACE(testing::Message() << pattern.rate << " Hz, first block " << pattern.blocks.front());
        const auto playing = varn::test::PluckedGuitarSignal::make(pattern.rate, 1.5, 3);
        auto wide = preparedTracker(pattern.rate);
        auto portable = preparedTracker(pattern.rate);
        portable->portableKernels = true;
        size_t start = 0;
        for (int call = 0; start < playing.size(); ++call)
        {
            const auto n = static_cast<size_t>(pattern.blocks[static_cast<size_t>(call) % pattern.blocks.size()]);
            for (size_t i = start; i < std::min(playing.size(), start + n); ++i)
            {
                wide->pushSample(playing[i]);
                portable->pushSample(playing[i]);
            }
            start += n;
            if (call == 200)
            {
                wide->reset();
                portable->reset();
            }
            const int hint = call % 3 == 0 ? portable->lastLag : -1;
            float confWide = 0.0f, confPortable = 0.0f;
            const float a = wide->detect(confWide, true, hint, 60, 0.12f);
            const float b = portable->detect(confPortable, true, hint, 60, 0.12f);
            ASSERT_EQ(a, b) << "call " << call;
            ASSERT_EQ(confWide, confPortable) << "call " << call;
            ASSERT_EQ(wide->lastLag, portable->lastLag) << "call " << call;
            const auto firstDiffering = std::mismatch(wide->difference.begin(), wide->difference.end(),
                                                      portable->difference.begin());
            ASSERT_TRUE(firstDiffering.first == wide->difference.end())
                << "call " << call << ", lag " << (firstDiffering.first - wide->difference.begin());
        }
    }
}
