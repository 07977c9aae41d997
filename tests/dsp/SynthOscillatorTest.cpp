/*
 * Checks the oscillator's waveforms through its public phases and its sample() and advance()
 * calls. The helpers build one at a fixed rate, render it into a vector and measure how much of a
 * tone's spectrum lies off its harmonics. The tests then look at the saw's step, aliasing against
 * naive shapes, pulse width, behaviour far above the sample rate, and sync. Throughout, a sample
 * is read at the current phase first and the phase moves on afterwards, so index 0 of a render
 * belongs to the starting phase.
 */
#include "dsp/effects/SynthOscillator.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using Kordo::DSP::SynthOscillator;

namespace
{
// Some tests count on this value: 44100 samples stand for one second, 401 for one 110 Hz period,
// and the sync test divides by 44100 directly.
constexpr double rate = 44100.0;

SynthOscillator oscillator(int waveform, float hz)
{
    SynthOscillator osc;
    osc.prepare(rate);
    osc.waveform = waveform;
    osc.setFrequency(hz);
    return osc;
}

// Works on a copy, so the caller's oscillator keeps its phases and can be rendered again from the
// same point.
std::vector<float> render(SynthOscillator osc, int numSamples, float width = 0.5f)
{
    std::vector<float> out(static_cast<size_t>(numSamples));
    for (auto& v : out)
    {
        v = osc.sample(width);
        osc.advance();
    }
    return out;
}

/** Share of a tone's energy that lies off the harmonics of its partials (fundamentals given in
    FFT bins): what folded back from above Nyquist. */
double aliasShare(const std::vector<float>& signal, const std::vector<double>& fundamentalBins)
{
    // 2^14 = 16384 points, so the signal must hold at least that many samples.
    constexpr int order = 14;
    constexpr int size = 1 << order;
    // JUCE's frequency-only transform works in place and needs room for twice the FFT size.
    std::vector<float> data(2 * size, 0.0f);
    // The Hann window confines a partial to a main lobe of two bins either side, which is the 2.0
    // tolerance used below. Without it, partials between bins would leak and count as aliasing.
    for (int i = 0; i < size; ++i)
        data[static_cast<size_t>(i)] = signal[static_cast<size_t>(i)]
                                     * static_cast<float>(0.5 - 0.5 * std::cos(2.0 * juce::MathConstants<double>::pi * i / size));
    juce::dsp::FFT(order).performFrequencyOnlyForwardTransform(data.data());
    double harmonic = 0.0, other = 0.0;
    for (int k = 1; k < size / 2; ++k)
    {
        // With a fundamental on bin 1200, bin 2401 is one bin from harmonic 2 and counts as
        // harmonic. The seventh harmonic, 8400, folds to 16384 - 8400 = 7984; the nearest multiple
        // is 8400, 416 bins off, so it counts as other.
        bool onHarmonic = false;
        for (const double f : fundamentalBins)
            onHarmonic = onHarmonic || std::abs(k - f * std::round(k / f)) <= 2.0;
        const double energy = static_cast<double>(data[static_cast<size_t>(k)]) * data[static_cast<size_t>(k)];
        (onHarmonic ? harmonic : other) += energy;
    }
    return other / (harmonic + other);
}
} // namespace

TEST(SynthOscillator, SawStepsOncePerPeriodAndSmoothsTheStepWithoutOvershoot)
{
    auto osc = oscillator(SynthOscillator::saw, 110.0f);
    std::vector<float> out, naive;
    std::vector<size_t> wraps; // first sample after each wrap
    for (size_t i = 0; i < 44100; ++i)
    {
        // Read before advance(), so naive and band-limited samples share an index and a phase.
        naive.push_back(2.0f * osc.phase - 1.0f);
        out.push_back(osc.sample(0.5f));
        if (osc.advance())
            wraps.push_back(i + 1);
    }
    EXPECT_NEAR(static_cast<double>(wraps.size()), 110.0, 1.0);
    // The last wrap may fall so close to the end that out[w + 1] does not exist.
    wraps.pop_back();
    for (const size_t w : wraps)
    {
        SCOPED_TRACE(w);
        // About +1 before the step and -1 after it; the two samples next to it lie between the
        // naive values, so the residual smooths the step instead of enlarging it.
        EXPECT_GT(out[w - 2], 0.9f);
        EXPECT_LT(out[w + 1], -0.9f);
        for (const size_t k : { w - 1, w })
        {
            EXPECT_LE(out[k], naive[w - 1]);
            EXPECT_GE(out[k], naive[w]);
        }
    }
    size_t drops = 0; // between the steps the saw only rises
    for (size_t i = 1; i < out.size(); ++i)
        drops += out[i] < out[i - 1] ? 1 : 0;
    // Puts back the wrap dropped above, since the falling samples were counted over the whole
    // second. With 110 steps, 220 to 330 falls pass.
    const size_t steps = wraps.size() + 1;
    EXPECT_LE(drops, 3 * steps) << "two or three falling samples around each step, none elsewhere";
    EXPECT_GE(drops, 2 * steps);
}

TEST(SynthOscillator, BandLimitedWaveformsAliasFarLessThanTheirNaiveShapes)
{
    // A high note, about 3230 Hz on bin 1200 of 16384: its harmonics above Nyquist fold back
    // between the true ones. The naive shapes are read at the same time t (in periods).
    const double bin = 1200.0;
    // A whole 1200 periods fit the 16384 samples, so the harmonics land on exact bins.
    const double hz = bin * rate / 16384.0;
    auto saw = [](double t) { return static_cast<float>(2.0 * (t - std::floor(t)) - 1.0); };
    const std::vector<double> one { bin };
    // The supersaw's outer voices sit at bins 1204.8 and 1195.2, so their harmonics need their own
    // series.
    const std::vector<double> three { bin, bin * 1.004, bin * 0.996 };
    const struct
    {
        const char* name;
        int waveform;
        std::function<float(double t)> naive;
        // A reference: the vectors above must outlive the table.
        const std::vector<double>& partials;
    } cases[] = {
        { "Saw", SynthOscillator::saw, saw, one },
        { "Square", SynthOscillator::square, [&](double t) { return saw(t) < 0.0f ? 1.0f : -1.0f; }, one },
        { "Pulse", SynthOscillator::pulse, [&](double t) { return saw(t) < 0.0f ? 1.0f : -1.0f; }, one },
        { "Ramp", SynthOscillator::ramp, [&](double t) { return -saw(t); }, one },
        { "DoubleSaw", SynthOscillator::doubleSaw, [&](double t) { return 0.66f * (saw(t) + 0.5f * saw(2.0 * t)); }, one },
        { "Supersaw", SynthOscillator::supersaw,
          [&](double t) { return 0.5f * saw(t) + 0.25f * saw(1.004 * t) + 0.25f * saw(0.996 * t); }, three },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto limited = render(oscillator(c.waveform, static_cast<float>(hz)), 16384);
        std::vector<float> naive(limited.size());
        for (size_t i = 0; i < naive.size(); ++i)
            naive[i] = c.naive(static_cast<double>(i) * hz / rate);
        const double limitedShare = aliasShare(limited, c.partials);
        const double naiveShare = aliasShare(naive, c.partials);
        EXPECT_LT(limitedShare, naiveShare / 10.0) << "naive " << naiveShare << ", band-limited " << limitedShare;
    }
}

TEST(SynthOscillator, SquareAndPulseAreOneShapeAndTrapezoidCapsItsWidth)
{
    for (const float width : { 0.1f, 0.5f, 0.9f })
    {
        // 4010 samples are about ten periods of 400.9, so a partly covered period hardly shifts
        // the share.
        const auto square = render(oscillator(SynthOscillator::square, 110.0f), 4010, width);
        EXPECT_EQ(square, render(oscillator(SynthOscillator::pulse, 110.0f), 4010, width)) << width;
        const auto high = std::count_if(square.begin(), square.end(), [](float v) { return v > 0.0f; });
        EXPECT_NEAR(static_cast<double>(high) / 4010.0, width, 0.01) << "share of the period spent high";
    }
    EXPECT_EQ(render(oscillator(SynthOscillator::trapezoid, 110.0f), 401, 0.8f),
              render(oscillator(SynthOscillator::trapezoid, 110.0f), 401, 0.49f));
    // Shows that width still matters below the cap; the equality above would also hold if it were
    // ignored.
    EXPECT_NE(render(oscillator(SynthOscillator::trapezoid, 110.0f), 401, 0.3f),
              render(oscillator(SynthOscillator::trapezoid, 110.0f), 401, 0.49f));
}

TEST(SynthOscillator, EveryWaveformStaysBoundedFarAboveTheSampleRateAndComesBackAtOnce)
{
    // Octaves, intervals, chords, arpeggio octaves and modulation stack osc1 without limit. A
    // second up there must leave nothing behind: the next 110 Hz period is the ordinary one.
    for (int waveform = SynthOscillator::saw; waveform <= SynthOscillator::trapezoid + 1; ++waveform)
    {
        SCOPED_TRACE(waveform);
        // About 45 periods pass per sample, so taking a single period off at a wrap would not
        // bring the phase back below 1.
        auto osc = oscillator(waveform, 2.0e6f);
        for (int i = 0; i < 44100; ++i)
        {
            ASSERT_LE(std::abs(osc.sample(0.5f)), 2.0f);
            osc.advance();
            ASSERT_TRUE(osc.phase >= 0.0f && osc.phase < 1.0f && osc.phase2 < 1.0f && osc.phase3 < 1.0f);
        }
        osc.setFrequency(110.0f);
        int wraps = 0;
        for (int i = 0; i < 401 && wraps == 0; ++i)
            wraps += osc.advance() ? 1 : 0;
        EXPECT_EQ(wraps, 1) << "within one period";
        // Given the same three phases, a new oscillator must render exactly the same samples, so
        // nothing but the phases may carry over from the high note.
        auto fresh = oscillator(waveform, 110.0f);
        fresh.phase = osc.phase;
        fresh.phase2 = osc.phase2;
        fresh.phase3 = osc.phase3;
        EXPECT_EQ(render(osc, 401), render(fresh, 401));
    }
}

TEST(SynthOscillator, SyncRestartsAtTheSubSamplePositionOfTheMastersWrap)
{
    auto osc = oscillator(SynthOscillator::saw, 1000.0f);
    // A phase well away from the expected 0.25 * 1000 / 44100, about 0.0057, so the restart has to
    // replace it rather than add to it.
    osc.phase = 0.7f;
    osc.restartAt(0.25f); // the master wrapped a quarter of a sample ago
    EXPECT_FLOAT_EQ(osc.phase, 0.25f * 1000.0f / 44100.0f);
    EXPECT_FLOAT_EQ(osc.phase2, 0.25f * 1004.0f / 44100.0f);
    EXPECT_FLOAT_EQ(osc.phase3, 0.25f * 996.0f / 44100.0f);
}
