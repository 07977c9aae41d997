#include "dsp/effects/SpliceVoice.h"
#include "engine/DotProduct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using Kordo::DSP::SpliceVoice;

namespace
{
constexpr double rate = 48000.0;
constexpr int period = 120; // 400 Hz

/** A history holding a note whose period is exactly `period` samples, richer than a sine so
    that only whole periods match. */
struct PeriodicHistory
{
    std::vector<float> samples = std::vector<float>(static_cast<size_t>(2 * rate));
    int writePos = 0;

    PeriodicHistory()
    {
        for (size_t i = 0; i < samples.size(); ++i)
        {
            const double phase = 2.0 * 3.141592653589793 * static_cast<double>(i % period) / period;
            samples[i] = static_cast<float>(0.5 * std::sin(phase) + 0.3 * std::sin(3.0 * phase + 0.4));
        }
        writePos = static_cast<int>(samples.size()) / 2;
    }

    SpliceVoice::History view() const { return { samples.data(), static_cast<int>(samples.size()), writePos }; }
};
} // namespace

TEST(SpliceVoice, DriftsThenSplicesByWholePeriodsBackIntoTheWindow)
{
    const float lo = 144.0f, hi = 1056.0f;
    struct Case
    {
        double ratio;
        float startDelay;
        int stepsToSplice;
        int writePos;
    };
    // An octave up the delay falls a sample per sample until lo; an octave down it grows by half
    // a sample until hi. Written just past the start of the history, the template and the
    // candidates straddle its end and wrap.
    for (const auto& c : { Case { 2.0, 150.0f, 6, 48000 }, Case { 0.5, 1050.0f, 12, 48000 },
                           Case { 2.0, 150.0f, 6, 300 }, Case { 0.5, 1050.0f, 12, 300 } })
    {
        SCOPED_TRACE(c.ratio);
        SCOPED_TRACE(c.writePos);
        PeriodicHistory history;
        history.writePos = c.writePos;
        SpliceVoice voice;
        voice.reset(c.startDelay);
        int hold = 0;
        int asked = 0;
        auto choose = [&] { ++asked; return period; };
        for (int i = 0; i < c.stepsToSplice - 1; ++i)
            voice.step(history.view(), rate, c.ratio, choose, 0.9f, lo, hi, hold);
        EXPECT_FALSE(voice.crossfading);
        EXPECT_EQ(asked, 0) << "the period is asked for only when a splice starts";
        EXPECT_NEAR(voice.readDelay, c.startDelay + (c.stepsToSplice - 1) * static_cast<float>(1.0 - c.ratio), 1.0e-3f);

        voice.step(history.view(), rate, c.ratio, choose, 0.9f, lo, hi, hold);
        ASSERT_TRUE(voice.crossfading);
        EXPECT_EQ(asked, 1);
        const float jump = voice.xfadeNewDelay - voice.xfadeOldDelay;
        const float periods = jump / static_cast<float>(period);
        EXPECT_NEAR(periods, std::round(periods), 0.02f) << jump;
        EXPECT_GE(std::abs(std::round(periods)), 1.0f);
        EXPECT_LE(std::abs(std::round(periods)), 3.0f);
        EXPECT_EQ(jump > 0.0f, c.ratio > 1.0) << "the jump leads back into the window";
        // 400 Hz at confidence 0.9: a 4 ms crossfade; upward it ends as the outgoing head, which
        // left from lo, would reach the write position.
        const float fade = c.ratio > 1.0 ? (lo - SpliceVoice::minimumReadDelay) / static_cast<float>(c.ratio - 1.0) - 1.0f
                                         : 0.004f * static_cast<float>(rate);
        EXPECT_NEAR(1.0f / voice.xfadeInc, fade, 1.0f);

        const float target = voice.xfadeNewDelay;
        const int fadeLength = static_cast<int>(std::ceil(1.0f / voice.xfadeInc));
        for (int i = 0; i < fadeLength; ++i)
            voice.step(history.view(), rate, c.ratio, choose, 0.9f, lo, hi, hold);
        EXPECT_FALSE(voice.crossfading);
        EXPECT_NEAR(voice.readDelay, target + fadeLength * static_cast<float>(1.0 - c.ratio), 1.0e-2f);
    }
}

TEST(SpliceVoice, TransientHoldDelaysSplicesUntilTheHeadRunsFar)
{
    PeriodicHistory history;
    const float lo = 144.0f, hi = 1056.0f;
    auto choose = [] { return period; };

    // Upward: the hold keeps the head drifting below lo.
    SpliceVoice up;
    up.reset(lo + 1.0f);
    int hold = 100;
    for (int i = 0; i < 50; ++i)
        up.step(history.view(), rate, 2.0, choose, 0.9f, lo, hi, hold);
    EXPECT_FALSE(up.crossfading);
    EXPECT_LT(up.readDelay, lo - 40.0f);
    // ... until it has come within half of lo of the write position: then the splice comes.
    while (! up.crossfading && up.readDelay > 0.0f)
    {
        hold = 100;
        up.step(history.view(), rate, 2.0, choose, 0.9f, lo, hi, hold);
    }
    EXPECT_TRUE(up.crossfading);
    EXPECT_EQ(hold, 0);
    EXPECT_NEAR(up.xfadeOldDelay, 0.5f * lo - 1.0f, 1.0f);

    // Downward: once the delay reaches 1.02 hi the hold is dropped and the splice comes.
    SpliceVoice down;
    down.reset(1.02f * hi - 1.0f);
    hold = 1000;
    down.step(history.view(), rate, 0.5, choose, 0.9f, lo, hi, hold);
    EXPECT_EQ(hold, 1000);
    EXPECT_FALSE(down.crossfading);
    down.step(history.view(), rate, 0.5, choose, 0.9f, lo, hi, hold);
    down.step(history.view(), rate, 0.5, choose, 0.9f, lo, hi, hold);
    EXPECT_EQ(hold, 0);
    EXPECT_TRUE(down.crossfading);
}

// Upward shifts up to two octaves, with the window of a high note and a transient hold armed
// again and again (a string of pick attacks): neither head of a splice may come within
// minimumReadDelay of the write position, where it would only play the dry input.
TEST(SpliceVoice, HastenedHeadsKeepBehindTheWritePosition)
{
    PeriodicHistory history;
    const float lo = 144.0f, hi = 1056.0f;
    auto choose = [] { return period; };
    for (double ratio : { 1.5, 2.0, 2.997, 4.0 })
        for (bool picked : { false, true })
        {
            SCOPED_TRACE(testing::Message() << "ratio " << ratio << (picked ? ", picked" : ""));
            SpliceVoice voice;
            voice.reset(0.006f * static_cast<float>(rate));
            int hold = 0;
            int splices = 0;
            float nearest = std::numeric_limits<float>::max();
            for (int i = 0; i < 4800; ++i)
            {
                if (picked && i % 100 == 0)
                    hold = 288;
                const auto read = voice.plan(history.view(), rate, ratio, choose, 0.9f, lo, hi, hold);
                splices += read.fade == 0.0f ? 1 : 0; // a fade's first sample
                nearest = std::min(nearest, read.delay);
                if (read.fade >= 0.0f)
                    nearest = std::min(nearest, read.outgoing);
            }
            EXPECT_GE(nearest, SpliceVoice::minimumReadDelay);
            EXPECT_GT(splices, 5);
        }
}

TEST(SpliceVoice, ReadsInterpolateAndStayBehindTheWritePosition)
{
    std::vector<float> ramp(1000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float>(i);
    const SpliceVoice::History history { ramp.data(), 1000, 500 };
    // The cubic reproduces a straight line; delays wrap around the history.
    EXPECT_FLOAT_EQ(SpliceVoice::read(history, 10.0), 490.0f);
    EXPECT_FLOAT_EQ(SpliceVoice::read(history, 10.25), 489.75f);
    EXPECT_FLOAT_EQ(SpliceVoice::read({ ramp.data(), 1000, 5 }, 100.0), 905.0f);
    // Delays below two samples (down to the negative ones a drifting head can reach) read two
    // samples back, never the slot being written or the far end of the history.
    for (double delay : { 1.5, 0.0, -3.0, -600.0 })
        EXPECT_FLOAT_EQ(SpliceVoice::read(history, delay), 498.0f) << delay;
}

TEST(SpliceVoice, PlannedReadsOfAChunkGiveTheOneAtATimeReadsBitForBit)
{
    // A noisy history, so that any change of slot or fraction changes the bits.
    std::vector<float> noise(4000);
    std::uint32_t state = 99u;
    for (auto& sample : noise)
    {
        state = state * 1664525u + 1013904223u;
        sample = static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
    }
    const int size = static_cast<int>(noise.size());
    noise[1234] = std::numeric_limits<float>::quiet_NaN();
    noise[1300] = std::numeric_limits<float>::infinity();

    // Heads at rest, crossfading and silent; delays with fractions, under the two-sample floor,
    // around the ends of the history (wrapping neighbours) and far beyond it; write positions
    // where every neighbour is inside and at both ends.
    const float delays[] = { 2.0f, 2.75f, 1.0f, -40.5f, 150.125f, 1055.3f, 3999.9f, 1.0e7f,
                             5.5f, 0.3f, 700.0f, 12.0625f };
    const int writePositions[] = { 0, 1, 2, 3, 1250, 1301, 3996, 3997, 3998, 3999, 2000 };
    SpliceVoice::PlannedReads reads;
    std::vector<float> expected;
    for (int j = 0; j < 128; ++j) // more than one vector's worth and a ragged tail
    {
        const float delay = delays[j % 12] + (j % 5 == 0 ? 0.5f : 0.0f);
        const float outgoing = delays[(j * 7 + 3) % 12];
        const int writePos = j % 17 == 16 ? -1 : writePositions[(j * 5) % 11];
        const float fade = j % 3 == 0 ? -1.0f : static_cast<float>(j % 10) / 9.0f;
        reads.set(j, { delay, outgoing, fade, writePos });

        const SpliceVoice::History history { noise.data(), size, writePos };
        float value = 0.0f;
        if (writePos >= 0)
        {
            const float incoming = SpliceVoice::read(history, delay);
            value = fade < 0.0f ? incoming
                                : incoming * fade + SpliceVoice::read(history, outgoing) * (1.0f - fade);
        }
        expected.push_back(value);
    }

    for (int count : { 128, 37, 16, 1 })
    {
        SCOPED_TRACE(count);
        std::vector<float> out(static_cast<size_t>(count), 123.0f);
        SpliceVoice::readPlanned(noise.data(), size, reads, count, out.data());
        for (int j = 0; j < count; ++j)
        {
            const auto slot = static_cast<size_t>(j);
            std::uint32_t got, want;
            std::memcpy(&got, &out[slot], sizeof got);
            std::memcpy(&want, &expected[slot], sizeof want);
            EXPECT_EQ(got, want) << "read " << j;
        }
    }
}

// The splice goes to the best-scoring candidate, so scores that round differently on another
// processor would pick another splice there: the batch scoring must give dot()'s bits.
TEST(SpliceVoice, BatchScoringGivesTheOneAtATimeScoresBitForBit)
{
    std::vector<float> run(4096), templ(256);
    uint32_t seed = 12345u;
    auto next = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<int32_t>(seed)) * 4.6566e-10f;
    };
    for (auto& x : run)
        x = next();
    for (auto& x : templ)
        x = 0.7f * next();

    for (const int n : { 32, 33, 47, 64, 66, 100, 128, 131, 200, 256 })
    {
        float dots[16] {}, energies[16] {};
        const int width = Kordo::DSP::scoreSpliceCandidateBatch(run.data() + n, templ.data(), n, dots, energies);
        if (width == 0)
            GTEST_SKIP() << "this processor scores candidates one at a time";
        for (int c = 0; c < width; ++c)
        {
            const float* candidate = run.data() + n + c;
            const float cross = Kordo::Engine::dot(candidate, templ.data(), n);
            const float power = Kordo::Engine::dot(candidate, candidate, n);
            EXPECT_EQ(0, std::memcmp(&dots[c], &cross, sizeof cross)) << "n " << n << ", lane " << c;
            EXPECT_EQ(0, std::memcmp(&energies[c], &power, sizeof power)) << "n " << n << ", lane " << c;
        }
    }
}

// The search scores exactly only the candidates whose estimate comes near the best one; the splice
// it picks must be the one scoring every candidate exactly picks, bit for bit, through notes,
// noise, silence, near-silence, very loud and non-finite stretches.
TEST(SpliceVoice, EstimatedSearchPicksTheSpliceOfTheExactSearch)
{
    std::vector<float> history(static_cast<size_t>(2 * rate));
    std::uint32_t seed = 2024u;
    auto noise = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    };
    const size_t stretch = history.size() / 8;
    for (size_t i = 0; i < history.size(); ++i)
    {
        const double t = static_cast<double>(i % stretch) / rate;
        const double w = 2.0 * 3.141592653589793 * 196.0 * t;
        const double note = std::sin(w) + 0.5 * std::sin(2.0 * w + 0.3) + 0.25 * std::sin(6.0 * w + 1.1);
        const auto decaying = static_cast<float>(note * std::exp(-3.0 * t));
        float x = 0.0f;
        switch (i / stretch)
        {
            case 0: x = 0.6f * decaying + 0.01f * noise(); break;
            case 1: x = 0.0f; break;
            case 2: x = 1.0e-9f * noise(); break;
            case 3: x = 1.0e5f * decaying; break; // loud, still estimated
            case 4: x = 3.0e6f * decaying; break; // too loud to estimate
            case 5: x = noise(); break;
            case 6: x = (i % 997 == 0) ? std::numeric_limits<float>::quiet_NaN() : 0.6f * decaying; break;
            default: x = i % 2400 < 1200 ? 0.8f * decaying : 0.0f; break; // bursts from silence
        }
        history[i] = x;
    }

    int splices = 0;
    for (const double ratio : { 0.5, 0.25, 2.0, 0.7937005259840998, 1.4983070768766815 })
        for (const int spliceBy : { 20, 120, 245, 900 })
        {
            SCOPED_TRACE(ratio);
            SCOPED_TRACE(spliceBy);
            SpliceVoice estimated, exact;
            exact.exactSearch = true;
            const float lo = 0.003f * static_cast<float>(rate), hi = 0.048f * static_cast<float>(rate);
            estimated.reset(0.02f * static_cast<float>(rate));
            exact.reset(0.02f * static_cast<float>(rate));
            int holdEstimated = 0, holdExact = 0;
            auto period = [spliceBy] { return spliceBy; };
            for (int writePos = 3000; writePos < static_cast<int>(history.size()); ++writePos)
            {
                const SpliceVoice::History view { history.data(), static_cast<int>(history.size()), writePos };
                const bool wasFading = estimated.crossfading;
                const auto a = estimated.plan(view, rate, ratio, period, 0.7f, lo, hi, holdEstimated);
                const auto b = exact.plan(view, rate, ratio, period, 0.7f, lo, hi, holdExact);
                splices += ! wasFading && estimated.crossfading ? 1 : 0;
                ASSERT_EQ(0, std::memcmp(&a.delay, &b.delay, sizeof a.delay)) << "at " << writePos;
                ASSERT_EQ(0, std::memcmp(&a.outgoing, &b.outgoing, sizeof a.outgoing)) << "at " << writePos;
                ASSERT_EQ(a.fade, b.fade) << "at " << writePos;
            }
        }
    EXPECT_GT(splices, 2000);
}
