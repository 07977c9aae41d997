#include "dsp/amp/FuzzPedal.h"
#include "tests/dsp/PedalSignalKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
std::function<void(float*, int)> fuzzProcess(Kordo::DSP::FuzzPedal& fuzz)
{
    return [&fuzz](float* x, int n) { fuzz.process(x, n); };
}
} // namespace

TEST(FuzzPedal, ToneMovesTheLowPassCornerFrom400HzTo12kHz)
{
    struct Case
    {
        float tone;
        double cornerHz;
    };
    for (const auto& c : { Case { 0.0f, 400.0 }, Case { 0.5f, 400.0 * std::sqrt(30.0) }, Case { 1.0f, 12000.0 } })
    {
        Kordo::DSP::FuzzPedal fuzz;
        fuzz.prepare(44100.0);
        fuzz.updateParameters(0.5f, c.tone);
        EXPECT_NEAR(fuzz.lowPassCoefficient(), std::exp(-2.0 * juce::MathConstants<double>::pi * c.cornerHz / 44100.0), 1.0e-5)
            << "tone " << c.tone;
    }

    Kordo::DSP::FuzzPedal fuzz;
    fuzz.prepare(44100.0);
    fuzz.updateParameters(0.5f, 0.5f);
    EXPECT_NEAR(fuzz.lowPassCoefficient(), 0.7319f, 1.0e-4f);

    // Heard as a darker tone: a quiet 5 kHz sine (linear region of the clipper) loses far more
    // at tone 0 than at tone 1.
    auto levelAt5k = [](float tone) {
        Kordo::DSP::FuzzPedal f;
        f.updateParameters(0.0f, tone);
        f.prepare(44100.0);
        return pedal_kit::sineGainDb(fuzzProcess(f), 5000.0, 44100.0, 0.001f);
    };
    EXPECT_LT(levelAt5k(0.0f), levelAt5k(1.0f) - 15.0);
}

TEST(FuzzPedal, OutputStaysBelowPointEight)
{
    Kordo::DSP::FuzzPedal fuzz;
    fuzz.updateParameters(1.0f, 1.0f); // pre-gain 16, brightest tone
    fuzz.prepare(44100.0);

    const auto out = pedal_kit::runMono(fuzzProcess(fuzz), pedal_kit::noise(44100, 10.0f), 256);
    EXPECT_LT(pedal_kit::peak(out), 0.8f);
    EXPECT_GT(pedal_kit::peak(out), 0.7f); // it really is driven hard

    // For absurd inputs the float clipper rounds to exactly 1, so the ceiling is reached but
    // never passed.
    const auto extreme = pedal_kit::runMono(fuzzProcess(fuzz), pedal_kit::noise(4096, 1.0e30f), 256);
    EXPECT_LE(pedal_kit::peak(extreme), 0.8f);
}

TEST(FuzzPedal, GainRampsFromOneToSixteen)
{
    Kordo::DSP::FuzzPedal fuzz;
    fuzz.updateParameters(0.0f, 0.5f);
    EXPECT_EQ(fuzz.gain.getCurrentValue(), 1.0f); // before prepare the update jumps
    fuzz.prepare(48000.0);

    fuzz.updateParameters(0.5f, 0.5f);
    EXPECT_EQ(fuzz.gain.getTargetValue(), 8.5f);
    fuzz.updateParameters(1.0f, 0.5f);
    EXPECT_EQ(fuzz.gain.getTargetValue(), 16.0f);

    std::vector<float> silence(959, 0.0f);
    fuzz.process(silence.data(), 959);
    EXPECT_TRUE(fuzz.gain.isSmoothing());
    fuzz.process(silence.data(), 1);
    EXPECT_FALSE(fuzz.gain.isSmoothing());
    EXPECT_EQ(fuzz.gain.getCurrentValue(), 16.0f);

    // reset clears the low-pass only; the ramp is untouched.
    fuzz.updateParameters(0.0f, 0.5f);
    fuzz.reset();
    EXPECT_EQ(fuzz.lowPassState, 0.0f);
    EXPECT_TRUE(fuzz.gain.isSmoothing());
}
