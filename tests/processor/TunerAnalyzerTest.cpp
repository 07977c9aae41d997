#include "processor/TunerAnalyzer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586;

/** Feeds a tone (fundamental plus an optional second harmonic) in host-sized blocks. */
void feedTone(TunerAnalyzer& tuner, double sampleRate, double frequency, float amplitude,
              float secondHarmonic, double seconds, int blockSize = 512)
{
    std::vector<float> block(static_cast<size_t>(blockSize));
    const auto total = static_cast<long>(seconds * sampleRate);
    for (long done = 0; done < total; done += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const double t = static_cast<double>(done + i) / sampleRate;
            block[static_cast<size_t>(i)] =
                amplitude * static_cast<float>(std::sin(twoPi * frequency * t))
                + secondHarmonic * static_cast<float>(std::sin(twoPi * 2.0 * frequency * t));
        }
        tuner.pushSamples(block.data(), blockSize);
    }
}

void feedConstant(TunerAnalyzer& tuner, float value, int samples)
{
    std::vector<float> block(512, value);
    for (int done = 0; done < samples; done += 512)
        tuner.pushSamples(block.data(), 512);
}
} // namespace

TEST(TunerAnalyzerNames, NoteNamesCoverOctavesSharpsAndNoNote)
{
    const struct { int note; const char* name; } cases[] = {
        { -1, "---" }, { -12, "---" }, { 0, "C-1" }, { 11, "B-1" }, { 40, "E2" },
        { 60, "C4" }, { 61, "C#4" }, { 69, "A4" }, { 127, "G9" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TunerAnalyzer::getNoteName(c.note), juce::String(c.name)) << "note " << c.note;
}

TEST(TunerAnalyzerPrepare, DecimationFollowsTheRateWithExclusiveBounds)
{
    auto tuner = std::make_unique<TunerAnalyzer>();
    const struct { double rate; int decimation; } cases[] = {
        { 44100.0, 2 }, { 48000.0, 2 }, { 48001.0, 4 }, { 96000.0, 4 },
        { 96001.0, 8 }, { 192000.0, 8 }, { 192001.0, 16 }, { 0.0, 2 },
    };
    for (const auto& c : cases)
    {
        tuner->prepare(c.rate);
        EXPECT_EQ(tuner->getDecimation(), c.decimation) << "rate " << c.rate;
    }
}

struct TunerToneCase
{
    double sampleRate;
    double frequency;
    float amplitude;
    float secondHarmonic;
    int note;
    const char* name;
    // The parabolic peak refinement reads a little sharp, more so for long lags (low notes at
    // high rates), where the shrinking overlap tilts the correlation.
    float maxCents;
};

class TunerAnalyzerTones : public ::testing::TestWithParam<TunerToneCase> {};

TEST_P(TunerAnalyzerTones, ConvergesToTheFundamental)
{
    const auto& c = GetParam();
    auto tuner = std::make_unique<TunerAnalyzer>();
    tuner->prepare(c.sampleRate);
    feedTone(*tuner, c.sampleRate, c.frequency, c.amplitude, c.secondHarmonic, 3.0);

    const auto& reading = tuner->getReading();
    EXPECT_TRUE(reading.detected.load());
    EXPECT_EQ(reading.midiNote.load(), c.note);
    EXPECT_EQ(reading.noteName(), juce::String(c.name));
    EXPECT_NEAR(reading.frequency.load(), c.frequency, c.frequency * 0.005);
    EXPECT_LT(std::abs(reading.cents.load()), c.maxCents);
}

INSTANTIATE_TEST_SUITE_P(TunerAnalyzerRates, TunerAnalyzerTones, ::testing::Values(
    TunerToneCase { 48000.0, 440.0, 0.1f, 0.0f, 69, "A4", 2.0f },
    TunerToneCase { 44100.0, 440.0, 0.1f, 0.0f, 69, "A4", 2.0f },
    TunerToneCase { 96000.0, 440.0, 0.1f, 0.0f, 69, "A4", 2.0f },
    TunerToneCase { 192000.0, 110.0, 0.1f, 0.0f, 45, "A2", 8.0f },
    // The octave trap: a low E whose second harmonic is louder than the fundamental must still
    // read E2, not E3.
    TunerToneCase { 48000.0, 82.41, 0.05f, 0.15f, 40, "E2", 4.0f },
    TunerToneCase { 44100.0, 1318.5, 0.1f, 0.0f, 88, "E6", 2.0f }));

TEST(TunerAnalyzerReading, FirstReadingsRiseTowardThePitchFromZero)
{
    auto tuner = std::make_unique<TunerAnalyzer>();
    tuner->prepare(48000.0);
    const auto& reading = tuner->getReading();
    EXPECT_EQ(reading.midiNote.load(), -1);
    EXPECT_EQ(reading.noteName(), "---");

    // Just past the first analysis (50 ms, tested per block): one fifth of the way up.
    feedTone(*tuner, 48000.0, 440.0, 0.1f, 0.0f, 0.055);
    EXPECT_TRUE(reading.detected.load());
    EXPECT_NEAR(reading.frequency.load(), 88.0f, 2.0f);
    EXPECT_LT(reading.midiNote.load(), 69);
}

TEST(TunerAnalyzerReading, SilenceBlanksTheNameButKeepsTheLastPitch)
{
    auto tuner = std::make_unique<TunerAnalyzer>();
    tuner->prepare(48000.0);
    feedTone(*tuner, 48000.0, 440.0, 0.1f, 0.0f, 3.0);
    const auto& reading = tuner->getReading();
    ASSERT_EQ(reading.noteName(), "A4");

    // Long enough that the whole decimated window holds silence; the windows on the way there
    // still hold some of the tone and may move the reading a little.
    feedConstant(*tuner, 0.0f, 48000);
    const float frequency = reading.frequency.load();
    EXPECT_NEAR(frequency, 440.0f, 2.0f);
    feedConstant(*tuner, 0.0f, 48000);
    EXPECT_FALSE(reading.detected.load());
    EXPECT_EQ(reading.noteName(), "---");
    EXPECT_EQ(reading.frequency.load(), frequency);
    EXPECT_EQ(reading.midiNote.load(), 69);

    // A tone coming back is picked up again.
    feedTone(*tuner, 48000.0, 440.0, 0.1f, 0.0f, 1.0);
    EXPECT_TRUE(reading.detected.load());
    EXPECT_EQ(reading.noteName(), "A4");
}

TEST(TunerAnalyzerReading, LoudInputWithoutAPeriodDropsDetectionButKeepsTheName)
{
    auto tuner = std::make_unique<TunerAnalyzer>();
    tuner->prepare(48000.0);
    feedTone(*tuner, 48000.0, 440.0, 0.1f, 0.0f, 3.0);
    const auto& reading = tuner->getReading();

    // A steady offset passes the level gate but its correlation only falls with the lag: no peak.
    feedConstant(*tuner, 0.2f, 48000);
    const float frequency = reading.frequency.load();
    EXPECT_NEAR(frequency, 440.0f, 2.0f);
    feedConstant(*tuner, 0.2f, 48000);
    EXPECT_FALSE(reading.detected.load());
    EXPECT_EQ(reading.noteName(), "A4");
    EXPECT_EQ(reading.frequency.load(), frequency);
}

TEST(TunerAnalyzerPrepare, PrepareClearsTheReading)
{
    auto tuner = std::make_unique<TunerAnalyzer>();
    tuner->prepare(48000.0);
    feedTone(*tuner, 48000.0, 440.0, 0.1f, 0.0f, 1.0);
    tuner->prepare(44100.0);

    const auto& reading = tuner->getReading();
    EXPECT_FALSE(reading.detected.load());
    EXPECT_EQ(reading.frequency.load(), 0.0f);
    EXPECT_EQ(reading.midiNote.load(), -1);
    EXPECT_EQ(reading.cents.load(), 0.0f);
    EXPECT_EQ(reading.noteName(), "---");

    // The ring was cleared too: a fresh tone is not mixed with the old one's samples.
    feedTone(*tuner, 44100.0, 220.0, 0.1f, 0.0f, 3.0);
    EXPECT_EQ(reading.noteName(), "A3");
}

TEST(TunerAnalyzerBlocks, TinyAndHugeBlocksStillAnalyse)
{
    for (const int blockSize : { 1, 7, 8192 })
    {
        auto tuner = std::make_unique<TunerAnalyzer>();
        tuner->prepare(48000.0);
        feedTone(*tuner, 48000.0, 440.0, 0.1f, 0.0f, 3.0, blockSize);
        EXPECT_EQ(tuner->getReading().noteName(), "A4") << "block " << blockSize;
    }
}

// The display polls the reading at its own pace while the audio thread analyses; under
// ThreadSanitizer this shows that nothing but atomics is shared, the name included.
TEST(TunerAnalyzerConcurrency, DisplayPollsTheReadingWhileBlocksRun)
{
    auto tuner = std::make_unique<TunerAnalyzer>();
    tuner->prepare(48000.0);
    std::atomic<bool> done { false };
    std::atomic<int> namesSeen { 0 };

    std::thread display([&] {
        const auto& reading = tuner->getReading();
        // At least one poll even when the blocks finish before this thread is first scheduled.
        do
        {
            const auto name = reading.noteName();
            if (name.isNotEmpty() && reading.frequency.load() >= 0.0f && reading.cents.load() <= 50.0f)
                namesSeen.fetch_add(1);
            (void) reading.detected.load();
            (void) reading.midiNote.load();
        } while (! done.load());
    });

    // Tone and silence in turn, so the name keeps changing between a note and "---".
    for (int round = 0; round < 6; ++round)
    {
        feedTone(*tuner, 48000.0, round % 2 == 0 ? 440.0 : 0.0, round % 2 == 0 ? 0.1f : 0.0f, 0.0f, 0.5, 256);
    }
    done.store(true);
    display.join();
    EXPECT_GT(namesSeen.load(), 0);
}
