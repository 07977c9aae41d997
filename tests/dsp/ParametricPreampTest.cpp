#include "dsp/amp/ParametricPreamp.h"
#include "core/ParameterSnapshot.h"
#include "ShortBlockStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

using Kordo::DSP::ParametricPreamp;

namespace
{
constexpr double preampTestRate = 192000.0; // 48 kHz at the default 4x oversampling

// Every EQ flat and the tone stack centred: what is left is the input stage and the clip stages.
ParameterSnapshot preampFlatSnapshot()
{
    ParameterSnapshot s;
    s.preEqHpfEnabled = false;
    s.preEqP1Gain = 0.0f;
    s.preEqP2Gain = 0.0f;
    s.preEqLsGain = 0.0f;
    s.stringGauge = 0.5f;
    s.tsBass = s.tsMid = s.tsTreble = s.tsPresence = 0.5f;
    s.deepEnabled = false;
    s.nuclearMode = ParametricPreamp::boutique;
    return s;
}

std::vector<float> preampSine(double hz, double rate, int n, float amplitude)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * i / rate));
    return v;
}

/** What the DC blocker ending the preamp does at a frequency, in dB (two first-order high-passes). */
double dcBlockerDb(double hz)
{
    const double pole = std::exp(-2.0 * M_PI * Kordo::DSP::DcBlocker::cutoffHz / preampTestRate);
    const std::complex<double> z = std::polar(1.0, -2.0 * M_PI * hz / preampTestRate);
    return 40.0 * std::log10(std::abs((1.0 - z) / (1.0 - pole * z)));
}

float preampPeak(const std::vector<float>& v, size_t from)
{
    float p = 0.0f;
    for (size_t i = from; i < v.size(); ++i)
        p = std::max(p, std::abs(v[i]));
    return p;
}

// The level a constant comes out at, read at the first sample of a step from rest: the preamp's
// DC blocker lets no constant through for long, and every other filter of the flat snapshot is
// unity from the first sample.
float preampStepLevel(ParametricPreamp& preamp, float level)
{
    std::vector<float> block(64, level);
    preamp.process(block.data(), static_cast<int>(block.size()));
    return block.front();
}
} // namespace

TEST(ParametricPreampTest, CleanPathPassesSignalUnchanged)
{
    struct Case { const char* name; float gain; float ampBypass; float preampBypass; };
    const Case cases[] = {
        { "gain at 0.05", 0.05f, 0.0f, 0.0f },
        { "gain 0", 0.0f, 0.0f, 0.0f },
        { "amp bypass at full gain", 1.0f, 1.0f, 0.0f },
        { "preamp bypass at full gain", 1.0f, 0.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        auto s = preampFlatSnapshot();
        s.preampGain = c.gain;
        s.ampBypass = c.ampBypass;
        s.preampBypass = c.preampBypass;
        s.clipStages = 8;
        ParametricPreamp preamp;
        preamp.updateParameters(s, preampTestRate);

        // Unchanged but for the DC blocker that ends the preamp.
        auto input = preampSine(440.0, preampTestRate, 48000, 0.8f);
        auto output = input;
        preamp.process(output.data(), static_cast<int>(output.size()));
        Kordo::DSP::DcBlocker blocker;
        blocker.setSampleRate(preampTestRate);
        blocker.process(input.data(), static_cast<int>(input.size()));
        float worst = 0.0f;
        for (size_t i = 24000; i < output.size(); ++i)
            worst = std::max(worst, std::abs(output[i] - input[i]));
        EXPECT_LT(worst, 1.0e-5f) << c.name;
    }
}

TEST(ParametricPreampTest, InputStageShapesByEngineEvenWithoutClipping)
{
    // No clip stage runs at gain 0, but Nuclear still multiplies by 2.5 and Hot-Rod still bends.
    struct Case { int engine; float in; float expected; };
    const Case cases[] = {
        { ParametricPreamp::boutique, 0.5f, 0.5f },
        { ParametricPreamp::nuclear, 0.5f, 1.25f },
        { ParametricPreamp::hotRod, 0.5f, 1.4f * std::tanh(0.35f) },
        { ParametricPreamp::hotRod, -2.0f, 1.4f * std::tanh(-1.4f) },
    };
    for (const auto& c : cases)
    {
        auto s = preampFlatSnapshot();
        s.preampGain = 0.0f;
        s.nuclearMode = c.engine;
        ParametricPreamp preamp;
        preamp.updateParameters(s, preampTestRate);
        EXPECT_NEAR(preampStepLevel(preamp, c.in), c.expected, 1.0e-4f) << "engine " << c.engine << " in " << c.in;
    }
}

TEST(ParametricPreampTest, StageDriveSharesFortyDecibelsAmongStages)
{
    struct Case { int clipStages; float gain; int expectedStages; float expectedDrive; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        { 4, 1.0f, 4, 3.1623f },
        { 1, 1.0f, 1, 100.0f },
        { 8, 0.5f, 8, std::pow(10.0f, 1.0f / 8.0f) },
        { 0, 1.0f, 1, 100.0f },   // below the range: one stage
        { -3, 1.0f, 1, 100.0f },
        { 12, 1.0f, 8, std::pow(100.0f, 1.0f / 8.0f) }, // above: eight
        { 4, nan, 4, 1.0f },      // non-finite gain: unity drive
        { 4, inf, 4, 1.0f },
    };
    for (const auto& c : cases)
    {
        auto s = preampFlatSnapshot();
        s.clipStages = c.clipStages;
        s.preampGain = c.gain;
        ParametricPreamp preamp;
        preamp.updateParameters(s, preampTestRate);
        ASSERT_EQ(preamp.numStages, c.expectedStages) << c.clipStages;
        for (int i = 0; i < preamp.numStages; ++i)
        {
            const auto& stage = preamp.stages[static_cast<size_t>(i)];
            EXPECT_NEAR(stage.drive, c.expectedDrive, 1.0e-3f * c.expectedDrive) << c.clipStages << " stage " << i;
            EXPECT_EQ(stage.clipType, i % 2 == 0 ? 1 : 2) << "stage " << i;
        }
    }
}

TEST(ParametricPreampTest, BoutiquePadsStagesOnlyAboveSevenTenths)
{
    // DC with bias tracking off and the inter-stage low-pass off, so the stage chain can be
    // followed by hand: stage 1 is tanh(d x), stage 2 removes tanh(0) = 0 and so is tanh too.
    auto chain = [](float gain, bool hotInput)
    {
        const float d = std::pow(std::pow(100.0f, gain), 0.5f);
        float x = 0.3f;
        if (hotInput)
            x = 1.4f * std::tanh(0.7f * x);
        x = std::tanh(d * x);
        if (hotInput)
            x *= 0.89f;
        return std::tanh(d * x);
    };
    for (float gain : { 0.7f, std::nextafter(0.7f, 1.0f), 0.9f })
    {
        auto s = preampFlatSnapshot();
        s.preampGain = gain;
        s.clipStages = 2;
        s.biasAmount = 0.0f;
        s.interStageLpf = 0.0f;
        ParametricPreamp preamp;
        preamp.updateParameters(s, preampTestRate);
        EXPECT_NEAR(preampStepLevel(preamp, 0.3f), chain(gain, gain > 0.7f), 1.0e-4f) << "gain " << gain;
    }
}

TEST(ParametricPreampTest, ToneStackAndDeepShelfReachTheirGains)
{
    struct Case { const char* name; float tsBass; float tsTreble; bool deep; float deepGain; double hz; double expectedDb; double tol; };
    const Case cases[] = {
        { "bass full", 1.0f, 0.5f, false, 0.0f, 20.0, 12.0, 0.3 },
        { "bass off", 0.0f, 0.5f, false, 0.0f, 5.0, -12.0, 0.3 }, // cuts of this shelf form settle further below the corner
        { "treble full", 0.5f, 1.0f, false, 0.0f, 18000.0, 12.0, 0.6 },
        { "deep +9 dB", 0.5f, 0.5f, true, 9.0f, 20.0, 9.0, 0.4 },
        { "deep off ignores its gain", 0.5f, 0.5f, false, 9.0f, 20.0, 0.0, 0.1 },
    };
    for (const auto& c : cases)
    {
        auto s = preampFlatSnapshot();
        s.preampGain = 0.0f; // linear preamp
        s.tsBass = c.tsBass;
        s.tsTreble = c.tsTreble;
        s.tsTrebleFreq = 2000.0f;
        s.deepEnabled = c.deep;
        s.deepFreq = 80.0f;
        s.deepGain = c.deepGain;
        ParametricPreamp preamp;
        preamp.updateParameters(s, preampTestRate);
        const int n = static_cast<int>(preampTestRate); // one second
        auto v = preampSine(c.hz, preampTestRate, n, 0.1f);
        preamp.process(v.data(), n);
        const double db = 20.0 * std::log10(preampPeak(v, static_cast<size_t>(n / 2)) / 0.1);
        EXPECT_NEAR(db - dcBlockerDb(c.hz), c.expectedDb, c.tol) << c.name;
    }
}

TEST(ParametricPreampTest, DeepAndHighPassFollowOnlyWhileSwitchedOn)
{
    // While the deep filter is off its settings are not applied; switching it on sets it up at once.
    auto s = preampFlatSnapshot();
    s.deepEnabled = false;
    s.deepGain = 12.0f;
    s.preEqHpfEnabled = false;
    s.preEqHpfFreq = 400.0f;
    ParametricPreamp preamp;
    preamp.updateParameters(s, preampTestRate);
    EXPECT_FLOAT_EQ(preamp.deepFilter.A, 1.0f);
    EXPECT_FLOAT_EQ(preamp.preEqHighPass.g, 0.0f);

    s.deepEnabled = true;
    s.preEqHpfEnabled = true;
    preamp.updateParameters(s, preampTestRate);
    EXPECT_NEAR(preamp.deepFilter.A, std::pow(10.0f, 12.0f / 20.0f), 1.0e-4f);
    EXPECT_GT(preamp.preEqHighPass.g, 0.0f);

    // Switched off again, a new gain leaves the stored design alone.
    s.deepEnabled = false;
    s.deepGain = -6.0f;
    preamp.updateParameters(s, preampTestRate);
    EXPECT_NEAR(preamp.deepFilter.A, std::pow(10.0f, 12.0f / 20.0f), 1.0e-4f);
}

TEST(ParametricPreampTest, PresenceCornerIsTwiceTheTrebleCornerWithinNyquist)
{
    struct Case { float trebleHz; double expectedPresenceHz; };
    const Case cases[] = { { 2000.0f, 4000.0 }, { 6000.0f, 12000.0 }, { 60000.0f, 0.49 * preampTestRate } };
    for (const auto& c : cases)
    {
        auto s = preampFlatSnapshot();
        s.tsTrebleFreq = c.trebleHz;
        ParametricPreamp preamp;
        preamp.updateParameters(s, preampTestRate);
        EXPECT_FLOAT_EQ(preamp.tonePresence.g, static_cast<float>(std::tan(M_PI * c.expectedPresenceHz / preampTestRate)))
            << c.trebleHz;
    }
}

TEST(ParametricPreampTest, ResetKeepsSettingsAndClearsState)
{
    auto s = preampFlatSnapshot();
    s.nuclearMode = ParametricPreamp::nuclear;
    s.preampGain = 0.9f;
    s.clipStages = 5;
    ParametricPreamp preamp;
    preamp.updateParameters(s, preampTestRate);
    auto v = preampSine(220.0, preampTestRate, 8192, 1.0f);
    preamp.process(v.data(), 8192);
    EXPECT_GT(preamp.envelopeSlow, 0.0f);

    preamp.reset();
    EXPECT_EQ(preamp.envelopeFast, 0.0f);
    EXPECT_EQ(preamp.envelopeSlow, 0.0f);
    EXPECT_EQ(preamp.engine, ParametricPreamp::nuclear);
    for (int i = 0; i < preamp.numStages; ++i)
    {
        EXPECT_EQ(preamp.stages[static_cast<size_t>(i)].engine, ParametricPreamp::nuclear);
        EXPECT_EQ(preamp.stages[static_cast<size_t>(i)].bias, 0.0f);
    }

    // Fresh and reset preamps with the same settings produce the same output.
    ParametricPreamp fresh;
    fresh.updateParameters(s, preampTestRate);
    auto a = preampSine(330.0, preampTestRate, 4096, 0.7f);
    auto b = a;
    preamp.process(a.data(), 4096);
    fresh.process(b.data(), 4096);
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_FLOAT_EQ(a[i], b[i]) << i;
}

TEST(ParametricPreampTest, OutputStaysFiniteForExtremeSettingsAndBadInput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<ParameterSnapshot> settings;
    for (int engine = 0; engine < 3; ++engine)
    {
        auto hot = preampFlatSnapshot();
        hot.nuclearMode = engine;
        hot.preampGain = 1.0f;
        hot.clipStages = 8;
        hot.biasAmount = 1.0f;
        hot.preEqHpfEnabled = true;
        hot.preEqP1Gain = hot.preEqP2Gain = 24.0f;
        hot.preEqP1Q = hot.preEqP2Q = 5.0f;
        hot.tsBass = hot.tsMid = hot.tsTreble = hot.tsPresence = 1.0f;
        hot.tsMidQ = 0.1f;
        hot.deepEnabled = true;
        hot.deepGain = 15.0f;
        hot.deepQ = 2.0f;
        hot.tsTrebleFreq = 1.0e6f; // presence corner far beyond Nyquist
        settings.push_back(hot);
    }
    auto broken = preampFlatSnapshot();
    broken.preampGain = nan;
    broken.tsBass = nan;
    broken.preEqP1Freq = inf;
    broken.deepEnabled = true;
    broken.deepQ = 0.0f;
    broken.biasAmount = inf;
    broken.nuclearMode = 17;
    settings.push_back(broken);

    for (size_t k = 0; k < settings.size(); ++k)
    {
        ParametricPreamp preamp;
        preamp.updateParameters(settings[k], preampTestRate);
        for (int blockSize : { 1, 7, 64, 4096 })
        {
            auto v = preampSine(110.0, preampTestRate, blockSize * 3, 4.0f);
            v[0] = nan;
            if (v.size() > 2)
                v[2] = -inf;
            for (int b = 0; b < 3; ++b)
                preamp.process(v.data() + b * blockSize, blockSize);
            for (float x : v)
                ASSERT_TRUE(std::isfinite(x)) << "setting " << k << " block " << blockSize;
        }
        // Back to sane input, the preamp still makes sound.
        if (k < 3)
        {
            auto v = preampSine(110.0, preampTestRate, 8192, 0.5f);
            preamp.process(v.data(), 8192);
            EXPECT_GT(preampPeak(v, 4096), 0.05f) << "setting " << k;
        }
    }
}

TEST(ParametricPreampTest, SilenceInGivesSilenceOut)
{
    auto s = preampFlatSnapshot();
    s.nuclearMode = ParametricPreamp::nuclear;
    s.preampGain = 1.0f;
    s.clipStages = 8;
    s.biasAmount = 1.0f;
    ParametricPreamp preamp;
    preamp.updateParameters(s, preampTestRate);
    std::vector<float> v(4096, 0.0f);
    preamp.process(v.data(), 4096);
    for (float x : v)
        ASSERT_EQ(x, 0.0f);
}

TEST(ParametricPreampTest, BiasedStagesLeaveNoOffset)
{
    // Full bias tracking leans every stage to one side; an odd stage count keeps the last
    // stage's offset uncompensated. Whatever they leave, the preamp's output carries no DC.
    for (const int engine : { ParametricPreamp::boutique, ParametricPreamp::hotRod, ParametricPreamp::nuclear })
    {
        auto s = preampFlatSnapshot();
        s.preampGain = 0.8f;
        s.biasAmount = 1.0f;
        s.clipStages = 3;
        s.nuclearMode = engine;
        ParametricPreamp preamp;
        preamp.updateParameters(s, preampTestRate);
        auto v = preampSine(110.0, preampTestRate, static_cast<int>(preampTestRate), 0.5f);
        preamp.process(v.data(), static_cast<int>(v.size()));
        // The last half second holds a whole number of periods of 110 Hz.
        double sum = 0.0;
        const size_t from = v.size() / 2;
        for (size_t i = from; i < v.size(); ++i)
            sum += v[i];
        EXPECT_LT(std::abs(sum / static_cast<double>(v.size() - from)), 1.0e-4) << "engine " << engine;
        EXPECT_GT(preampPeak(v, from), 0.1f);
    }
}

TEST(ParametricPreampTest, DcBlockerGivesTheSameStreamWhateverTheBlockSizes)
{
    // It steps two samples at a time; odd blocks end on a single step, which must carry the
    // state over as the pairs do.
    const auto input = preampSine(110.0, preampTestRate, 4099, 0.5f);
    Kordo::DSP::DcBlocker whole;
    whole.setSampleRate(preampTestRate);
    auto expected = input;
    whole.process(expected.data(), static_cast<int>(expected.size()));
    for (const int block : { 1, 3, 8, 33 })
    {
        Kordo::DSP::DcBlocker split;
        split.setSampleRate(preampTestRate);
        auto v = input;
        for (int start = 0; start < static_cast<int>(v.size()); start += block)
            split.process(v.data() + start, std::min(block, static_cast<int>(v.size()) - start));
        float worst = 0.0f;
        for (size_t i = 0; i < v.size(); ++i)
            worst = std::max(worst, std::abs(v[i] - expected[i]));
        EXPECT_LT(worst, 1.0e-6f) << "blocks of " << block;
    }
}

TEST(ParametricPreampTest, ShortBlocksGiveTheStreamOfLongOnes)
{
    // Small host blocks reach the preamp as a few samples at a time and take a path of their own;
    // every engine, with every filter on and a drive that moves mid-stream, must come out as one
    // long block does (up to the rounding of the filters' grouped steps, which the stages' drive
    // amplifies).
    struct Case
    {
        std::int32_t engine;
        float gain;
    };
    const Case cases[] = { { ParametricPreamp::boutique, 0.5f }, { ParametricPreamp::boutique, 0.9f },
                           { ParametricPreamp::hotRod, 0.6f }, { ParametricPreamp::nuclear, 0.8f },
                           { ParametricPreamp::boutique, 0.02f } };
    const auto input = preampSine(196.0, preampTestRate, 6000, 0.4f);
    for (const auto& c : cases)
    {
        ParameterSnapshot s;
        s.nuclearMode = c.engine;
        s.preampGain = c.gain;
        s.clipStages = 4;
        s.interStageLpf = 9000.0f;
        // The bias follows the level at each block's end, so it differs between block sizes by
        // design; without it the stream does not depend on them.
        s.biasAmount = 0.0f;
        s.preEqHpfEnabled = true;
        s.preEqP1Gain = 4.0f;
        s.preEqP2Gain = -3.0f;
        s.preEqLsGain = 2.0f;
        s.tsBass = 0.7f;
        s.tsMid = 0.3f;
        s.tsTreble = 0.6f;
        s.tsPresence = 0.8f;
        s.deepEnabled = true;
        s.deepGain = 5.0f;

        ParametricPreamp whole, split;
        whole.updateParameters(s, preampTestRate);
        split.updateParameters(s, preampTestRate);
        // A new drive ramps; both take it at the same sample.
        const float worst = shortBlockStreamDifference(whole, split, input,
                                                       [&](ParametricPreamp& preamp)
                                                       {
                                                           s.preampGain = std::min(1.0f, c.gain + 0.1f);
                                                           preamp.updateParameters(s, preampTestRate);
                                                       });
        EXPECT_LT(worst, 1.0e-4f) << "engine " << c.engine << ", gain " << c.gain;
    }
}
