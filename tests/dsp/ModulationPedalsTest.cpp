#include "PedalSignalKit.h"

#include "dsp/effects/FlangerPedal.h"
#include "dsp/effects/TremoloPedal.h"
#include "dsp/effects/VocalFormantFilter.h"
#include "engine/WarpedGain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

// Flanger, tremolo and vowel filter on their own, as the engine prepares and sets them.

namespace
{
constexpr double rate = 44100.0;

struct Stereo
{
    std::vector<float> left, right;
};

Stereo stereoNoise(int numSamples)
{
    return { pedal_kit::noise(numSamples, 0.5f, 3), pedal_kit::noise(numSamples, 0.5f, 4) };
}

void prepare(Kordo::DSP::FlangerPedal& flanger, int blockSize = 512)
{
    flanger.prepare({ rate, static_cast<juce::uint32>(blockSize), 2 });
    flanger.enabled = true;
}

/** Runs the flanger over the signal in place, in blocks of the given length. */
void runFlanger(Kordo::DSP::FlangerPedal& flanger, Stereo& s, int blockSize)
{
    const int total = static_cast<int>(s.left.size());
    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min(blockSize, total - start);
        float* channels[] = { s.left.data() + start, s.right.data() + start };
        juce::dsp::AudioBlock<float> block(channels, 2, static_cast<size_t>(n));
        flanger.process(juce::dsp::ProcessContextReplacing<float>(block));
    }
}

void prepare(Kordo::DSP::VocalFormantFilter& formant)
{
    formant.prepare(rate, 512);
    formant.enabled = true;
}

/** The vowel filter's first and second formant at a vowel position, read from the vowel table
    A E I O U as a listener hears it, to tell where the filter is. */
std::pair<float, float> formantsAt(float position)
{
    constexpr std::array<float, 5> f1 { 730.0f, 530.0f, 270.0f, 500.0f, 300.0f };
    constexpr std::array<float, 5> f2 { 1090.0f, 1840.0f, 2290.0f, 700.0f, 870.0f };
    const auto row = static_cast<size_t>(std::min(position, 3.999f));
    const float frac = position - static_cast<float>(row);
    return { f1[row] + (f1[row + 1] - f1[row]) * frac, f2[row] + (f2[row + 1] - f2[row]) * frac };
}

/** The vowel position whose formants are nearest to the filter's current cut-offs. */
float vowelPosition(const Kordo::DSP::VocalFormantFilter& formant)
{
    const float c1 = formant.formant1.getCutoffFrequency();
    const float c2 = formant.formant2.getCutoffFrequency();
    float best = 0.0f, bestError = 1.0e9f;
    for (int step = 0; step <= 4000; ++step)
    {
        const float p = static_cast<float>(step) * 0.001f;
        const auto [f1, f2] = formantsAt(p);
        const float error = std::abs(f1 - c1) + std::abs(f2 - c2);
        if (error < bestError)
        {
            bestError = error;
            best = p;
        }
    }
    EXPECT_LT(bestError, 2.0f) << "the cut-offs left the path through the vowel table";
    return best;
}
} // namespace

//==================================================================================================
// Flanger

TEST(FlangerPedal, WithoutFeedbackOrWithoutMixTheOutputIsTheInput)
{
    // The sweep is heard only through the feedback path, so either of these leaves the signal as
    // it came, whatever the other settings.
    struct Case
    {
        float feedback, mix, depth, rateHz;
    };
    for (const auto c : { Case { 0.0f, 0.5f, 1.0f, 5.0f }, Case { 0.0f, 1.0f, 0.3f, 0.05f }, Case { 0.0f, 0.0f, 0.0f, 1.0f },
                          Case { 0.95f, 0.0f, 1.0f, 5.0f }, Case { 0.5f, 0.0f, 0.5f, 0.5f } })
    {
        SCOPED_TRACE(testing::Message() << "feedback " << c.feedback << " mix " << c.mix << " depth " << c.depth);
        Kordo::DSP::FlangerPedal flanger;
        prepare(flanger);
        flanger.feedback = c.feedback;
        flanger.mix = c.mix;
        flanger.depth = c.depth;
        flanger.rate = c.rateHz;

        const auto input = stereoNoise(8192);
        auto output = input;
        runFlanger(flanger, output, 512);
        for (size_t i = 0; i < input.left.size(); ++i)
        {
            ASSERT_NEAR(output.left[i], input.left[i], 1.0e-6f) << i;
            ASSERT_NEAR(output.right[i], input.right[i], 1.0e-6f) << i;
        }
    }
}

TEST(FlangerPedal, SameSamplesWhateverTheBlockLength)
{
    // Full feedback and depth, a sweep fast enough to cross many samples per block: blocks of any
    // length, shorter and longer than the delay, give the same bits on both channels.
    const auto input = stereoNoise(12000);
    auto reference = input;
    Kordo::DSP::FlangerPedal whole;
    prepare(whole, 4096);
    whole.feedback = 1.0f;
    whole.mix = 0.7f;
    whole.depth = 1.0f;
    whole.rate = 9.0f;
    runFlanger(whole, reference, 4096);
    for (const int blockSize : { 1, 7, 64, 100, 513 })
    {
        SCOPED_TRACE(blockSize);
        Kordo::DSP::FlangerPedal flanger;
        prepare(flanger, blockSize);
        flanger.feedback = 1.0f;
        flanger.mix = 0.7f;
        flanger.depth = 1.0f;
        flanger.rate = 9.0f;
        auto output = input;
        runFlanger(flanger, output, blockSize);
        EXPECT_TRUE(output.left == reference.left);
        EXPECT_TRUE(output.right == reference.right);
        EXPECT_EQ(flanger.lfoPhase, whole.lfoPhase);
    }
}

TEST(FlangerPedal, FixedDelayEchoesAnImpulseBetweenTheTwoNearestSamples)
{
    // Depth 0: a constant 1 ms delay, 44.1 samples at 44.1 kHz; the loop gain is 0.9 x 0.5.
    Kordo::DSP::FlangerPedal flanger;
    prepare(flanger);
    flanger.depth = 0.0f;
    flanger.mix = 1.0f;
    flanger.feedback = 0.5f;

    Stereo s { std::vector<float>(200, 0.0f), std::vector<float>(200, 0.0f) };
    s.left[0] = s.right[0] = 1.0f;
    runFlanger(flanger, s, 64);

    const auto echo = [&s](size_t from, size_t to)
    {
        double sum = 0.0, moment = 0.0;
        for (size_t i = from; i <= to; ++i)
        {
            sum += s.left[i];
            moment += s.left[i] * static_cast<double>(i);
        }
        return std::pair { sum, moment / sum };
    };

    EXPECT_FLOAT_EQ(s.left[0], 1.0f);
    EXPECT_NEAR(s.left[44], 0.45f * 0.9f, 1.0e-5f);
    EXPECT_NEAR(s.left[45], 0.45f * 0.1f, 1.0e-5f);
    const auto [first, firstAt] = echo(40, 50);
    EXPECT_NEAR(first, 0.45, 1.0e-5);
    EXPECT_NEAR(firstAt, 44.1, 1.0e-3);
    const auto [second, secondAt] = echo(84, 94);
    EXPECT_NEAR(second, 0.2025, 1.0e-5);
    EXPECT_NEAR(secondAt, 88.2, 1.0e-3);
    for (size_t i = 1; i < 44; ++i)
        EXPECT_EQ(s.left[i], 0.0f) << i;
    for (size_t i = 46; i < 88; ++i)
        EXPECT_EQ(s.left[i], 0.0f) << i;
    EXPECT_EQ(s.left, s.right);
}

TEST(FlangerPedal, SweepTravelsTheWholeRangeFromOneToFourMilliseconds)
{
    // An impulse every 400 samples through a full-depth sweep with a little feedback: the first
    // echo of each lands between 1 ms (44.1 samples) and 4 ms (176.4 samples), and over one LFO
    // cycle the echo reaches both ends. (The moving delay stretches an echo by up to 1 %.)
    Kordo::DSP::FlangerPedal flanger;
    prepare(flanger);
    flanger.depth = 1.0f;
    flanger.rate = 1.0f;
    flanger.feedback = 0.1f;
    flanger.mix = 1.0f;

    constexpr int spacing = 400;
    constexpr int impulses = 110;
    Stereo s { std::vector<float>(spacing * impulses, 0.0f), std::vector<float>(spacing * impulses, 0.0f) };
    for (int k = 0; k < impulses; ++k)
        s.left[static_cast<size_t>(k * spacing)] = s.right[static_cast<size_t>(k * spacing)] = 1.0f;
    runFlanger(flanger, s, 512);

    size_t earliest = spacing, latest = 0;
    for (int k = 0; k < impulses; ++k)
    {
        const size_t t = static_cast<size_t>(k * spacing);
        double inside = 0.0;
        float outside = 0.0f;
        size_t onset = 0;
        for (size_t i = 1; i < spacing; ++i)
        {
            const float v = s.left[t + i];
            if (onset == 0 && std::abs(v) > 0.01f)
                onset = i;
            if (i >= 44 && i <= 177)
                inside += v;
            else
                outside = std::max(outside, std::abs(v));
        }
        // The first echo (0.09), plus the second (0.0081) when the delay is short or the faint
        // third of the impulse before when it is long.
        EXPECT_GE(inside, 0.0889) << "impulse " << k;
        EXPECT_LE(inside, 0.1) << "impulse " << k;
        EXPECT_LT(outside, 0.0082f) << "impulse " << k;
        earliest = std::min(earliest, onset);
        latest = std::max(latest, onset);
    }
    EXPECT_GE(earliest, 44u);
    EXPECT_LE(earliest, 45u);
    EXPECT_GE(latest, 174u);
    EXPECT_LE(latest, 177u);
}

TEST(FlangerPedal, DisabledLeavesAudioAndLfoUntouched)
{
    Kordo::DSP::FlangerPedal flanger;
    prepare(flanger);
    flanger.enabled = false;
    flanger.lfoPhase = 1.25f;
    flanger.feedback = 0.9f;
    flanger.mix = 1.0f;

    const auto input = stereoNoise(2048);
    auto output = input;
    runFlanger(flanger, output, 512);
    EXPECT_EQ(output.left, input.left);
    EXPECT_EQ(output.right, input.right);
    EXPECT_EQ(flanger.lfoPhase, 1.25f);
}

TEST(FlangerPedal, UnpreparedOrEmptyBlocksOnlyMoveTheLfo)
{
    // Before prepare the delay line holds no channel: the audio passes, the LFO keeps time.
    Kordo::DSP::FlangerPedal flanger;
    flanger.enabled = true;
    flanger.rate = 1.0f;
    auto s = stereoNoise(441);
    const auto input = s;
    runFlanger(flanger, s, 441);
    EXPECT_EQ(s.left, input.left);
    EXPECT_NEAR(flanger.lfoPhase, 441.0f * juce::MathConstants<float>::twoPi / 44100.0f, 1.0e-5f);
}

//==================================================================================================
// Tremolo

TEST(TremoloPedal, DepthZeroIsUnityAtAnyRate)
{
    for (float hz : { 0.5f, 5.0f, 20.0f })
    {
        Kordo::DSP::TremoloPedal tremolo;
        tremolo.prepare(rate);
        tremolo.depth = 0.0f;
        tremolo.rate = hz;
        const auto input = stereoNoise(4096);
        auto output = input;
        tremolo.process(output.left.data(), output.right.data(), 4096);
        EXPECT_EQ(output.left, input.left) << hz;
        EXPECT_EQ(output.right, input.right) << hz;
    }
}

TEST(TremoloPedal, FollowsTheLibrarySineInAnyBlockLength)
{
    // The gain's sine is a polynomial: within 1e-6 of the library's per sample over the whole
    // phase range, and the phase it keeps does not depend on how the blocks fall.
    for (const float lfoRate : { 0.5f, 7.0f, 20.0f })
        for (const int blockLength : { 1, 37, 512 })
        {
            SCOPED_TRACE(testing::Message() << lfoRate << " Hz, blocks of " << blockLength);
            Kordo::DSP::TremoloPedal tremolo;
            tremolo.prepare(rate);
            tremolo.rate = lfoRate;
            tremolo.depth = 1.0f;
            std::vector<float> left(44100, 1.0f);
            for (int start = 0; start < 44100; start += blockLength)
                tremolo.process(left.data() + start, nullptr, std::min(blockLength, 44100 - start));

            constexpr float twoPi = juce::MathConstants<float>::twoPi;
            const float increment = lfoRate * twoPi / static_cast<float>(rate);
            float phase = 0.0f, worst = 0.0f;
            for (const float gain : left)
            {
                worst = std::max(worst, std::abs(gain - (1.0f - 0.5f * (std::sin(phase) + 1.0f))));
                phase += increment;
                if (phase > twoPi)
                    phase -= twoPi;
            }
            EXPECT_LT(worst, 1.0e-6f);
            EXPECT_EQ(tremolo.lfoPhase, phase);
        }
}

TEST(TremoloPedal, GainSwingsBetweenOneMinusDepthAndOneStartingHalfwayAndFalling)
{
    struct Case
    {
        float depth;
    };
    for (const auto c : { Case { 1.0f }, Case { 0.6f } })
    {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth);
        Kordo::DSP::TremoloPedal tremolo;
        tremolo.prepare(rate);
        tremolo.rate = 4.0f;
        tremolo.depth = c.depth;
        std::vector<float> left(44100, 1.0f), right(44100, 1.0f);
        tremolo.process(left.data(), right.data(), 44100);

        EXPECT_FLOAT_EQ(left[0], 1.0f - c.depth / 2.0f);
        EXPECT_LT(left[1], left[0]) << "falls first";
        const auto [low, high] = std::minmax_element(left.begin(), left.end());
        EXPECT_NEAR(*low, 1.0f - c.depth, 1.0e-4f);
        EXPECT_NEAR(*high, 1.0f, 1.0e-4f);
        // The sine's positive peak: a quarter of a 4 Hz period, sample 2756.
        EXPECT_NEAR(left[2756], 1.0f - c.depth, 1.0e-4f);
        EXPECT_EQ(left, right);
    }
}

TEST(TremoloPedal, OneChannelCallModulatesTheLeftChannelOnly)
{
    Kordo::DSP::TremoloPedal tremolo;
    tremolo.prepare(rate);
    tremolo.depth = 1.0f;
    std::vector<float> left(4096, 1.0f);
    tremolo.process(left.data(), nullptr, 4096);
    EXPECT_LT(*std::min_element(left.begin(), left.end()), 0.01f);
}

//==================================================================================================
// Vowel filter

TEST(VocalFormantFilter, BelowTheLowestMixOrDisabledTheBlockAndItsStateStayUntouched)
{
    struct Case
    {
        bool enabled;
        float mix;
    };
    for (const auto c : { Case { true, 0.0f }, Case { true, 0.0009f }, Case { false, 1.0f } })
    {
        SCOPED_TRACE(testing::Message() << "enabled " << c.enabled << " mix " << c.mix);
        Kordo::DSP::VocalFormantFilter formant;
        prepare(formant);
        formant.enabled = c.enabled;
        formant.mix = c.mix;
        formant.lfoRate = 10.0f;
        const auto input = pedal_kit::noise(4096, 0.8f);
        auto output = input;
        formant.process(output.data(), 4096);
        EXPECT_EQ(std::memcmp(output.data(), input.data(), input.size() * sizeof(float)), 0);
        EXPECT_EQ(formant.lfoPhase, 0.0f);
        EXPECT_EQ(formant.envelope, 0.0f);
    }
}

TEST(VocalFormantFilter, VowelUHoldsItsFormantsWhateverThePlayingLevel)
{
    // Held at U the filter is a fixed pair of band-passes: linear in the input, and its cut-offs
    // stay at U's 300 and 870 Hz however loud the note and wherever the LFO is.
    const auto run = [](float gain)
    {
        Kordo::DSP::VocalFormantFilter formant;
        prepare(formant);
        formant.vowel = 4.0f;
        formant.sensitivity = 1.0f;
        formant.lfoRate = 10.0f;
        formant.mix = 1.0f;
        auto s = pedal_kit::noise(22000, gain);
        for (size_t start = 0; start < s.size(); start += 100)
        {
            formant.process(s.data() + start, 100);
            EXPECT_EQ(formant.formant1.getCutoffFrequency(), 300.0f);
            EXPECT_EQ(formant.formant2.getCutoffFrequency(), 870.0f);
        }
        return s;
    };
    const auto loud = run(1.0f);
    const auto quiet = run(0.001f);
    for (size_t i = 0; i < loud.size(); ++i)
        ASSERT_NEAR(quiet[i] * 1000.0f, loud[i], 1.0e-4f * (1.0f + std::abs(loud[i]))) << i;
}

TEST(VocalFormantFilter, FullMixAtUGivesOneAndAHalfTimesBothBandPassesAtTheFirstFormant)
{
    // At 300 Hz: the resonance-4 band-pass on 300 Hz gives 4, the one on 870 Hz adds a little.
    Kordo::DSP::VocalFormantFilter formant;
    prepare(formant);
    formant.vowel = 4.0f;
    formant.mix = 1.0f;
    auto s = pedal_kit::sine(300.0, rate, 44100, 0.1f);
    formant.process(s.data(), 44100);
    EXPECT_NEAR(pedal_kit::peak(s, 22050) / 0.1f, 6.08f, 0.08f);
}

TEST(VocalFormantFilter, SilenceFromAMovesOnlyBetweenAAndHalfwayToE)
{
    Kordo::DSP::VocalFormantFilter formant;
    prepare(formant);
    formant.vowel = 0.0f;
    formant.sensitivity = 1.0f;
    formant.lfoRate = 2.0f;
    formant.mix = 1.0f;

    float lowest = 4.0f, highest = 0.0f;
    std::vector<float> silence(147, 0.0f);
    for (int block = 0; block < 300; ++block) // a second: two LFO cycles
    {
        formant.process(silence.data(), 147);
        const float p = vowelPosition(formant);
        lowest = std::min(lowest, p);
        highest = std::max(highest, p);
    }
    EXPECT_LT(lowest, 0.01f);
    EXPECT_GT(highest, 0.49f);
    EXPECT_LE(highest, 0.501f);
    EXPECT_EQ(pedal_kit::peak(silence), 0.0f);
}

TEST(VocalFormantFilter, LoudNoteOpensTowardOWithinMillisecondsAndClosesOverAboutEightyMs)
{
    Kordo::DSP::VocalFormantFilter formant;
    prepare(formant);
    formant.vowel = 0.0f;
    formant.sensitivity = 1.0f;
    formant.lfoRate = 0.1f; // the LFO adds 0.25 .. 0.27 of a step over this test
    formant.mix = 1.0f;

    const auto samplesOf = [](double ms) { return static_cast<int>(ms * rate / 1000.0); };
    std::vector<float> note(static_cast<size_t>(samplesOf(30.0)));
    for (size_t i = 0; i < note.size(); ++i)
        note[i] = (i / 200) % 2 == 0 ? 1.0f : -1.0f; // a full-level square wave
    formant.process(note.data(), static_cast<int>(note.size()));
    EXPECT_GT(vowelPosition(formant), 3.0f) << "past O after 30 ms";
    EXPECT_LT(vowelPosition(formant), 3.3f);

    std::vector<float> silence(static_cast<size_t>(samplesOf(80.0)), 0.0f);
    formant.process(silence.data(), static_cast<int>(silence.size()));
    // 80 ms of release take the envelope's three steps to about 1/e of their height.
    EXPECT_NEAR(vowelPosition(formant), 0.26f + 3.0f * 0.998f * std::exp(-1.0f), 0.08f);

    std::vector<float> rest(static_cast<size_t>(samplesOf(600.0)), 0.0f);
    formant.process(rest.data(), static_cast<int>(rest.size()));
    EXPECT_LT(vowelPosition(formant), 0.4f) << "back near A";
}

TEST(VocalFormantFilter, FastLfoWrapsAndRepeatsWhateverTheBlockLength)
{
    // At 10 Hz the vowel cycle repeats every 4410 samples; the phase stays in 0 .. 1 after every
    // block, short or long.
    Kordo::DSP::VocalFormantFilter formant;
    prepare(formant);
    formant.lfoRate = 10.0f;
    formant.mix = 1.0f;
    std::vector<float> silence(20000, 0.0f);
    std::vector<float> positions;
    for (int n : { 1, 4409, 1, 7, 20000, 3, 512, 4410, 13 })
    {
        formant.process(silence.data(), n);
        ASSERT_GE(formant.lfoPhase, 0.0f) << n;
        ASSERT_LT(formant.lfoPhase, 1.0f) << n;
    }
    for (int i = 0; i < 3; ++i)
    {
        formant.process(silence.data(), 4410);
        positions.push_back(vowelPosition(formant));
    }
    EXPECT_NEAR(positions[1], positions[0], 0.005f);
    EXPECT_NEAR(positions[2], positions[0], 0.005f);
}

TEST(VocalFormantFilter, NonFiniteInputIsForgottenByTheNextNote)
{
    // The node removes non-finite samples before the module; on its own the filter still
    // recovers instead of staying silent.
    Kordo::DSP::VocalFormantFilter formant;
    prepare(formant);
    formant.mix = 1.0f;
    std::vector<float> bad(64, std::numeric_limits<float>::quiet_NaN());
    bad[3] = std::numeric_limits<float>::infinity();
    formant.process(bad.data(), 64);
    auto s = pedal_kit::sine(600.0, rate, 8192, 0.3f);
    formant.process(s.data(), 8192);
    EXPECT_TRUE(std::isfinite(pedal_kit::peak(s)));
    EXPECT_GT(pedal_kit::peak(s, 4096), 0.3f);
}

TEST(VocalFormantFilter, WarpedGainIsTheTangentWithinATenMillionth)
{
    // Below 0.6 the polynomial, above it the library: both sides of the switch and the far end
    // of what a 2290 Hz formant reaches at the lowest rates.
    for (float x : { 0.0f, 1.0e-6f, 0.01f, 0.0163f, 0.1f, 0.163f, 0.3f, 0.45f, 0.5999f, 0.6f, 0.6001f, 0.9f, 1.4f })
    {
        const double exact = std::tan(static_cast<double>(x));
        EXPECT_LE(std::abs(Kordo::Engine::warpedGain(x) - exact), 1.0e-7 * exact + 1.0e-12) << x;
    }
}

TEST(VocalFormantFilter, MatchesTheFrameworksStateVariableBandPassesWithTheLibrarySine)
{
    // The same vowel walk through the framework's filter (a double tangent and division per
    // cut-off change) and the library sine: the filter's own loop stays within -100 dB of it.
    for (double sampleRate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE(sampleRate);
        Kordo::DSP::VocalFormantFilter formant;
        formant.prepare(sampleRate, 512);
        formant.enabled = true;
        formant.sensitivity = 1.0f;
        formant.lfoRate = 7.0f;
        formant.mix = 1.0f;
        formant.vowel = 0.5f;
        const auto input = pedal_kit::noise(20000, 0.6f, 9);
        auto ours = input;
        formant.process(ours.data(), static_cast<int>(ours.size()));

        std::array<juce::dsp::StateVariableTPTFilter<float>, 2> bands;
        for (auto& band : bands)
        {
            band.prepare({ sampleRate, 512, 1 });
            band.setType(juce::dsp::StateVariableTPTFilterType::bandpass);
            band.setResonance(4.0f);
        }
        constexpr std::array<float, 5> f1 { 730.0f, 530.0f, 270.0f, 500.0f, 300.0f };
        constexpr std::array<float, 5> f2 { 1090.0f, 1840.0f, 2290.0f, 700.0f, 870.0f };
        const float attack = static_cast<float>(std::exp(-1.0 / (0.005 * sampleRate)));
        const float release = static_cast<float>(std::exp(-1.0 / (0.08 * sampleRate)));
        const float increment = static_cast<float>(7.0 / sampleRate);
        float envelope = 0.0f, phase = 0.0f;
        double error = 0.0, power = 0.0;
        for (size_t i = 0; i < input.size(); ++i)
        {
            const float x = input[i];
            const float coef = std::abs(x) > envelope ? attack : release;
            envelope = coef * envelope + (1.0f - coef) * std::abs(x);
            phase += increment;
            if (phase >= 1.0f)
                phase -= 1.0f;
            float position = (0.5f * std::sin(6.2831855f * phase) + 0.5f) * 0.5f + envelope * 3.0f + 0.5f;
            position = std::clamp(position, 0.0f, 4.0f);
            const auto row = static_cast<size_t>(position);
            const auto next = std::min(row, size_t { 3 }) + 1;
            const float frac = position - static_cast<float>(row);
            bands[0].setCutoffFrequency(f1[row] + (f1[next] - f1[row]) * frac);
            bands[1].setCutoffFrequency(f2[row] + (f2[next] - f2[row]) * frac);
            const float expected = 1.5f * (bands[0].processSample(0, x) + bands[1].processSample(0, x));
            error += (ours[i] - expected) * (ours[i] - expected);
            power += expected * expected;
        }
        ASSERT_GT(power, 1.0);
        EXPECT_LT(10.0 * std::log10(error / power), -100.0);
    }
}

//==================================================================================================
// All three

TEST(ModulationPedals, BlockLengthDoesNotChangeTheOutput)
{
    const auto input = stereoNoise(6000);
    const auto flanged = [&input](int blockSize)
    {
        Kordo::DSP::FlangerPedal flanger;
        prepare(flanger);
        flanger.depth = 0.8f;
        flanger.rate = 3.0f;
        flanger.feedback = 0.7f;
        flanger.mix = 0.6f;
        auto s = input;
        runFlanger(flanger, s, blockSize);
        return s;
    };
    const auto tremoloed = [&input](int blockSize)
    {
        Kordo::DSP::TremoloPedal tremolo;
        tremolo.prepare(rate);
        tremolo.rate = 7.0f;
        tremolo.depth = 0.9f;
        auto s = input;
        for (size_t start = 0; start < s.left.size(); start += static_cast<size_t>(blockSize))
            tremolo.process(s.left.data() + start, s.right.data() + start,
                            static_cast<int>(std::min(s.left.size() - start, static_cast<size_t>(blockSize))));
        return s;
    };
    const auto voiced = [&input](int blockSize)
    {
        Kordo::DSP::VocalFormantFilter formant;
        prepare(formant);
        formant.sensitivity = 1.0f;
        formant.lfoRate = 10.0f;
        formant.mix = 0.8f;
        auto s = input.left;
        for (size_t start = 0; start < s.size(); start += static_cast<size_t>(blockSize))
            formant.process(s.data() + start, static_cast<int>(std::min(s.size() - start, static_cast<size_t>(blockSize))));
        return s;
    };

    const auto flangedWhole = flanged(512);
    const auto tremoloedWhole = tremoloed(512);
    const auto voicedWhole = voiced(512);
    for (int blockSize : { 1, 37 })
    {
        SCOPED_TRACE(blockSize);
        const auto f = flanged(blockSize);
        EXPECT_EQ(f.left, flangedWhole.left);
        EXPECT_EQ(f.right, flangedWhole.right);
        const auto t = tremoloed(blockSize);
        EXPECT_EQ(t.left, tremoloedWhole.left);
        EXPECT_EQ(t.right, tremoloedWhole.right);
        EXPECT_EQ(voiced(blockSize), voicedWhole);
    }
    EXPECT_NE(flangedWhole.left, input.left);
    EXPECT_NE(voicedWhole, input.left);
}
