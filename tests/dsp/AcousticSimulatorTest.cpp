/*
 * Checks the generated body response, both as a WAV file and as a sound, and then the simulator
 * that is driven one sample at a time. The response tests decode the bytes with the helpers below
 * and measure level over time, energy per octave band and single frequencies. Each simulator test
 * prepares its own instance, because filters, delay and gain reduction carry over from sample to
 * sample. Settings go in through updateParameters after prepare and before any audio. Results are
 * read from the left output or straight from the simulator's public filters and gains.
 */
#include "dsp/amp/AcousticBodyResponse.h"
#include "dsp/amp/AcousticBodySimulator.h"
#include "dsp/amp/SourceProfiler.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

using Kordo::DSP::AcousticBodySimulator;
using Kordo::DSP::SourceProfiler;
namespace BodyResponse = Kordo::DSP::AcousticBodyResponse;

namespace
{
// Reads a little-endian number of up to four bytes, starting with the last and most significant
// one: 44 AC 00 00 in hex becomes 0xAC44, or 44100.
std::uint32_t acousticReadLe(const unsigned char* p, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// Decodes by hand, without the framework's reader, so the two can be checked against each other.
std::vector<float> acousticDecodedBody()
{
    const auto* data = BodyResponse::getWavData();
    std::vector<float> samples(static_cast<size_t>(BodyResponse::numSamples));
    for (int i = 0; i < BodyResponse::numSamples; ++i)
    {
        // Samples follow the 44-byte header, two bytes each. The cast to a signed type restores
        // negative values: 0xFFFF reads as 65535 and becomes -1.
        const auto raw = static_cast<std::int16_t>(acousticReadLe(data + 44 + 2 * i, 2));
        // Full scale is 32768, so a stored 24576 gives 0.75.
        samples[static_cast<size_t>(i)] = static_cast<float>(raw) / 32768.0f;
    }
    return samples;
}

// Ten times the logarithm of the mean square equals twenty times that of the RMS, so no root is
// needed. The range must lie inside x, and pure silence gives minus infinity.
double acousticSegmentRmsDb(const std::vector<float>& x, int start, int length)
{
    double sum = 0.0;
    for (int i = start; i < start + length; ++i)
        sum += static_cast<double>(x[static_cast<size_t>(i)]) * x[static_cast<size_t>(i)];
    return 10.0 * std::log10(sum / length);
}

// Measures one frequency by correlating the whole buffer with a cosine and a sine, so hz need not
// fall on an FFT bin. The result is not scaled by length; compare it only with others from the
// same buffer.
double acousticDftMagnitude(const std::vector<float>& x, double hz, double rate)
{
    double re = 0.0, im = 0.0;
    for (size_t n = 0; n < x.size(); ++n)
    {
        re += x[n] * std::cos(2.0 * M_PI * hz * static_cast<double>(n) / rate);
        im -= x[n] * std::sin(2.0 * M_PI * hz * static_cast<double>(n) / rate);
    }
    return std::sqrt(re * re + im * im);
}

// A simulator as the profiler's prepare leaves it, on the heap (it holds dozens of filters).
std::unique_ptr<AcousticBodySimulator> acousticPreparedSimulator(double rate)
{
    auto sim = std::make_unique<AcousticBodySimulator>();
    sim->prepare(rate);
    return sim;
}

// Feeds the same sine to both sides and returns the left peak.
float acousticSteadyPeak(AcousticBodySimulator& sim, double hz, float amplitude, double rate, double seconds,
                         float boostDb)
{
    const int n = static_cast<int>(seconds * rate);
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float x = amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * i / rate));
        float l = 0.0f, r = 0.0f;
        sim.process(&l, &r, SourceProfiler::acousticSim, true, x, x, boostDb);
        // Only the second half counts, so the start-up of filters and limiter is left out: of
        // 96000 samples, measuring starts after the first 48000.
        if (i > n / 2)
            peak = std::max(peak, std::abs(l));
    }
    return peak;
}
} // namespace

TEST(AcousticBodyResponseTest, IsASixteenBitMonoWaveFileOfTheRightSize)
{
    const auto* data = BodyResponse::getWavData();
    // 44 header bytes plus 16384 samples of two bytes each.
    ASSERT_EQ(BodyResponse::getWavSize(), 32812u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), 4), "RIFF");
    // The RIFF size leaves out its own eight leading bytes: 32812 - 8 = 32804.
    EXPECT_EQ(acousticReadLe(data + 4, 4), 32804u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data + 8), 8), "WAVEfmt ");
    EXPECT_EQ(acousticReadLe(data + 20, 2), 1u);     // PCM
    EXPECT_EQ(acousticReadLe(data + 22, 2), 1u);     // mono
    EXPECT_EQ(acousticReadLe(data + 24, 4), 44100u);
    EXPECT_EQ(acousticReadLe(data + 34, 2), 16u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data + 36), 4), "data");
    EXPECT_EQ(acousticReadLe(data + 40, 4), 32768u);

    // The framework's own reader agrees, and the first sample sits at 0.75 of full scale.
    juce::WavAudioFormat wav;
    // The false makes the stream read the bytes in place, so they must outlive the reader. The
    // reader owns the stream, and the true deletes it if no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(new juce::MemoryInputStream(data, BodyResponse::getWavSize(), false), true));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->numChannels, 1u);
    EXPECT_EQ(reader->lengthInSamples, 16384);
    EXPECT_EQ(reader->bitsPerSample, 16u);
    EXPECT_DOUBLE_EQ(reader->sampleRate, 44100.0);
    EXPECT_FLOAT_EQ(acousticDecodedBody()[0], 0.75f);

    // Built again, it is the same file, byte for byte.
    const auto again = BodyResponse::buildWavFile();
    // The sizes must match before the comparison below, which reads as many bytes from data as the
    // new file holds.
    ASSERT_EQ(again.size(), BodyResponse::getWavSize());
    EXPECT_TRUE(std::equal(again.begin(), again.end(), data));
}

TEST(AcousticBodyResponseTest, DecaysSteadilyWithItsMainResonanceNearNinetySevenHertz)
{
    const auto body = acousticDecodedBody();
    std::vector<double> segments;
    // Eight segments of 2048 samples cover all 16384, about 46 ms each.
    for (int s = 0; s < 8; ++s)
        segments.push_back(acousticSegmentRmsDb(body, s * 2048, 2048));
    EXPECT_NEAR(segments.front(), -14.5, 1.0);
    EXPECT_NEAR(segments.back(), -36.7, 1.5);
    // Seven steps of about 3.2 dB lead from -14.5 to roughly -36.9, which agrees with the two end
    // values above.
    for (size_t s = 1; s < segments.size(); ++s)
        EXPECT_NEAR(segments[s - 1] - segments[s], 3.2, 1.0) << "segment " << s;

    // Octave-band energy: highest at 125 Hz, about 10 dB less per octave from 250 Hz to 2 kHz,
    // flat from 4 kHz up.
    constexpr int order = 14;
    // Order 14 gives 16384 points, exactly the length of the response, so nothing is padded or
    // cut.
    juce::dsp::FFT fft(order);
    // The transform works in place and needs twice its size, here 32768 floats.
    std::vector<float> spectrum(2u << order, 0.0f);
    std::copy(body.begin(), body.end(), spectrum.begin());
    fft.performFrequencyOnlyForwardTransform(spectrum.data());
    // Sums the energy from half an octave below the centre to half an octave above. Bins are about
    // 2.69 Hz wide, so the 125 Hz band runs from bin 32 up to and including bin 64.
    auto bandDb = [&](double centre)
    {
        const double binHz = 44100.0 / (1 << order);
        double e = 0.0;
        for (int k = static_cast<int>(centre / std::sqrt(2.0) / binHz); k < static_cast<int>(centre * std::sqrt(2.0) / binHz); ++k)
            e += static_cast<double>(spectrum[static_cast<size_t>(k)]) * spectrum[static_cast<size_t>(k)];
        return 10.0 * std::log10(e);
    };
    const double peakBand = bandDb(125.0);
    for (double c : { 63.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0, 16000.0 })
        EXPECT_LT(bandDb(c), peakBand) << c;
    // Three octaves lie between 250 Hz and 2 kHz, so a third of the difference is the slope per
    // octave.
    EXPECT_NEAR((bandDb(250.0) - bandDb(2000.0)) / 3.0, 10.0, 2.5);
    EXPECT_NEAR(bandDb(4000.0), bandDb(8000.0), 3.0);
    EXPECT_NEAR(bandDb(8000.0), bandDb(16000.0), 3.0);

    // The strongest spectral line between 40 Hz and 4 kHz is the body's air resonance.
    double bestHz = 0.0, best = 0.0;
    // Steps of one percent are about 1 Hz wide near the resonance, fine enough for the 4 Hz
    // tolerance below.
    for (double hz = 40.0; hz < 4000.0; hz *= 1.01)
    {
        const double m = acousticDftMagnitude(body, hz, 44100.0);
        if (m > best)
        {
            best = m;
            bestHz = hz;
        }
    }
    EXPECT_NEAR(bestHz, 97.0, 4.0);
}

TEST(AcousticBodySimulatorTest, WetSignalIsFiveMillisecondsLate)
{
    auto sim = acousticPreparedSimulator(48000.0);
    // Five milliseconds at 48 kHz: 0.005 * 48000 = 240.
    EXPECT_EQ(sim->delaySamples, 240);
    std::vector<float> out;
    for (int i = 0; i < 1000; ++i)
    {
        float l = 0.0f, r = 0.0f;
        sim->process(&l, &r, SourceProfiler::acousticSim, true, i == 0 ? 0.5f : 0.0f, i == 0 ? 0.5f : 0.0f, 0.0f);
        out.push_back(l);
    }
    // Exact zeros up to the delay show that no dry signal leaks into the output; the impulse from
    // sample 0 first appears at sample 240.
    for (int i = 0; i < 240; ++i)
        ASSERT_EQ(out[static_cast<size_t>(i)], 0.0f) << i;
    EXPECT_NE(out[240], 0.0f);
}

TEST(AcousticBodySimulatorTest, PassesInputThroughUnlessAcousticAndEnabled)
{
    auto sim = acousticPreparedSimulator(48000.0);
    // Either another target or the switch being off is enough to bypass. The differing inputs
    // would reveal swapped sides, and the 12 dB boost must have no effect either.
    for (auto [target, enabled] : { std::pair { 4, true }, { 7, false }, { 0, true } })
    {
        float l = 0.0f, r = 0.0f;
        sim->process(&l, &r, target, enabled, 0.3f, -0.2f, 12.0f);
        EXPECT_EQ(l, 0.3f);
        EXPECT_EQ(r, -0.2f);
    }
}

TEST(AcousticBodySimulatorTest, NotchPairFollowsTheFrequencyWithinItsRange)
{
    struct Case { float requested; double low; double high; };
    // The low notch is held between 60 and 400 Hz and the high one sits an octave above it: a
    // request for 40 gives 60 and 120, and 1000 gives 400 and 800.
    const Case cases[] = { { 400.0f, 400.0, 800.0 }, { 40.0f, 60.0, 120.0 }, { 110.0f, 110.0, 220.0 },
                           { 1000.0f, 400.0, 800.0 } };
    const double rate = 48000.0;
    for (const auto& c : cases)
    {
        auto sim = acousticPreparedSimulator(rate);
        sim->updateParameters({}, true, false, rate, c.requested, 0.75f);
        const auto& lowCoefs = sim->notchLow;
        const auto& highCoefs = sim->notchHigh;
        // Below 0.005 is more than 46 dB down at the notch itself. Half as high again, the low
        // notch must still pass over 0.3, so the cut stays narrow.
        EXPECT_LT(lowCoefs.getMagnitudeForFrequency(c.low, rate), 5.0e-3) << c.requested;
        EXPECT_LT(highCoefs.getMagnitudeForFrequency(c.high, rate), 5.0e-3) << c.requested;
        EXPECT_GT(lowCoefs.getMagnitudeForFrequency(c.low * 1.5, rate), 0.3) << c.requested;
    }
}

TEST(AcousticBodySimulatorTest, BoomCutNeverExceedsItsFloor)
{
    const double rate = 48000.0;
    struct Case { double hz; float floorDb; };
    // As gains, the floors are about 0.335 at 98 Hz and 0.531 at 196 Hz.
    for (const auto& c : { Case { 98.0, -9.5f }, Case { 196.0, -5.5f } })
    {
        auto sim = acousticPreparedSimulator(rate);
        float lowest = 1.0f;
        for (int i = 0; i < static_cast<int>(rate); ++i)
        {
            const float x = 2.0f * static_cast<float>(std::sin(2.0 * M_PI * c.hz * i / rate));
            float l = 0.0f, r = 0.0f;
            sim->process(&l, &r, SourceProfiler::acousticSim, true, x, x, 0.0f);
            // Follows the gain that belongs to the tone being played, on the first channel only.
            lowest = std::min(lowest, c.hz < 150.0 ? sim->boomGain98[0] : sim->boomGain196[0]);
        }
        const float floorGain = std::pow(10.0f, c.floorDb / 20.0f);
        // The small margin below allows for rounding; the upper bound proves that the floor was
        // really reached.
        EXPECT_GE(lowest, floorGain * 0.999f) << c.hz;
        EXPECT_LT(lowest, floorGain * 1.05f) << c.hz << ": a loud boom reaches the floor";
    }

    // A quiet note below the thresholds is left alone.
    auto sim = acousticPreparedSimulator(rate);
    for (int i = 0; i < static_cast<int>(rate); ++i)
    {
        const float x = 0.002f * static_cast<float>(std::sin(2.0 * M_PI * 98.0 * i / rate));
        float l = 0.0f, r = 0.0f;
        sim->process(&l, &r, SourceProfiler::acousticSim, true, x, x, 0.0f);
    }
    EXPECT_NEAR(sim->boomGain98[0], 1.0f, 1.0e-4f);
    EXPECT_NEAR(sim->boomGain196[0], 1.0f, 1.0e-4f);
}

TEST(AcousticBodySimulatorTest, LimiterHoldsALoudSteadySignalNearMinusOneDecibel)
{
    const double rate = 48000.0;
    auto sim = acousticPreparedSimulator(rate);
    // A full-scale sine with 20 dB of boost would be far over full scale without the limiter; 0.89
    // is about -1 dB.
    const float peak = acousticSteadyPeak(*sim, 1000.0, 1.0f, rate, 2.0, 20.0f);
    EXPECT_NEAR(peak, 0.89f, 0.03f);
}

TEST(AcousticBodySimulatorTest, BlendChoosesBetweenWarmAndBrightVoicings)
{
    const double rate = 48000.0;
    // Each call starts from a fresh simulator. The quiet input stays far below the 0.89 that the
    // limiter holds, and since it is the same for both blends it cancels out when two levels are
    // subtracted.
    auto level = [&](float blend, double hz)
    {
        auto sim = acousticPreparedSimulator(rate);
        sim->updateParameters({}, false, false, rate, 110.0f, blend);
        return 20.0 * std::log10(acousticSteadyPeak(*sim, hz, 0.01f, rate, 1.0, 0.0f));
    };
    // The bright path lifts 3.4 kHz and 6.5 kHz up; the warm one rolls off at 16 kHz and keeps the lows.
    EXPECT_GT(level(1.0f, 10000.0) - level(0.0f, 10000.0), 3.0);
    EXPECT_GT(level(0.0f, 50.0) - level(1.0f, 50.0), 3.0);
}

TEST(AcousticBodySimulatorTest, UserEqBandsAreLimitedToTwelveDecibels)
{
    const double rate = 48000.0;
    auto sim = acousticPreparedSimulator(rate);
    std::array<float, 10> gains {};
    gains[5] = 30.0f;  // 1 kHz
    gains[7] = -30.0f; // 4 kHz
    sim->updateParameters(gains, false, false, rate, 110.0f, 0.75f);
    // The limit shows in the filter's own response at the band centre, so no audio has to be
    // played.
    EXPECT_NEAR(juce::Decibels::gainToDecibels(sim->userEq[5].getMagnitudeForFrequency(1000.0, rate)), 12.0, 0.05);
    EXPECT_NEAR(juce::Decibels::gainToDecibels(sim->userEq[7].getMagnitudeForFrequency(4000.0, rate)), -12.0, 0.05);
}
