#include "dsp/amp/WahPedal.h"
#include "tests/dsp/PedalSignalKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
std::function<void(float*, int)> monoWah(Kordo::DSP::WahPedal& wah)
{
    return [&wah](float* x, int n) { wah.process(x, nullptr, n); };
}
} // namespace

TEST(WahPedal, FixedBandPassPeakGainFollowsResonance)
{
    // With sensitivity 0 the envelope stays at 0, so the pedal is a fixed band-pass at wahFreq
    // whose centre gain is 1.6 x the resonance (1.5 + 13.5 x wahRes).
    struct Case
    {
        float wahRes;
        double expectedGain;
    };
    for (const auto& c : { Case { 0.0f, 2.4 }, Case { 0.5f, 13.2 }, Case { 1.0f, 24.0 } })
    {
        Kordo::DSP::WahPedal wah;
        wah.prepare({ 44100.0, 512, 1 });
        wah.updateParameters(0.0f, c.wahRes, 1000.0f);
        const double gainDb = pedal_kit::sineGainDb(monoWah(wah), 1000.0, 44100.0, 0.01f);
        EXPECT_NEAR(gainDb, pedal_kit::toDb(c.expectedGain), 0.1) << "wahRes " << c.wahRes;
    }

    // Off the centre the band-pass falls away.
    Kordo::DSP::WahPedal wah;
    wah.prepare({ 44100.0, 512, 1 });
    wah.updateParameters(0.0f, 0.5f, 1000.0f);
    EXPECT_LT(pedal_kit::sineGainDb(monoWah(wah), 4000.0, 44100.0, 0.01f), 22.4 - 20.0);
}

TEST(WahPedal, CentreNeverExceedsItsCeiling)
{
    struct Case
    {
        double sampleRate;
        float wahFreq;
        float ceiling;
    };
    // 3200 Hz at ordinary rates; 0.49 x the rate below about 6531 Hz.
    for (const auto& c : { Case { 44100.0, 1000.0f, 3200.0f }, Case { 44100.0, 3000.0f, 3200.0f }, Case { 6000.0, 3000.0f, 2940.0f } })
    {
        Kordo::DSP::WahPedal wah;
        wah.prepare({ c.sampleRate, 1, 1 });
        wah.updateParameters(1.0f, 0.5f, c.wahFreq);

        float highest = 0.0f;
        auto loud = pedal_kit::sine(200.0, c.sampleRate, static_cast<int>(c.sampleRate / 2), 1.0f);
        for (auto& x : loud)
        {
            wah.process(&x, nullptr, 1);
            highest = std::max(highest, wah.filter.getCutoffFrequency());
        }
        EXPECT_FLOAT_EQ(highest, c.ceiling) << "rate " << c.sampleRate << ", wahFreq " << c.wahFreq;
    }
}

TEST(WahPedal, EnvelopeRisesWithPlayingAndSettlesBackAtTheBaseFrequency)
{
    Kordo::DSP::WahPedal wah;
    wah.prepare({ 44100.0, 512, 1 });
    wah.updateParameters(0.5f, 0.5f, 500.0f);

    auto loud = pedal_kit::sine(200.0, 44100.0, 4410, 0.5f);
    wah.process(loud.data(), nullptr, static_cast<int>(loud.size()));
    const float sweptUp = wah.filter.getCutoffFrequency();
    EXPECT_GT(sweptUp, 1000.0f);

    // 150 ms release: after two seconds of silence the sweep is back home.
    std::vector<float> silence(88200, 0.0f);
    wah.process(silence.data(), nullptr, static_cast<int>(silence.size()));
    EXPECT_NEAR(wah.filter.getCutoffFrequency(), 500.0f, 0.5f);
    EXPECT_LT(wah.envelope, 1.0e-5f);

    // The attack time constant is 15 ms: one of them at a steady target of 1 gets the envelope to
    // 1 - 1/e.
    wah.reset();
    EXPECT_EQ(wah.envelope, 0.0f);
    wah.updateParameters(0.1f, 0.5f, 500.0f); // a full-scale input now targets an envelope of 1
    std::vector<float> full(662, 1.0f); // 15 ms
    wah.process(full.data(), nullptr, static_cast<int>(full.size()));
    EXPECT_NEAR(wah.envelope, 1.0f - std::exp(-1.0f), 0.01f);
}

TEST(WahPedal, StereoCallFiltersBothChannelsWithTheLeftChannelsCentre)
{
    Kordo::DSP::WahPedal wah;
    wah.prepare({ 44100.0, 4096, 2 });
    wah.updateParameters(0.7f, 0.5f, 800.0f);

    auto left = pedal_kit::noise(4096, 0.4f, 3);
    auto right = left;
    wah.process(left.data(), right.data(), 4096);
    EXPECT_EQ(left, right);

    // The envelope follows the left channel only: with a silent left the loud right channel is
    // filtered by a band-pass that stays at the base frequency, as with sensitivity 0.
    Kordo::DSP::WahPedal stereo;
    stereo.prepare({ 44100.0, 4096, 2 });
    stereo.updateParameters(1.0f, 0.5f, 800.0f);
    Kordo::DSP::WahPedal fixed;
    fixed.prepare({ 44100.0, 4096, 1 });
    fixed.updateParameters(0.0f, 0.5f, 800.0f);

    std::vector<float> silentLeft(4096, 0.0f);
    auto loudRight = pedal_kit::noise(4096, 0.9f, 4);
    auto reference = loudRight;
    stereo.process(silentLeft.data(), loudRight.data(), 4096);
    fixed.process(reference.data(), nullptr, 4096);
    EXPECT_EQ(loudRight, reference);
    EXPECT_EQ(stereo.envelope, 0.0f);
}

TEST(WahPedal, TwoChannelCallOnAMonoPreparedPedalLeavesRightAlone)
{
    Kordo::DSP::WahPedal wah;
    wah.prepare({ 44100.0, 64, 1 });
    auto left = pedal_kit::noise(64, 0.5f);
    auto right = pedal_kit::noise(64, 0.5f, 9);
    const auto rightBefore = right;
    wah.process(left.data(), right.data(), 64);
    EXPECT_EQ(right, rightBefore);
}

TEST(WahPedal, MatchesTheFrameworksStateVariableBandPassSweptByTheLibraryExponential)
{
    // The sweep as the framework filter plays it (its double tangent per cutoff change, the
    // library's base-2 exponential): the pedal's inline filter stays within -100 dB of it, on
    // both channels, through loud attacks, releases and every resonance.
    for (const auto& [sampleRate, wahRes] : { std::pair { 44100.0, 0.0f }, std::pair { 48000.0, 1.0f }, std::pair { 96000.0, 0.5f } })
    {
        SCOPED_TRACE(sampleRate);
        Kordo::DSP::WahPedal wah;
        wah.prepare({ sampleRate, 4096, 2 });
        wah.updateParameters(0.8f, wahRes, 450.0f);
        auto input = pedal_kit::noise(24000, 0.5f, 5);
        for (size_t i = 0; i < input.size(); ++i)
            input[i] *= (i / 3000) % 2 == 0 ? 1.0f : 0.02f; // notes and near-silence in turn
        auto left = input;
        auto right = pedal_kit::sine(330.0, sampleRate, 24000, 0.3f);
        const auto rightIn = right;
        for (size_t pos = 0; pos < input.size(); pos += 4000)
            wah.process(left.data() + pos, right.data() + pos, 4000);

        juce::dsp::StateVariableTPTFilter<float> filter;
        filter.prepare({ sampleRate, 4096, 2 });
        filter.setType(juce::dsp::StateVariableTPTFilterType::bandpass);
        filter.setResonance(wahRes * 13.5f + 1.5f);
        const float attack = static_cast<float>(std::exp(-1.0 / (0.015 * sampleRate)));
        const float release = static_cast<float>(std::exp(-1.0 / (0.15 * sampleRate)));
        float envelope = 0.0f;
        double error = 0.0, power = 0.0;
        for (size_t i = 0; i < input.size(); ++i)
        {
            const float target = 0.8f * 10.0f * std::abs(input[i]);
            const float c = target > envelope ? attack : release;
            envelope = std::min(c * envelope + (1.0f - c) * target, 1.0f);
            filter.setCutoffFrequency(std::clamp(std::exp2(2.6f * envelope) * 450.0f, 100.0f, 3200.0f));
            const float expected[2] { 1.6f * filter.processSample(0, input[i]), 1.6f * filter.processSample(1, rightIn[i]) };
            const float actual[2] { left[i], right[i] };
            for (int ch = 0; ch < 2; ++ch)
            {
                error += (actual[ch] - expected[ch]) * (actual[ch] - expected[ch]);
                power += expected[ch] * expected[ch];
            }
        }
        ASSERT_GT(power, 1.0);
        EXPECT_LT(10.0 * std::log10(error / power), -100.0);
    }
}

TEST(WahPedal, SameSamplesWhateverTheBlockLength)
{
    // A swept stereo render at two rates (8 kHz takes the library tangent above the polynomial's
    // range) with a NaN on the left halfway: blocks of any length give the same bits, envelope
    // and centre.
    for (const double rate : { 8000.0, 48000.0 })
    {
        std::vector<float> left(6000), right(6000);
        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] = 0.6f * std::sin(0.05f * static_cast<float>(i)) * std::exp(-static_cast<float>(i % 2000) / 400.0f);
            right[i] = 0.3f * std::sin(0.031f * static_cast<float>(i));
        }
        left[3001] = std::numeric_limits<float>::quiet_NaN();
        const auto render = [&](int blockSize, Kordo::DSP::WahPedal& wah)
        {
            wah.prepare({ rate, static_cast<juce::uint32>(blockSize), 2 });
            wah.updateParameters(1.0f, 0.7f, 800.0f);
            std::vector<float> l = left, r = right;
            for (int start = 0; start < static_cast<int>(l.size()); start += blockSize)
                wah.process(l.data() + start, r.data() + start, std::min(blockSize, static_cast<int>(l.size()) - start));
            l.insert(l.end(), r.begin(), r.end());
            return l;
        };
        Kordo::DSP::WahPedal whole;
        const auto reference = render(4096, whole);
        for (const int blockSize : { 1, 63, 64, 65, 500 })
        {
            SCOPED_TRACE(testing::Message() << rate << " Hz, blocks of " << blockSize);
            Kordo::DSP::WahPedal wah;
            const auto out = render(blockSize, wah);
            ASSERT_EQ(out.size(), reference.size());
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ(std::memcmp(&out[i], &reference[i], sizeof(float)), 0) << i;
            EXPECT_EQ(wah.envelope, whole.envelope);
            EXPECT_EQ(wah.filter.cutoff, whole.filter.cutoff);
        }
    }
}
