/*
 * Checks an overdrive pedal both by its sound and by the filter values it exposes. Settings travel
 * in a ParameterSnapshot to updateParameters, which sets up a tightness high-pass, a mid bell, a
 * tone filter and a gain; process then rewrites a mono buffer in place. The tests depend on that
 * order, because a pedal that has had no update passes its input unchanged. Coefficients are
 * compared with formulas worked out here, while ceilings and filter slopes are measured on noise
 * and sines run through the pedal.
 */
#include "dsp/amp/OverdrivePedal.h"
#include "core/ParameterSnapshot.h"
#include "tests/dsp/PedalSignalKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
using Kordo::DSP::OverdrivePedal;

// The returned function holds a reference, so the pedal must outlive it. Its filter states carry
// on from one call to the next.
std::function<void(float*, int)> driveProcess(OverdrivePedal& drive)
{
    return [&drive](float* x, int n) { drive.process(x, n); };
}

// Type 0 takes its tightness and mid filters from the user's settings, while 1 and 2 have fixed
// voicings. Fields not set here keep the snapshot's defaults.
ParameterSnapshot enabledSnapshot(int type)
{
    ParameterSnapshot s;
    s.driveEnabled = true;
    s.driveType = type;
    return s;
}

// Worked out in double and rounded once at the end, so EXPECT_FLOAT_EQ can hold it to a few units
// in the last place. For example, 1600 Hz at 44100 Hz gives tan(0.114), about 0.1145.
float expectedG(double frequency, double sampleRate)
{
    return static_cast<float>(std::tan(juce::MathConstants<double>::pi * frequency / sampleRate));
}

// Makes the tone filter transparent (a high-pass that was never set up passes its input), so the
// clipper's own output can be observed.
void bypassToneFilter(OverdrivePedal& drive)
{
    // Call this after updateParameters: the first update sets up the tone filter and would undo
    // the bypass.
    drive.toneFilter = MultiModeSvf {};
    drive.toneFilter.response = MultiModeSvf::highPass;
}
} // namespace

TEST(OverdrivePedal, DisabledPedalIsBitExact)
{
    auto input = pedal_kit::noise(4096, 2.0f);
    // Flushing denormals to zero, or multiplying by anything but 1, would change these bits, and
    // the memcmp below would see it.
    input[5] = 1.0e-40f; // a denormal must survive too

    OverdrivePedal neverUpdated;
    auto a = input;
    neverUpdated.process(a.data(), 4096);
    EXPECT_EQ(std::memcmp(a.data(), input.data(), input.size() * sizeof(float)), 0);

    OverdrivePedal disabled;
    auto s = enabledSnapshot(2);
    s.driveEnabled = false;
    // Full gain on the hard type, so that any processing that slipped through would show clearly.
    s.driveGain = 1.0f;
    disabled.updateParameters(s, 44100.0);
    auto b = input;
    disabled.process(b.data(), 4096);
    EXPECT_EQ(std::memcmp(b.data(), input.data(), input.size() * sizeof(float)), 0);
    EXPECT_EQ(disabled.toneFilter.s1, 0.0f); // no filter state moved
}

TEST(OverdrivePedal, ClipperCeilingPerType)
{
    struct Case
    {
        int type;
        float ceiling;
    };
    for (const auto& c : { Case { 2, std::tanh(1.2f) }, Case { 0, 1.0f }, Case { 1, 1.0f } })
    {
        OverdrivePedal drive;
        auto s = enabledSnapshot(c.type);
        // Full drive is a gain of 50, which together with noise of amplitude 50 pushes the clipper
        // far into saturation.
        s.driveGain = 1.0f;
        drive.updateParameters(s, 44100.0);
        bypassToneFilter(drive);

        const auto out = pedal_kit::runMono(driveProcess(drive), pedal_kit::noise(44100, 50.0f), 512);
        // The upper bound alone would also pass for silence; the second check shows that the
        // ceiling is really reached.
        EXPECT_LE(pedal_kit::peak(out), c.ceiling) << "type " << c.type;
        EXPECT_GT(pedal_kit::peak(out), c.ceiling - 1.0e-3f) << "type " << c.type;
    }
    EXPECT_NEAR(OverdrivePedal::hardClipCeiling(), 0.8337f, 1.0e-4f);
}

TEST(OverdrivePedal, ToneLowPassIsThreeDbDownAtItsCorner)
{
    struct Case
    {
        float tone;
        double cornerHz;
    };
    // The corner runs linearly from 600 Hz at tone 0 to 600 + 6600 = 7200 Hz at tone 1.
    for (const auto& c : { Case { 0.0f, 600.0 }, Case { 1.0f, 7200.0 } })
    {
        // Gain 1, a quiet input (tanh is linear there), a low tightness high-pass and a flat mid
        // bell: what is left is the tone filter.
        OverdrivePedal drive;
        auto s = enabledSnapshot(0);
        s.driveGain = 0.0f;
        s.driveTone = c.tone;
        s.driveHpf = 100.0f;
        s.driveMidGain = 0.0f;
        drive.updateParameters(s, 44100.0);
        EXPECT_NEAR(pedal_kit::sineGainDb(driveProcess(drive), c.cornerHz, 44100.0, 0.001f), -3.0, 0.15) << "tone " << c.tone;
        const double octaveBelow = pedal_kit::sineGainDb(driveProcess(drive), c.cornerHz / 2.0, 44100.0, 0.001f);
        // A first-order low-pass would already be down about 1 dB an octave below its corner, so
        // this bound demands a steeper filter with a flatter passband.
        EXPECT_GT(octaveBelow, -0.5) << "tone " << c.tone;
        EXPECT_LT(octaveBelow, 0.0) << "tone " << c.tone;
    }
}

TEST(OverdrivePedal, FirstUpdateSetsUpAllThreeFilters)
{
    for (int type : { 0, 1, 2 })
    {
        OverdrivePedal drive;
        auto s = enabledSnapshot(type);
        drive.updateParameters(s, 48000.0);
        for (const auto* f : { &drive.tightFilter, &drive.midFilter, &drive.toneFilter })
            EXPECT_EQ(f->sampleRate, 48000.0) << "type " << type;

        const double tightHz = type == 2 ? 250.0 : (type == 1 ? 720.0 : s.driveHpf);
        EXPECT_FLOAT_EQ(drive.tightFilter.g, expectedG(tightHz, 48000.0)) << "type " << type;
        EXPECT_EQ(drive.midFilter.response, MultiModeSvf::bell);
        EXPECT_FLOAT_EQ(drive.toneFilter.g, expectedG(600.0 + 6600.0 * s.driveTone, 48000.0));
        // Drive 0 to 1 maps linearly to a gain of 1 to 50; 0.5 gives 25.5.
        EXPECT_FLOAT_EQ(drive.gain, 1.0f + 49.0f * s.driveGain);
    }

    // The fixed voicings' mid bells: Green +8 dB at 1600 Hz, Q 0.707; Hard +3 dB at 1000 Hz,
    // damping 2.
    OverdrivePedal green, hard;
    green.updateParameters(enabledSnapshot(1), 44100.0);
    hard.updateParameters(enabledSnapshot(2), 44100.0);
    // A is the bell's gain as an amplitude ratio, 10^(dB/20): 8 dB gives 10^0.4, about 2.51, and 3
    // dB gives 10^0.15, about 1.41.
    EXPECT_FLOAT_EQ(green.midFilter.A, std::pow(10.0f, 0.4f));
    EXPECT_FLOAT_EQ(green.midFilter.g, expectedG(1600.0, 44100.0));
    EXPECT_FLOAT_EQ(hard.midFilter.A, std::pow(10.0f, 0.15f));
    EXPECT_FLOAT_EQ(hard.midFilter.k, 2.0f);
}

TEST(OverdrivePedal, StandardFiltersMoveOnlyBeyondTheirThresholds)
{
    struct Case
    {
        const char* what;
        std::function<void(ParameterSnapshot&, float)> change;
        float below;
        float beyond;
    };
    // Each case moves one setting by a step that must be ignored, then to a total that must be
    // taken up.
    const std::vector<Case> cases {
        { "driveHpf", [](ParameterSnapshot& s, float d) { s.driveHpf += d; }, 0.05f, 0.2f },
        { "driveMidFreq", [](ParameterSnapshot& s, float d) { s.driveMidFreq += d; }, 0.05f, 0.2f },
        { "driveMidGain", [](ParameterSnapshot& s, float d) { s.driveMidGain += d; }, 0.005f, 0.02f },
        { "driveMidQ", [](ParameterSnapshot& s, float d) { s.driveMidQ += d; }, 0.005f, 0.02f },
    };
    for (const auto& c : cases)
    {
        OverdrivePedal drive;
        auto s = enabledSnapshot(0);
        drive.updateParameters(s, 44100.0);
        const auto tightBefore = drive.tightFilter;
        const auto midBefore = drive.midFilter;

        c.change(s, c.below);
        drive.updateParameters(s, 44100.0);
        EXPECT_EQ(drive.tightFilter.g, tightBefore.g) << c.what;
        EXPECT_EQ(drive.midFilter.g, midBefore.g) << c.what;
        EXPECT_EQ(drive.midFilter.A, midBefore.A) << c.what;
        EXPECT_EQ(drive.midFilter.k, midBefore.k) << c.what;

        // Adds only the remainder, so the setting ends up exactly "beyond" away from the value the
        // filters were built with: 0.05 + 0.15 = 0.2 for driveHpf.
        c.change(s, c.beyond - c.below);
        drive.updateParameters(s, 44100.0);
        EXPECT_FLOAT_EQ(drive.tightFilter.g, expectedG(s.driveHpf, 44100.0)) << c.what;
        EXPECT_FLOAT_EQ(drive.midFilter.g, expectedG(s.driveMidFreq, 44100.0)) << c.what;
        EXPECT_FLOAT_EQ(drive.midFilter.A, static_cast<float>(std::pow(10.0, s.driveMidGain / 20.0))) << c.what;
        EXPECT_FLOAT_EQ(drive.midFilter.k, 1.0f / s.driveMidQ) << c.what;
    }
}

TEST(OverdrivePedal, FixedVoicingsIgnoreTheUserFiltersUntilStandardReturns)
{
    OverdrivePedal drive;
    auto s = enabledSnapshot(1);
    drive.updateParameters(s, 44100.0);
    const float greenTightG = drive.tightFilter.g;

    s.driveHpf = 1500.0f;
    s.driveMidFreq = 2500.0f;
    s.driveMidGain = -10.0f;
    s.driveMidQ = 3.0f;
    drive.updateParameters(s, 44100.0);
    EXPECT_EQ(drive.tightFilter.g, greenTightG);
    EXPECT_FLOAT_EQ(drive.midFilter.A, std::pow(10.0f, 0.4f));

    // The user's values changed while the Green voicing was active and do not change again here,
    // so the switch of type itself must bring them into the filters.
    s.driveType = 0;
    drive.updateParameters(s, 44100.0);
    EXPECT_FLOAT_EQ(drive.tightFilter.g, expectedG(1500.0, 44100.0));
    EXPECT_FLOAT_EQ(drive.midFilter.g, expectedG(2500.0, 44100.0));
    EXPECT_FLOAT_EQ(drive.midFilter.k, 1.0f / 3.0f);
}

TEST(OverdrivePedal, NewSampleRateResetsAllFiltersKeepingTheirStates)
{
    OverdrivePedal drive;
    auto s = enabledSnapshot(2);
    drive.updateParameters(s, 44100.0);
    auto noise = pedal_kit::noise(512, 0.5f);
    drive.process(noise.data(), 512);
    const float toneStateBefore = drive.toneFilter.s1;
    // With a zero state here, the later check that the rate change did not clear it would prove
    // nothing.
    ASSERT_NE(toneStateBefore, 0.0f);

    drive.updateParameters(s, 44100.05); // within 0.1 Hz: nothing is redone
    EXPECT_EQ(drive.toneFilter.sampleRate, 44100.0);

    // Even the fixed voicings need new coefficients, because g depends on the ratio of corner to
    // sample rate.
    drive.updateParameters(s, 96000.0);
    for (const auto* f : { &drive.tightFilter, &drive.midFilter, &drive.toneFilter })
        EXPECT_EQ(f->sampleRate, 96000.0);
    // States are rescaled by the ratio of the filter's old and new g, not cleared.
    EXPECT_NE(drive.toneFilter.s1, 0.0f);

    // Clears the signal state but keeps the rate the filter was set up for.
    drive.reset();
    EXPECT_EQ(drive.toneFilter.s1, 0.0f);
    EXPECT_EQ(drive.toneFilter.sampleRate, 96000.0);
}
