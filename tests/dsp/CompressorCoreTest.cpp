#include "dsp/amp/CompressorCore.h"
#include "dsp/amp/CompressorNode.h"

#include "AmpDynamicsSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

namespace
{
constexpr double rate = 48000.0;

std::unique_ptr<CompressorCore> makeCore(int mode, float thresholdDb, float ratio, float attackMs = 10.0f,
                                         float releaseMs = 100.0f, float makeupDb = 0.0f)
{
    auto core = std::make_unique<CompressorCore>();
    core->prepare(512, rate);
    core->updateParameters(mode, thresholdDb, ratio, attackMs, releaseMs, makeupDb);
    return core;
}

/** Runs a mono signal through the core on both channels of a stereo buffer. */
std::vector<float> run(CompressorCore& core, const std::vector<float>& signal, int blockSize = 512)
{
    std::vector<float> out(signal.size());
    juce::AudioBuffer<float> buffer(2, blockSize);
    for (size_t start = 0; start < signal.size(); start += static_cast<size_t>(blockSize))
    {
        const int n = static_cast<int>(std::min(signal.size() - start, static_cast<size_t>(blockSize)));
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, signal.data() + start, n);
        core.process(buffer, n);
        std::copy(buffer.getReadPointer(0), buffer.getReadPointer(0) + n, out.begin() + static_cast<long>(start));
    }
    return out;
}
} // namespace

TEST(CompressorCoreCurve, StaticCurvePerTopology)
{
    const float slope = 0.75f; // ratio 4
    struct Case
    {
        int mode;
        float overDb;
        float reductionDb;
    };
    const Case cases[] = {
        // exactly at the threshold: 1.5 / 0 / 0.75 / 5.55 x slope
        { 0, 0.0f, 1.5f * slope },
        { 1, 0.0f, 0.0f },
        { 2, 0.0f, 0.75f * slope },
        { 3, 0.0f, 12.0f * std::tanh(0.5f) * slope },
        // below the knees nothing, far above them the full slope (tape saturates at 12 x slope)
        { 0, -6.0f, 0.0f },
        { 1, -0.1f, 0.0f },
        { 2, -3.0f, 0.0f },
        { 3, -6.0f, 0.0f },
        { 0, 20.0f, 20.0f * slope },
        { 1, 20.0f, 20.0f * slope },
        { 2, 20.0f, 20.0f * slope },
        { 3, 200.0f, 12.0f * slope },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.overDb << " dB over");
        EXPECT_NEAR(CompressorCore::wantedReductionDb(c.mode, c.overDb, slope), c.reductionDb, 1.0e-4f);
        EXPECT_EQ(CompressorCore::wantedReductionDb(c.mode, c.overDb, 0.0f), 0.0f);
    }
}

TEST(CompressorCoreCurve, RmsTopologiesSettleAtTheThresholdKnee)
{
    // A 1 kHz sine whose RMS sits at the threshold.
    const float slope = 0.75f;
    for (const auto& [mode, factor] : { std::pair { 0, 1.5f }, std::pair { 3, 12.0f * std::tanh(0.5f) } })
    {
        SCOPED_TRACE(mode);
        auto core = makeCore(mode, -20.0f, 4.0f);
        run(*core, ampdyn::sine(1000.0, rate, 48000, 0.1f * std::sqrt(2.0f)));
        EXPECT_NEAR(core->getGainReductionDb(), factor * slope, 0.05f);
    }
}

TEST(CompressorCoreCurve, PeakTopologiesIgnoreLowFrequencies)
{
    // FET and VCA detect the signal minus its 100 / 60 Hz low-pass: DC is not compressed, a
    // 5 kHz tone of the same level is.
    for (const int mode : { 1, 2 })
    {
        SCOPED_TRACE(mode);
        auto dcCore = makeCore(mode, -30.0f, 8.0f);
        run(*dcCore, std::vector<float>(48000, 0.5f));
        EXPECT_NEAR(dcCore->getGainReductionDb(), 0.0f, 1.0e-3f);

        auto toneCore = makeCore(mode, -30.0f, 8.0f);
        run(*toneCore, ampdyn::sine(5000.0, rate, 48000, 0.5f));
        EXPECT_GT(toneCore->getGainReductionDb(), 15.0f);
    }
}

TEST(CompressorCoreCurve, SteadyToneSettlesOnTheStaticCurve)
{
    // Opto, threshold -20, ratio 4, a 1 kHz tone at -8 dBFS RMS: 12 dB over, 9 dB of reduction.
    auto core = makeCore(0, -20.0f, 4.0f);
    const float amplitude = std::pow(10.0f, -8.0f / 20.0f) * std::sqrt(2.0f);
    const auto out = run(*core, ampdyn::sine(1000.0, rate, 96000, amplitude));
    EXPECT_NEAR(ampdyn::toDb(ampdyn::rms(out, 48000, 96000)), -17.0, 0.5);
    EXPECT_NEAR(core->getGainReductionDb(), 9.0f, 0.2f);
}

TEST(CompressorCoreTiming, EffectiveTimesPerTopology)
{
    struct Case
    {
        int mode;
        float attack, release;
        float effAttack, effRelease, slow;
    };
    const Case cases[] = {
        { 1, 10.0f, 100.0f, 0.5f, 100.0f, 800.0f },
        { 1, 100.0f, 100.0f, 0.8f, 100.0f, 800.0f },
        { 1, 0.1f, 100.0f, 0.02f, 100.0f, 800.0f },
        { 0, 1.0f, 300.0f, 8.0f, 300.0f, 1200.0f },
        { 2, 1.0f, 300.0f, 2.0f, 300.0f, 1200.0f },
        { 3, 1.0f, 50.0f, 5.0f, 120.0f, 800.0f },
        { 3, 30.0f, 300.0f, 30.0f, 300.0f, 1200.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " attack " << c.attack << " release " << c.release);
        const auto t = CompressorCore::effectiveTimes(c.mode, c.attack, c.release);
        EXPECT_NEAR(t.attackMs, c.effAttack, 1.0e-6f);
        EXPECT_NEAR(t.releaseMs, c.effRelease, 1.0e-4f);
        EXPECT_NEAR(t.slowReleaseMs, c.slow, 1.0e-3f);

        auto core = makeCore(c.mode, -20.0f, 4.0f, c.attack, c.release);
        EXPECT_NEAR(core->getAttackCoefficient(), std::exp(-1.0 / (0.001 * c.effAttack * rate)), 1.0e-5);
        EXPECT_NEAR(core->getReleaseCoefficient(), std::exp(-1.0 / (0.001 * c.effRelease * rate)), 1.0e-6);
        EXPECT_NEAR(core->getSlowReleaseCoefficient(), std::exp(-1.0 / (0.001 * c.slow * rate)), 1.0e-6);
    }
}

TEST(CompressorCoreSettings, OutOfRangeSettingsAreHeld)
{
    auto core = makeCore(7, -90.0f, 0.2f, 0.0f, 0.0f, 40.0f);
    EXPECT_EQ(core->getMode(), 3);
    EXPECT_EQ(core->getThreshold(), -60.0f);
    EXPECT_EQ(core->getRatio(), 1.0f);
    EXPECT_EQ(core->getAttack(), 0.01f);
    EXPECT_EQ(core->getRelease(), 1.0f);
    EXPECT_EQ(core->getMakeup(), 24.0f);

    core->updateParameters(-2, 5.0f, 4.0f, 10.0f, 100.0f, -3.0f);
    EXPECT_EQ(core->getMode(), 0);
    EXPECT_EQ(core->getThreshold(), 0.0f);
    EXPECT_EQ(core->getMakeup(), 0.0f);

    core->prepare(512, 0.0);
    EXPECT_EQ(core->getSampleRate(), 44100.0);
}

TEST(CompressorCoreGain, MakeupGlidesToItsTargetIn20ms)
{
    // VCA with the threshold at 0 dB and a -40 dB signal: no reduction, no colour, so the
    // output over the input is the makeup alone.
    auto core = makeCore(2, 0.0f, 4.0f, 10.0f, 100.0f, 30.0f); // held at 24 dB
    const auto in = ampdyn::sine(1000.0, rate, 4800, 0.01f);
    const auto out = run(*core, in);
    const int ramp = static_cast<int>(0.02 * rate);
    EXPECT_LT(std::abs(out[10]), std::abs(in[10]) * 15.85f * 0.1f); // still ramping up from silence
    for (int i = ramp + 1; i < 4800; ++i)
        ASSERT_NEAR(out[static_cast<size_t>(i)], in[static_cast<size_t>(i)] * 15.8489f, 1.0e-4f);
}

TEST(CompressorCoreGain, NeverBoostsRightAfterConstruction)
{
    // Whatever the topology, the settings and the order of prepare and the first update, the
    // first 20 ms must never apply a gain above unity: threshold and ratio start at their
    // targets instead of gliding up from 0 (a ratio below 1 would expand upwards). A square
    // wave is loud from its first sample.
    struct Settings
    {
        float threshold, ratio, attack, release;
    };
    const int rampSamples = static_cast<int>(0.02 * rate);
    std::vector<float> square(static_cast<size_t>(rampSamples));
    for (int i = 0; i < rampSamples; ++i)
        square[static_cast<size_t>(i)] = (i / 24) % 2 == 0 ? 1.0f : -1.0f;

    for (const auto& set : { Settings { -20.0f, 4.0f, 10.0f, 100.0f }, Settings { -60.0f, 20.0f, 0.1f, 1.0f } })
    {
        for (int mode = 0; mode < 4; ++mode)
        {
            for (const bool updateFirst : { false, true })
            {
                SCOPED_TRACE(testing::Message() << "mode " << mode << ", threshold " << set.threshold
                                                << (updateFirst ? ", update first" : ", prepare first"));
                auto core = std::make_unique<CompressorCore>();
                if (updateFirst)
                    core->updateParameters(mode, set.threshold, set.ratio, set.attack, set.release, 0.0f);
                core->prepare(512, rate);
                if (! updateFirst)
                    core->updateParameters(mode, set.threshold, set.ratio, set.attack, set.release, 0.0f);

                juce::AudioBuffer<float> sample(2, 1);
                for (int i = 0; i < rampSamples; ++i)
                {
                    const float x = square[static_cast<size_t>(i)];
                    sample.setSample(0, 0, x);
                    sample.setSample(1, 0, x);
                    core->process(sample, 1);
                    ASSERT_GE(core->getGainReductionDb(), 0.0f) << "sample " << i;
                    ASSERT_LE(std::abs(sample.getSample(0, 0)), 1.0f) << "sample " << i;
                }
            }
        }
    }
}

TEST(CompressorCoreColour, RatioOneLeavesOnlyTheDrive)
{
    const auto in = ampdyn::sine(200.0, rate, 4800, 0.9f);
    for (int mode = 0; mode < 4; ++mode)
    {
        SCOPED_TRACE(mode);
        auto core = makeCore(mode, -60.0f, 1.0f);
        const auto out = run(*core, in);
        EXPECT_EQ(core->getGainReductionDb(), 0.0f);
        for (int i = 1000; i < 4800; ++i)
        {
            const float x = in[static_cast<size_t>(i)];
            const float expected = (mode == 1 || mode == 3) ? std::tanh(x) : x;
            ASSERT_NEAR(out[static_cast<size_t>(i)], expected, 1.0e-6f) << i;
        }
    }
}

TEST(CompressorCoreChannels, LinkedStereoAndMonoBuffers)
{
    // A mono buffer is compressed as the same signal on both sides.
    auto monoCore = makeCore(1, -30.0f, 8.0f);
    auto stereoCore = makeCore(1, -30.0f, 8.0f);
    const auto in = ampdyn::sine(500.0, rate, 2048, 0.8f);
    juce::AudioBuffer<float> mono(1, 2048);
    mono.copyFrom(0, 0, in.data(), 2048);
    monoCore->process(mono, 2048);
    const auto stereoOut = run(*stereoCore, in, 2048);
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ(mono.getSample(0, i), stereoOut[static_cast<size_t>(i)]);

    // Linked: a loud left channel compresses a quiet right channel by the same gain.
    auto linked = makeCore(2, -30.0f, 8.0f);
    juce::AudioBuffer<float> buffer(2, 9600);
    const auto loud = ampdyn::sine(500.0, rate, 9600, 0.8f);
    const auto quiet = ampdyn::sine(500.0, rate, 9600, 0.01f);
    buffer.copyFrom(0, 0, loud.data(), 9600);
    buffer.copyFrom(1, 0, quiet.data(), 9600);
    linked->process(buffer, 9600);
    const double leftGain = ampdyn::rms(buffer.getReadPointer(0) + 4800, 4800) / ampdyn::rms(loud, 4800, 9600);
    const double rightGain = ampdyn::rms(buffer.getReadPointer(1) + 4800, 4800) / ampdyn::rms(quiet, 4800, 9600);
    EXPECT_LT(leftGain, 0.3);
    EXPECT_NEAR(rightGain, leftGain, 0.01);
}

TEST(CompressorCoreRobustness, RecoversFromNonFiniteInput)
{
    for (int mode = 0; mode < 4; ++mode)
    {
        SCOPED_TRACE(mode);
        auto core = makeCore(mode, -20.0f, 4.0f);
        auto poisoned = ampdyn::sine(1000.0, rate, 512, 0.5f);
        poisoned[100] = std::numeric_limits<float>::quiet_NaN();
        poisoned[200] = std::numeric_limits<float>::infinity();
        run(*core, poisoned);

        auto fresh = makeCore(mode, -20.0f, 4.0f);
        const auto tone = ampdyn::sine(1000.0, rate, 48000, 0.5f);
        const auto recovered = run(*core, tone);
        const auto reference = run(*fresh, tone);
        ASSERT_TRUE(ampdyn::allFinite(recovered.data(), 48000));
        EXPECT_NEAR(ampdyn::rms(recovered, 24000, 48000), ampdyn::rms(reference, 24000, 48000), 1.0e-4);

        // Huge but finite samples are simply very loud: the output stays finite.
        auto spikes = ampdyn::sine(1000.0, rate, 512, 0.5f);
        spikes[10] = 3.0e38f;
        spikes[20] = -3.0e38f;
        const auto out = run(*core, spikes);
        EXPECT_TRUE(ampdyn::allFinite(out.data(), 512));
    }
}

TEST(CompressorCoreRobustness, SameSamplesWhateverTheBlockLength)
{
    // Plucks that swing the envelope through attack and both releases, with a finite sample
    // that overflows the detector halfway: the output must not depend on where blocks (or the
    // core's own chunks) start, also across the makeup's glide at the beginning.
    std::vector<float> signal = ampdyn::sine(220.0, rate, 24000, 0.8f);
    const auto hiss = ampdyn::noise(24000, 0.05f);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = signal[i] * std::exp(-static_cast<float>(i % 6000) / 1500.0f) + hiss[i];
    signal[12345] = 3.0e38f;
    for (int mode = 0; mode < 4; ++mode)
    {
        SCOPED_TRACE(mode);
        auto whole = makeCore(mode, -30.0f, 6.0f, 10.0f, 100.0f, 6.0f);
        const auto reference = run(*whole, signal, 512);
        for (const int blockSize : { 1, 37, 64, 300 })
        {
            SCOPED_TRACE(blockSize);
            auto core = makeCore(mode, -30.0f, 6.0f, 10.0f, 100.0f, 6.0f);
            const auto out = run(*core, signal, blockSize);
            int firstDifference = -1;
            for (size_t i = 0; i < out.size() && firstDifference < 0; ++i)
                if (out[i] != reference[i])
                    firstDifference = static_cast<int>(i);
            EXPECT_EQ(firstDifference, -1);
        }
    }
}

TEST(CompressorCoreChannels, OneSignalOnBothSidesAsTwoSignals)
{
    // One signal on both sides is compressed once for both. A right channel of the negated signal
    // gives the linked detector the same levels but is not the same bits, so it runs the two
    // channels side by side: the left channel must come out the same, in every topology, across
    // a finite overflow and the makeup's glide.
    std::vector<float> signal = ampdyn::sine(220.0, rate, 24000, 0.8f);
    const auto hiss = ampdyn::noise(24000, 0.05f);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = signal[i] * std::exp(-static_cast<float>(i % 6000) / 1500.0f) + hiss[i];
    signal[12345] = 3.0e38f;
    std::vector<float> negated(signal.size());
    std::transform(signal.begin(), signal.end(), negated.begin(), [](float x) { return -x; });
    for (int mode = 0; mode < 4; ++mode)
        for (const int blockSize : { 37, 512 })
        {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", blocks of " << blockSize);
            auto once = makeCore(mode, -30.0f, 6.0f, 10.0f, 100.0f, 6.0f);
            auto twice = makeCore(mode, -30.0f, 6.0f, 10.0f, 100.0f, 6.0f);
            juce::AudioBuffer<float> same(2, blockSize), apart(2, blockSize);
            for (size_t start = 0; start < signal.size(); start += static_cast<size_t>(blockSize))
            {
                const int n = static_cast<int>(std::min(signal.size() - start, static_cast<size_t>(blockSize)));
                same.copyFrom(0, 0, signal.data() + start, n);
                same.copyFrom(1, 0, signal.data() + start, n);
                apart.copyFrom(0, 0, signal.data() + start, n);
                apart.copyFrom(1, 0, negated.data() + start, n);
                once->process(same, n);
                twice->process(apart, n);
                for (int i = 0; i < n; ++i)
                {
                    ASSERT_EQ(same.getSample(0, i), apart.getSample(0, i)) << start + static_cast<size_t>(i);
                    ASSERT_EQ(same.getSample(1, i), same.getSample(0, i)) << start + static_cast<size_t>(i);
                }
            }
            EXPECT_EQ(once->getGainReductionDb(), twice->getGainReductionDb());
        }
}

namespace
{
struct CompressorNodeFixture
{
    CompressorNodeFixture(int mode, float thresholdDb, float ratio, float makeupDb = 0.0f)
    {
        node.prepare(rate, 512);
        core->updateParameters(mode, thresholdDb, ratio, 10.0f, 100.0f, makeupDb);
    }

    /** Feeds left and right through the node in 512-sample blocks; returns the output. */
    juce::AudioBuffer<float> run(const std::vector<float>& left, const std::vector<float>& right)
    {
        juce::AudioBuffer<float> out(2, static_cast<int>(left.size()));
        juce::MidiBuffer midi;
        for (size_t start = 0; start < left.size(); start += 512)
        {
            const int n = static_cast<int>(std::min<size_t>(512, left.size() - start));
            node.clearInputs();
            node.getInputBuffer(0)->copyFrom(0, 0, left.data() + start, n);
            node.getInputBuffer(0)->copyFrom(1, 0, right.data() + start, n);
            node.process(n, midi, 120.0f, 0.0);
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom(ch, static_cast<int>(start), *node.getOutputBuffer(), ch, 0, n);
        }
        return out;
    }

    std::unique_ptr<CompressorCore> core = std::make_unique<CompressorCore>();
    Kordo::Engine::CompressorNode node { core.get() };
};
} // namespace

TEST(CompressorNodeMeter, ReportsOutputOverInputPeak)
{
    CompressorNodeFixture f(0, -20.0f, 4.0f);
    const float amplitude = std::pow(10.0f, -8.0f / 20.0f) * std::sqrt(2.0f);
    const auto tone = ampdyn::sine(1000.0, rate, 96000, amplitude);
    f.run(tone, tone);
    EXPECT_NEAR(f.node.getGainReduction(), 0.355f, 0.02f);

    // Makeup that restores the level reads as no reduction.
    f.core->updateParameters(0, -20.0f, 4.0f, 10.0f, 100.0f, 9.5f);
    f.run(tone, tone);
    EXPECT_EQ(f.node.getGainReduction(), 1.0f);
}

TEST(CompressorNodeBypass, PassesBothChannelsAndReportsNoReduction)
{
    CompressorNodeFixture f(1, -40.0f, 20.0f);
    f.node.setBypassed(true);
    const auto left = ampdyn::sine(300.0, rate, 2048, 0.9f);
    const auto right = ampdyn::noise(2048, 0.7f);
    const auto out = f.run(left, right);
    for (int i = 0; i < 2048; ++i)
    {
        ASSERT_EQ(out.getSample(0, i), left[static_cast<size_t>(i)]);
        ASSERT_EQ(out.getSample(1, i), right[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(f.node.getGainReduction(), 1.0f);
    EXPECT_TRUE(f.node.isBypassed());
}

TEST(CompressorNodeInterface, PortsIdAndOversizedBlocks)
{
    CompressorNodeFixture f(0, -20.0f, 4.0f);
    const auto ports = f.node.getPorts();
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].direction, 0);
    EXPECT_EQ(ports[0].label, "In (Stereo)");
    EXPECT_EQ(ports[1].direction, 1);
    EXPECT_EQ(ports[1].label, "Out (Stereo)");
    EXPECT_EQ(f.node.getId(), "comp");
    EXPECT_EQ(f.node.getNumInputs(), 1);
    EXPECT_EQ(f.node.getLatencySamples(), 0);

    // A block longer than prepared is skipped: the output keeps the previous block.
    const auto tone = ampdyn::sine(300.0, rate, 512, 0.5f);
    f.run(tone, tone);
    const juce::AudioBuffer<float> before(*f.node.getOutputBuffer());
    juce::MidiBuffer midi;
    f.node.process(1024, midi, 120.0f, 0.0);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(f.node.getOutputBuffer()->getSample(0, i), before.getSample(0, i));
}
