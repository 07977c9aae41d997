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
using Answer = PeriodTracker::Answer;
using Search = PeriodTracker::Search;

namespace
{
/** Pushes the signal in blocks with the owners' full search on every chunk; returns the last
    answer. */
Answer feed(PeriodTracker& tracker, const std::vector<float>& signal, int blockSize = 64)
{
    tracker.searchEvery(1, {});
    Answer last, found;
    for (size_t start = 0; start < signal.size(); start += static_cast<size_t>(blockSize))
    {
        const size_t end = std::min(signal.size(), start + static_cast<size_t>(blockSize));
        tracker.pushSamples(signal.data() + start, static_cast<int>(end - start));
        if (tracker.takeAnswer(found))
            last = found;
    }
    tracker.searchEvery(0, {});
    return last;
}

/** Asks for a search and pushes the next samples (from `more`) until it is answered. */
Answer ask(PeriodTracker& tracker, const std::vector<float>& more, const Search& search = {})
{
    tracker.requestSearch(search);
    Answer found;
    for (float x : more)
    {
        tracker.pushSample(x);
        if (tracker.takeAnswer(found))
            return found;
    }
    ADD_FAILURE() << "no answer within " << more.size() << " samples";
    return found;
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
        int maxLag, minLag, ringSize, chunkLength;
    };
    // Chunks of about a fiftieth of the window that divide it; 1471 (44130 Hz) is a prime.
    for (const auto& c : { Case { 44100.0, 1470, 29, 4474, 30 }, Case { 48000.0, 1600, 32, 4864, 32 },
                           Case { 96000.0, 3200, 64, 9664, 64 }, Case { 3000.0, 100, 2, 364, 10 },
                           Case { 44130.0, 1471, 29, 4477, 30 } })
    {
        auto t = preparedTracker(c.rate);
        EXPECT_EQ(t->maxLag, c.maxLag) << c.rate;
        EXPECT_EQ(t->minLag, c.minLag) << c.rate;
        EXPECT_EQ(t->ringSize, c.ringSize) << c.rate;
        EXPECT_EQ(t->difference.size(), static_cast<size_t>(c.maxLag + 1)) << c.rate;
        EXPECT_EQ(t->getChunkLength(), c.chunkLength) << c.rate;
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
        const int frameLength = 2 * t->maxLag + 2 * t->getChunkLength();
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

// A note keeps its own period however quietly it plays: a played note's decay, a light touch, a
// guitar with its volume down. The searches compare the conditioned samples, which keep the
// input's level; a silence floor too high for a quiet note made the search find twice, three
// times, ten times its period, each with full confidence.
TEST(PeriodTracker, QuietNotesKeepTheirOwnPeriod)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (double hz : { 82.41, 329.63, 880.0, 1318.5 })
            for (double dbfs : { -30.0, -45.0, -60.0, -70.0 })
            {
                SCOPED_TRACE(testing::Message() << hz << " Hz at " << dbfs << " dBFS, " << rate << " Hz");
                auto t = preparedTracker(rate);
                const int frameLength = 2 * t->maxLag + 2 * t->getChunkLength();
                const auto amplitude = static_cast<float>(std::pow(10.0, dbfs / 20.0));
                const auto result = feed(*t, pedal_kit::sine(hz, rate, frameLength, amplitude), frameLength);
                EXPECT_NEAR(result.hz, hz, 0.005 * hz);
                EXPECT_GT(result.confidence, 0.9f);
            }
}

// A note ringing out from -12 dBFS to below -70 dBFS, asked about as the synthesizer asks (around
// the last lag, and over every lag at each eighth request): once the window holds the note, every
// period found is the note's own, to the end.
TEST(PeriodTracker, ANoteRingingOutIsFollowedToTheEnd)
{
    const double rate = 48000.0;
    for (double hz : { 110.0, 440.0, 987.77 })
    {
        SCOPED_TRACE(testing::Message() << hz << " Hz");
        auto t = preparedTracker(rate);
        auto note = pedal_kit::sine(hz, rate, static_cast<int>(3.0 * rate), 0.25f);
        for (size_t i = 0; i < note.size(); ++i)
            note[i] *= static_cast<float>(std::exp(-static_cast<double>(i) / (0.4 * rate))); // -65 dB over 3 s
        int found = 0, own = 0;
        constexpr int hop = 90;
        for (size_t start = 0; start + hop <= note.size(); start += hop)
        {
            t->pushSamples(note.data() + start, hop);
            Answer answer;
            if (t->takeAnswer(answer) && answer.hz > 0.0f && start >= static_cast<size_t>(2 * t->maxLag))
            {
                ++found;
                own += std::abs(answer.hz - hz) < 0.01 * hz ? 1 : 0;
            }
            const bool full = (start / hop) % 8 == 0 || t->lastLag <= 0;
            t->requestSearch({ true, full ? -1 : t->lastLag, full ? -1 : std::max(24, t->lastLag / 5), 0.12f });
        }
        EXPECT_GT(found, static_cast<int>(0.85 * static_cast<double>(note.size()) / hop));
        EXPECT_EQ(own, found);
    }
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
    const int frameLength = 2 * t->maxLag + t->getChunkLength();
    t->pushSamples(tone.next(110.33, frameLength).data(), frameLength);
    EXPECT_NEAR(ask(*t, tone.next(110.33, 64)).hz - settled, 0.15f * 0.33f, 0.01f);
    // Searching again keeps gliding towards it.
    const float again = ask(*t, tone.next(110.33, 64)).hz;
    EXPECT_EQ(again, t->estimateHz);
    EXPECT_NEAR(again - settled, 0.15f * 0.33f + 0.85f * 0.15f * 0.33f, 0.01f);

    // 5 % up is taken at once.
    t->pushSamples(tone.next(115.5, frameLength).data(), frameLength);
    EXPECT_NEAR(ask(*t, tone.next(115.5, 64)).hz, 115.5f, 0.05f);
}

TEST(PeriodTracker, OctaveDownGuardKeepsTheEstimate)
{
    // A threshold of 0 is never crossed, so every search ends in the fallback minimum.
    const double rate = 44100.0;
    auto t = preparedTracker(rate);
    Tone tone { rate };
    auto search = [&](bool allowFallback) { return ask(*t, tone.next(110.0, 64), { allowFallback, -1, -1, 0.0f }).hz; };
    feed(*t, tone.next(220.0, 8000));
    const float estimate = t->estimateHz;
    ASSERT_NEAR(estimate, 220.0f, 0.5f);
    const int lagBefore = t->lastLag;

    // A note an octave down whose first minimum is its own period.
    const auto low = tone.next(110.0, 2 * t->maxLag);
    t->pushSamples(low.data(), static_cast<int>(low.size()));
    EXPECT_EQ(search(true), 0.0f);
    EXPECT_EQ(t->estimateHz, estimate);
    EXPECT_EQ(t->lastLag, lagBefore);
    EXPECT_EQ(search(false), 0.0f);

    // Without an estimate above 30 Hz the minimum is taken.
    t->estimateHz = 0.0f;
    EXPECT_NEAR(search(true), 110.0f, 1.0f);
}

TEST(PeriodTracker, LocalSearchFollowsTheHintOnlyWithARealRadius)
{
    // Loud and bright enough for the conditioned frame to pass the local search's energy floor.
    const double rate = 44100.0;
    Tone tone { rate };
    const auto note = tone.next(440.0, 8000, 0.9f);
    const auto more = tone.next(440.0, 64, 0.9f);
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
        t->pushSamples(note.data(), static_cast<int>(note.size()));
        const auto found = ask(*t, more, { true, c.hint, c.radius, 0.12f });
        EXPECT_NEAR(found.hz, c.expectedHz, 0.5f);
        EXPECT_GT(found.confidence, 0.9f);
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

// The owners hand whole blocks over: they must condition the samples exactly as one call per
// sample does (the chain's state, the ring, the history the searches read) and run every search
// on the same sample with the same answer, across odd block lengths, a block longer than the
// ring, and non-finite samples inside a block.
TEST(PeriodTracker, BlockPushMatchesOneSampleAtATime)
{
    constexpr double rate = 48000.0;
    auto playing = varn::test::PluckedGuitarSignal::make(rate, 1.0, 11);
    playing[1000] = std::numeric_limits<float>::quiet_NaN();
    playing[7001] = -std::numeric_limits<float>::infinity();
    auto single = preparedTracker(rate);
    auto block = preparedTracker(rate);
    single->searchEvery(3, {});
    block->searchEvery(3, {});
    const std::vector<int> lengths { 1, 7, 128, 33, 6000, 64, 2, 511 };
    size_t start = 0;
    for (int call = 0; start < playing.size(); ++call)
    {
        const size_t n = std::min(playing.size() - start,
                                  static_cast<size_t>(lengths[static_cast<size_t>(call) % lengths.size()]));
        std::vector<Answer> answersSingle;
        Answer found;
        for (size_t i = start; i < start + n; ++i)
        {
            single->pushSample(playing[i]);
            if (single->takeAnswer(found))
                answersSingle.push_back(found);
        }
        // A block is pushed up to each answer, as the owners push it.
        std::vector<Answer> answersBlock;
        for (size_t done = 0; done < n;)
        {
            const auto run = std::min(n - done, static_cast<size_t>(block->samplesUntilAnswer()));
            block->pushSamples(playing.data() + start + done, static_cast<int>(run));
            done += run;
            if (block->takeAnswer(found))
                answersBlock.push_back(found);
        }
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
        ASSERT_EQ(answersSingle.size(), answersBlock.size());
        for (size_t k = 0; k < answersSingle.size(); ++k)
        {
            ASSERT_EQ(answersSingle[k].hz, answersBlock[k].hz);
            ASSERT_EQ(answersSingle[k].confidence, answersBlock[k].confidence);
        }
        ASSERT_TRUE(single->difference == block->difference);
    }
    block->pushSamples(playing.data(), 0); // nothing to push: nothing changes
    EXPECT_EQ(block->writeIndex, single->writeIndex);
}

// Each owner's periods on a recorded passage, whatever blocks the host sends: the searches fall
// on the same samples and find the same periods at blocks of 1, 7, 128 and 512 samples. The
// owners' standing search every few chunks, and an owner's own requests now and then (local
// searches around the last lag between them), at 44.1, 48 and 96 kHz.
TEST(PeriodTracker, FindsTheSamePeriodsAtEveryHostBlockSize)
{
    struct Found
    {
        long long sample;
        float hz, confidence;
        int lag;
        bool operator==(const Found& o) const
        {
            return sample == o.sample && std::memcmp(&hz, &o.hz, sizeof hz) == 0
                && std::memcmp(&confidence, &o.confidence, sizeof confidence) == 0 && lag == o.lag;
        }
    };
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (bool standing : { true, false })
        {
            SCOPED_TRACE(testing::Message() << rate << " Hz, " << (standing ? "standing search" : "requests"));
            const auto playing = varn::test::PluckedGuitarSignal::make(rate, 3.0, 17);
            std::vector<Found> reference;
            for (int block : { 1, 7, 128, 512 })
            {
                auto t = preparedTracker(rate);
                if (standing)
                    t->searchEvery(4, {});
                std::vector<Found> found;
                // Requests at fixed samples: every 90th (a synthesizer's hop), those on every
                // seventh hop a full search, the others around the last lag.
                constexpr int hop = 90;
                long long pushed = 0;
                for (size_t start = 0; start < playing.size(); start += static_cast<size_t>(block))
                {
                    const int n = static_cast<int>(std::min(playing.size() - start, static_cast<size_t>(block)));
                    for (int done = 0; done < n;)
                    {
                        int run = std::min(n - done, t->samplesUntilAnswer());
                        if (! standing)
                            run = std::min(run, hop - static_cast<int>(pushed % hop));
                        t->pushSamples(playing.data() + start + done, run);
                        done += run;
                        pushed += run;
                        Answer answer;
                        if (t->takeAnswer(answer))
                            found.push_back({ pushed, answer.hz, answer.confidence, t->lastLag });
                        if (! standing && pushed % hop == 0)
                        {
                            const bool full = (pushed / hop) % 7 == 0 || t->lastLag <= 0;
                            t->requestSearch({ true, full ? -1 : t->lastLag, full ? -1 : std::max(24, t->lastLag / 5),
                                               0.12f });
                        }
                    }
                }
                if (block == 1)
                {
                    reference = found;
                    ASSERT_GT(reference.size(), standing ? 300u : 1000u);
                    EXPECT_GT(std::count_if(reference.begin(), reference.end(), [](const Found& f) { return f.hz > 0.0f; }),
                              static_cast<long>(reference.size() / 4));
                }
                else
                    EXPECT_TRUE(found == reference) << "blocks of " << block;
            }
        }
}

namespace
{
/** Pushes `more` into the running tracker and into a copy that sums directly, both asked for the
    same search: they must choose alike. */
void compareWithDirectSum(PeriodTracker& running, const float* more, int count, int hint, int radius,
                          const std::string& where)
{
    auto direct = std::make_unique<PeriodTracker>(running);
    direct->directSums = true;
    const Search search { true, hint, radius, 0.12f };
    running.requestSearch(search);
    direct->requestSearch(search);
    Answer a, b;
    bool answered = false;
    for (int i = 0; i < count; ++i)
    {
        running.pushSample(more[i]);
        direct->pushSample(more[i]);
        const bool gotA = running.takeAnswer(a);
        ASSERT_EQ(gotA, direct->takeAnswer(b)) << where;
        if (! gotA)
            continue;
        answered = true;
        EXPECT_EQ(running.lastLag, direct->lastLag) << where;
        EXPECT_NEAR(a.hz, b.hz, 1.0e-3f) << where;
        EXPECT_NEAR(running.estimateHz, direct->estimateHz, 1.0e-3f) << where;
        EXPECT_NEAR(a.confidence, b.confidence, 1.0e-4f) << where;
    }
    EXPECT_TRUE(answered) << where;
}

/** Pushes count samples as the owners do, with their standing search. */
void play(PeriodTracker& tracker, const float* samples, int count)
{
    tracker.pushSamples(samples, count);
    Answer ignored;
    tracker.takeAnswer(ignored);
}
} // namespace

// The running sums must choose what the direct sum chooses: same lag, same estimate, across
// notes, noise, silence after a loud note and chords, and however long it runs.
TEST(PeriodTracker, RunningSumsAgreeWithTheDirectSum)
{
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
    running->searchEvery(4, {});
    for (const auto& signal : signals)
    {
        size_t start = 0;
        while (start + 64 < signal.samples.size())
        {
            const auto n = std::min(signal.samples.size() - 64 - start, static_cast<size_t>(blockSizes.nextInt({ 1, 1200 })));
            play(*running, signal.samples.data() + start, static_cast<int>(n));
            start += n;
            if (blockSizes.nextInt(6) == 0)
            {
                compareWithDirectSum(*running, signal.samples.data() + start, 64,
                                     blockSizes.nextBool() ? running->lastLag : -1, 60, signal.name);
                start += 64;
            }
        }
    }

    // Three minutes of playing in 64-sample blocks, compared once a second.
    const auto playing = varn::test::PluckedGuitarSignal::make(rate, 180.0, 11);
    for (size_t start = 0; start + 64 <= playing.size(); start += 64)
    {
        if ((start / 64) % 689 == 688)
            compareWithDirectSum(*running, playing.data() + start, 64, -1, -1, "long run");
        else
            play(*running, playing.data() + start, 64);
    }
}

// Where the window is a whole number of chunks (32 samples at 48 kHz) the products a chunk brought
// in are kept and subtracted when it leaves; a reset in the middle of a chunk's slices makes the
// kept products stale. Both must leave the search where the direct sum puts it. A rate whose
// window (1471 samples, a prime) has no chunk length multiplies the leaving products again.
TEST(PeriodTracker, KeptChunkProductsAgreeWithTheDirectSum)
{
    struct Pattern
    {
        const char* name;
        double rate;
        std::vector<int> blocks;
    };
    for (const auto& pattern : { Pattern { "48 kHz", 48000.0, { 32, 60, 512, 7, 128, 900 } },
                                 Pattern { "no chunks", 44130.0, { 64, 300 } } })
    {
        const auto playing = varn::test::PluckedGuitarSignal::make(pattern.rate, 3.0, 5);
        auto running = preparedTracker(pattern.rate);
        running->searchEvery(4, {});
        size_t start = 0;
        for (int call = 0; start + 64 < playing.size(); ++call)
        {
            const auto n = std::min(playing.size() - 64 - start,
                                    static_cast<size_t>(pattern.blocks[static_cast<size_t>(call) % pattern.blocks.size()]));
            play(*running, playing.data() + start, static_cast<int>(n));
            start += n;
            if (call == 700)
            {
                play(*running, playing.data() + start, 5); // into the chunk's slices
                start += 5;
                running->reset();
            }
            if (call % 41 == 40)
            {
                compareWithDirectSum(*running, playing.data() + start, 64, call % 2 == 0 ? running->lastLag : -1, 60,
                                     std::string(pattern.name) + " call " + std::to_string(call));
                start += 64;
            }
        }
    }
}

// The kernels chosen for this processor (wider vectors, loads shared between lags) must give the
// portable kernels' bits: same differences, same lag, same estimate, on every search. At 48 kHz the
// chunks are 32 samples, at 96 kHz 64, at 44.1 kHz 30 and at 88.2 kHz 60 (both padded with zeros
// for the shared-load kernel); the block patterns run a chunk's slices one by one or several at a
// time; requests with hints exercise the local search.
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
            const auto n = std::min(playing.size() - start,
                                    static_cast<size_t>(pattern.blocks[static_cast<size_t>(call) % pattern.blocks.size()]));
            if (call == 200)
            {
                wide->reset();
                portable->reset();
            }
            const int hint = call % 3 == 0 ? portable->lastLag : -1;
            wide->requestSearch({ true, hint, 60, 0.12f });
            portable->requestSearch({ true, hint, 60, 0.12f });
            wide->pushSamples(playing.data() + start, static_cast<int>(n));
            portable->pushSamples(playing.data() + start, static_cast<int>(n));
            start += n;
            Answer a, b;
            const bool answered = wide->takeAnswer(a);
            ASSERT_EQ(answered, portable->takeAnswer(b)) << "call " << call;
            ASSERT_EQ(a.hz, b.hz) << "call " << call;
            ASSERT_EQ(a.confidence, b.confidence) << "call " << call;
            ASSERT_EQ(wide->lastLag, portable->lastLag) << "call " << call;
            const auto firstDiffering = std::mismatch(wide->difference.begin(), wide->difference.end(),
                                                      portable->difference.begin());
            ASSERT_TRUE(firstDiffering.first == wide->difference.end())
                << "call " << call << ", lag " << (firstDiffering.first - wide->difference.begin());
        }
    }
}
