#include "dsp/amp/MuteTamer.h"
#include "dsp/amp/TamerNode.h"

#include "AmpDynamicsSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

std::unique_ptr<MuteTamer> makeTamer(float tamerDepth)
{
    auto tamer = std::make_unique<MuteTamer>();
    tamer->prepare(512, rate);
    tamer->setDepth(tamerDepth);
    return tamer;
}

/** Level change in dB of a steady tone through a fresh tamer, measured over the last second. */
double toneChangeDb(float tamerDepth, double frequency, float amplitude)
{
    auto tamer = makeTamer(tamerDepth);
    const auto in = ampdyn::sine(frequency, rate, 96000, amplitude);
    auto out = in;
    tamer->process(out.data(), static_cast<int>(out.size()));
    return ampdyn::toDb(ampdyn::rms(out, 48000, 96000) / ampdyn::rms(in, 48000, 96000));
}
} // namespace

TEST(MuteTamerSound, FullDepthCutsTheLoudLowBandOnly)
{
    EXPECT_NEAR(toneChangeDb(1.0f, 200.0, 0.5f), -12.0, 1.0);
    EXPECT_LT(std::abs(toneChangeDb(1.0f, 2000.0, 0.5f)), 0.3);
}

TEST(MuteTamerSound, DepthDecidesHowFarTheBandIsCut)
{
    // At most |depth| dB: 0.02 enables a cut of no more than 0.24 dB; half depth 6 dB.
    const double small = toneChangeDb(0.02f, 200.0, 0.5f);
    EXPECT_LT(small, -0.1);
    EXPECT_GE(small, -0.25);
    EXPECT_NEAR(toneChangeDb(0.5f, 200.0, 0.5f), -6.0, 0.6);

    // A quiet band is cut in proportion to its level: well short of the full 12 dB.
    const double quiet = toneChangeDb(1.0f, 200.0, 0.1f);
    EXPECT_LT(quiet, -1.0);
    EXPECT_GT(quiet, -6.0);
}

TEST(MuteTamerSound, MatchesTheFrameworksFiltersAndTheLibraryPower)
{
    // The tamer as the framework's band-pass biquad, its state-variable band-pass and the
    // library's power of ten play it: the inline filters and the fast exponential stay within
    // -100 dB of that, through a booming low note, its decay and a bright passage.
    for (const double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE(sampleRate);
        MuteTamer tamer;
        tamer.prepare(512, sampleRate);
        tamer.setDepth(0.9f);
        auto input = ampdyn::sine(110.0, sampleRate, 40000, 0.6f);
        const auto bright = ampdyn::sine(2500.0, sampleRate, 40000, 0.3f);
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = i < 20000 ? input[i] * static_cast<float>(std::exp(-1.0e-4 * static_cast<double>(i))) : bright[i];
        auto out = input;
        for (size_t pos = 0; pos < out.size(); pos += 500)
            tamer.process(out.data() + pos, 500);

        juce::dsp::IIR::Filter<float> detector;
        *detector.coefficients = juce::dsp::IIR::ArrayCoefficients<float>::makeBandPass(sampleRate, 200.0f, 1.0f);
        juce::dsp::StateVariableTPTFilter<float> cut;
        cut.prepare({ sampleRate, 512, 1 });
        cut.setType(juce::dsp::StateVariableTPTFilterType::bandpass);
        cut.setCutoffFrequency(200.0f);
        cut.setResonance(1.0f);
        const auto r = static_cast<float>(sampleRate);
        const float attack = 1.0f - std::exp(-1.0f / (0.012f * r));
        const float release = 1.0f - std::exp(-1.0f / (0.08f * r));
        const float smoothing = 1.0f - std::exp(-juce::MathConstants<float>::twoPi * 25.0f / r);
        const float glide = 1.0f - std::exp(-1.0f / (0.005f * r));
        float envelope = 0.0f, smoothed = 0.0f, gain = 1.0f;
        double error = 0.0, power = 0.0;
        for (size_t i = 0; i < input.size(); ++i)
        {
            const float x = input[i];
            const float band = std::abs(detector.processSample(x));
            envelope += (band - envelope) * (envelope < band ? attack : release);
            smoothed += (envelope - smoothed) * smoothing;
            const float cutDb = std::clamp(smoothed * 4.0f * 0.9f * -12.0f, 0.9f * -12.0f, 0.0f);
            gain += (std::pow(10.0f, 0.05f * cutDb) - gain) * glide;
            const float expected = x + (gain - 1.0f) * cut.processSample(0, x);
            error += (out[i] - expected) * (out[i] - expected);
            power += static_cast<double>(expected) * expected;
        }
        ASSERT_GT(power, 1.0);
        EXPECT_LT(10.0 * std::log10(error / power), -100.0);
    }
}

TEST(MuteTamerSettings, DepthAtOrBelowOnePercentLeavesTheSignalUntouched)
{
    for (const float depth : { 0.0f, 0.01f })
    {
        SCOPED_TRACE(depth);
        auto tamer = makeTamer(depth);
        EXPECT_FALSE(tamer->isEnabled());
        const auto in = ampdyn::sine(200.0, rate, 4800, 0.8f);
        auto out = in;
        tamer->process(out.data(), static_cast<int>(out.size()));
        EXPECT_EQ(out, in);
    }
    auto tamer = makeTamer(0.02f);
    EXPECT_TRUE(tamer->isEnabled());
    EXPECT_NEAR(tamer->getDepthDb(), -0.24f, 1.0e-6f);
}

TEST(MuteTamerSettings, DepthChangesKeepTheFollowers)
{
    auto tamer = makeTamer(1.0f);
    auto tone = ampdyn::sine(200.0, rate, 24000, 0.5f);
    tamer->process(tone.data(), static_cast<int>(tone.size()));
    const float envelope = tamer->getSmoothedEnvelope();
    const float cut = tamer->getCutGain();
    tamer->setDepth(0.3f);
    EXPECT_EQ(tamer->getSmoothedEnvelope(), envelope);
    EXPECT_EQ(tamer->getCutGain(), cut);
}

namespace
{
struct TamerNodeFixture
{
    explicit TamerNodeFixture(float depth)
    {
        left->prepare(512, rate);
        right->prepare(512, rate);
        left->setDepth(depth);
        right->setDepth(depth);
        node.prepare(rate, 512);
    }

    juce::AudioBuffer<float> run(const std::vector<float>& l, const std::vector<float>& r)
    {
        juce::AudioBuffer<float> out(2, static_cast<int>(l.size()));
        juce::MidiBuffer midi;
        for (size_t start = 0; start < l.size(); start += 512)
        {
            const int n = static_cast<int>(std::min<size_t>(512, l.size() - start));
            node.clearInputs();
            node.getInputBuffer(0)->copyFrom(0, 0, l.data() + start, n);
            node.getInputBuffer(0)->copyFrom(1, 0, r.data() + start, n);
            node.process(n, midi, 120.0f, 0.0);
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom(ch, static_cast<int>(start), *node.getOutputBuffer(), ch, 0, n);
        }
        return out;
    }

    std::unique_ptr<MuteTamer> left = std::make_unique<MuteTamer>();
    std::unique_ptr<MuteTamer> right = std::make_unique<MuteTamer>();
    Kordo::Engine::TamerNode node { left.get(), right.get() };
};
} // namespace

TEST(TamerNodeChannels, LeftAndRightAreTamedIndependently)
{
    TamerNodeFixture f(1.0f);
    const auto boom = ampdyn::sine(200.0, rate, 96000, 0.5f);
    const auto quiet = ampdyn::sine(200.0, rate, 96000, 0.01f);
    const auto out = f.run(boom, quiet);
    const double leftDb = ampdyn::toDb(ampdyn::rms(out.getReadPointer(0) + 48000, 48000) / ampdyn::rms(boom, 48000, 96000));
    const double rightDb = ampdyn::toDb(ampdyn::rms(out.getReadPointer(1) + 48000, 48000) / ampdyn::rms(quiet, 48000, 96000));
    EXPECT_NEAR(leftDb, -12.0, 1.0);
    EXPECT_GT(rightDb, -0.6);
    EXPECT_EQ(f.node.getGainReduction(), 1.0f);
}

TEST(TamerNodeBypass, PassesBothChannelsUnchanged)
{
    TamerNodeFixture f(1.0f);
    f.node.setBypassed(true);
    const auto l = ampdyn::sine(200.0, rate, 4096, 0.7f);
    const auto r = ampdyn::noise(4096, 0.7f);
    const auto out = f.run(l, r);
    for (int i = 0; i < 4096; ++i)
    {
        ASSERT_EQ(out.getSample(0, i), l[static_cast<size_t>(i)]);
        ASSERT_EQ(out.getSample(1, i), r[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(f.node.getGainReduction(), 1.0f);
    EXPECT_GT(f.node.getPeakLevel(0), 0.6f);

    const auto ports = f.node.getPorts();
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].label, "In (Stereo)");
    EXPECT_EQ(ports[1].label, "Out (Stereo)");
    EXPECT_EQ(f.node.getId(), "tamer");
}

TEST(MuteTamer, SameSamplesWhateverTheBlockLength)
{
    // Low plucks that drive the cut deep and let it go, a NaN and an infinity (each clears the
    // tamer where it lands): blocks of any length give the same bits and the same state.
    std::vector<float> signal(20000);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = 0.9f * std::sin(0.026f * static_cast<float>(i)) * std::exp(-static_cast<float>(i % 5000) / 900.0f);
    signal[7777] = std::numeric_limits<float>::quiet_NaN();
    signal[12800] = std::numeric_limits<float>::infinity();
    const auto render = [&signal](int blockSize, MuteTamer& tamer)
    {
        tamer.prepare(blockSize, 48000.0);
        tamer.setDepth(1.0f);
        auto out = signal;
        for (int start = 0; start < static_cast<int>(out.size()); start += blockSize)
            tamer.process(out.data() + start, std::min(blockSize, static_cast<int>(out.size()) - start));
        return out;
    };
    MuteTamer whole;
    const auto reference = render(4096, whole);
    for (const int blockSize : { 1, 37, 64, 500 })
    {
        SCOPED_TRACE(blockSize);
        MuteTamer tamer;
        const auto out = render(blockSize, tamer);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(std::memcmp(&out[i], &reference[i], sizeof(float)), 0) << i;
        EXPECT_EQ(tamer.getCutGain(), whole.getCutGain());
        EXPECT_EQ(tamer.getSmoothedEnvelope(), whole.getSmoothedEnvelope());
    }
}

TEST(MuteTamer, PairGivesEachChannelsOwnSamples)
{
    // Two different channels (a NaN in one, an infinity in the other, each clearing its own side
    // only), depths that differ or switch one side off, and blocks of several lengths: the pair
    // gives the bits and states of the two tamers run one after the other. Some cases feed the
    // right channel the left's signal up to a point (the pair then tames one for both, until the
    // signals part), or all through with depths that set the two sides apart.
    std::vector<float> l(12000), r(12000);
    for (size_t i = 0; i < l.size(); ++i)
    {
        const auto t = static_cast<float>(i);
        l[i] = 0.9f * std::sin(0.026f * t) * std::exp(-static_cast<float>(i % 4000) / 900.0f);
        r[i] = 0.6f * std::sin(0.031f * t + 1.0f) + 0.2f * std::sin(0.4f * t);
    }
    l[5555] = std::numeric_limits<float>::quiet_NaN();
    r[8300] = std::numeric_limits<float>::infinity();
    struct Case
    {
        float leftDepth, rightDepth;
        int blockSize;
        size_t sameUntil = 0; // the right channel carries the left's samples before this one
    };
    for (const Case c : { Case { 1.0f, 1.0f, 128 }, Case { 1.0f, 0.4f, 37 }, Case { 0.7f, 0.0f, 64 }, Case { 1.0f, 1.0f, 1 },
                          Case { 0.5f, 1.0f, 500 }, Case { 1.0f, 1.0f, 128, 6000 }, Case { 1.0f, 1.0f, 37, 12000 },
                          Case { 1.0f, 0.4f, 64, 12000 }, Case { 0.5f, 0.5f, 1, 7000 } })
    {
        SCOPED_TRACE(testing::Message() << c.leftDepth << " / " << c.rightDepth << " in blocks of " << c.blockSize
                                        << ", the same signal up to " << c.sameUntil);
        MuteTamer sepL, sepR, pairL, pairR;
        for (MuteTamer* t : { &sepL, &sepR, &pairL, &pairR })
            t->prepare(c.blockSize, 48000.0);
        sepL.setDepth(c.leftDepth);
        pairL.setDepth(c.leftDepth);
        sepR.setDepth(c.rightDepth);
        pairR.setDepth(c.rightDepth);
        auto right = r;
        std::copy(l.begin(), l.begin() + static_cast<std::ptrdiff_t>(c.sameUntil), right.begin());
        auto sl = l, sr = right, pl = l, pr = right;
        for (int start = 0; start < static_cast<int>(l.size()); start += c.blockSize)
        {
            const int n = std::min(c.blockSize, static_cast<int>(l.size()) - start);
            sepL.process(sl.data() + start, n);
            sepR.process(sr.data() + start, n);
            MuteTamer::processPair(pairL, pairR, pl.data() + start, pr.data() + start, n);
        }
        ASSERT_EQ(std::memcmp(sl.data(), pl.data(), sl.size() * sizeof(float)), 0);
        ASSERT_EQ(std::memcmp(sr.data(), pr.data(), sr.size() * sizeof(float)), 0);
        EXPECT_EQ(pairL.getCutGain(), sepL.getCutGain());
        EXPECT_EQ(pairR.getSmoothedEnvelope(), sepR.getSmoothedEnvelope());
    }
}
