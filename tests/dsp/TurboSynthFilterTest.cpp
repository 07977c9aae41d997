#include "dsp/effects/TurboSynth.h"
#include "PeriodicityKit.h"
#include "dsp/effects/SynthFilterType.h"
#include "core/ParameterSnapshot.h"
#include "tests/support/PluckedGuitarSignal.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

using Kordo::DSP::TurboSynth;

namespace
{
constexpr double pi = 3.141592653589793;

/** One synthesizer whose filter is driven sample by sample, as process() drives it. */
struct FilterRig
{
    explicit FilterRig(double sampleRate = 44100.0) : rate(sampleRate) { synth->prepare({ rate, 512, 2 }); }

    float filter(float x, float cutoff, float resonance, int channel = 0)
    {
        return synth->processFilter(*settings, channel, x, cutoff, resonance);
    }

    /** Channel 0's impulse response; the impulse is small, so the ladder's saturation stays out. */
    std::vector<double> impulseResponse(float cutoff, float resonance, int length = 16384)
    {
        constexpr float height = 1.0e-3f;
        std::vector<double> h(static_cast<size_t>(length));
        for (int i = 0; i < length; ++i)
            h[static_cast<size_t>(i)] = filter(i == 0 ? height : 0.0f, cutoff, resonance) / height;
        return h;
    }

    std::vector<float> run(const std::vector<float>& input, float cutoff, float resonance)
    {
        std::vector<float> out;
        out.reserve(input.size());
        for (const float x : input)
            out.push_back(filter(x, cutoff, resonance));
        return out;
    }

    double rate;
    std::unique_ptr<ParameterSnapshot> settings = std::make_unique<ParameterSnapshot>();
    std::unique_ptr<TurboSynth> synth = std::make_unique<TurboSynth>();
};

/** |H(f)| from an impulse response. */
double magnitudeAt(const std::vector<double>& h, double hz, double rate)
{
    double re = 0.0, im = 0.0;
    for (size_t n = 0; n < h.size(); ++n)
    {
        const double phase = 2.0 * pi * hz * static_cast<double>(n) / rate;
        re += h[n] * std::cos(phase);
        im -= h[n] * std::sin(phase);
    }
    return std::hypot(re, im);
}

double decibels(double ratio)
{
    return 20.0 * std::log10(ratio);
}

/** The strongest frequency of the response within ±10 % of around, on a 0.5 % grid. */
double peakNear(const std::vector<double>& h, double around, double rate)
{
    double best = around, bestMagnitude = 0.0;
    for (double f = 0.9 * around; f <= 1.1 * around; f *= 1.005)
        if (const double m = magnitudeAt(h, f, rate); m > bestMagnitude)
        {
            bestMagnitude = m;
            best = f;
        }
    return best;
}

std::vector<float> noise(int length, float amplitude, std::uint32_t seed = 1u)
{
    std::vector<float> out(static_cast<size_t>(length));
    for (auto& v : out)
    {
        seed = seed * 1664525u + 1013904223u;
        v = amplitude * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    return out;
}
} // namespace

TEST(TurboSynthFilter, LadderAndStateVariableSlopes)
{
    // Two octaves either side of a 1 kHz cutoff with no resonance: four poles against two.
    struct Case
    {
        int type, slope;
        double atLeastDb;
    };
    for (const Case c : { Case { Kordo::DSP::lowpass24, 1, 40.0 }, Case { Kordo::DSP::lowpass24, 0, 20.0 }, Case { Kordo::DSP::lowpass12, 1, 20.0 } })
    {
        FilterRig rig;
        rig.settings->synthFilterType = c.type;
        rig.settings->synthFilterSlope = c.slope;
        const auto h = rig.impulseResponse(1000.0f, 0.0f);
        const double below = magnitudeAt(h, 250.0, rig.rate);
        const double above = magnitudeAt(h, 4000.0, rig.rate);
        EXPECT_NEAR(below, 1.0, 0.15) << c.type << "/" << c.slope;
        EXPECT_GE(decibels(below / above), c.atLeastDb) << c.type << "/" << c.slope;
    }

    // The ladder is the four-pole one, the 12 dB low-pass is only two: they differ.
    FilterRig ladder, svf;
    svf.settings->synthFilterSlope = 0;
    const auto h24 = ladder.impulseResponse(1000.0f, 0.0f);
    const auto h12 = svf.impulseResponse(1000.0f, 0.0f);
    EXPECT_GT(decibels(magnitudeAt(h12, 4000.0, 44100.0) / magnitudeAt(h24, 4000.0, 44100.0)), 20.0);
}

TEST(TurboSynthFilter, LadderStaysBelowSelfOscillationAtEveryCutoffResonanceAndRate)
{
    // A four-pole ladder whose stages integrate by the trapezoid rule and whose feedback is
    // solved within the sample has the analogue ladder's response 1 / |(1 + jw)^4 + k| on a
    // warped frequency axis: the same resonant peak at every cutoff, no more than k / 4 of the
    // way to self-oscillation, and above the cutoff no more than the analogue prototype lets
    // through. A small impulse keeps the saturation out; its ring must die away.
    struct Measured
    {
        double peak, twiceCutoff, tail;
    };
    const auto measure = [](double rate, float cutoff, float resonance)
    {
        FilterRig rig(rate);
        const int length = static_cast<int>(0.6 * rate);
        const auto h = rig.impulseResponse(cutoff, resonance, length);
        int order = 1;
        while ((1 << order) < length)
            ++order;
        juce::dsp::FFT fft(order);
        std::vector<float> bins(static_cast<size_t>(2 << order), 0.0f);
        std::copy(h.begin(), h.end(), bins.begin());
        fft.performFrequencyOnlyForwardTransform(bins.data());
        Measured m { 0.0, 0.0, 0.0 };
        for (int b = 0; b <= (1 << order) / 2; ++b)
            m.peak = std::max(m.peak, static_cast<double>(bins[static_cast<size_t>(b)]));
        if (2.0 * cutoff < 0.45 * rate)
            m.twiceCutoff = magnitudeAt(h, 2.0 * cutoff, rate);
        double total = 0.0, late = 0.0;
        for (size_t i = 0; i < h.size(); ++i)
        {
            total += h[i] * h[i];
            if (i >= static_cast<size_t>(0.5 * rate))
                late += h[i] * h[i];
        }
        m.tail = late / total;
        return m;
    };
    const auto analogue = [](double w, double k) { return 1.0 / std::abs(std::pow(std::complex<double>(1.0, w), 4) + k); };

    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const float cutoff : { 250.0f, 1000.0f, 4000.0f, 8000.0f, 12000.0f, 15000.0f, 18000.0f })
            for (const float resonance : { 0.0f, 0.5f, 0.75f, 0.9f, 0.95f, 0.99f })
            {
                SCOPED_TRACE(::testing::Message() << rate << " Hz, cutoff " << cutoff << ", resonance " << resonance);
                const double k = 3.6 * static_cast<double>(resonance);
                double analoguePeak = 0.0;
                for (double w = 0.0; w < 3.0; w += 1.0e-3)
                    analoguePeak = std::max(analoguePeak, analogue(w, k));
                const Measured m = measure(rate, cutoff, resonance);
                EXPECT_LT(m.peak, 1.02 * analoguePeak);
                if (m.twiceCutoff > 0.0)
                {
                    EXPECT_LT(m.twiceCutoff, 1.02 * analogue(2.0, k));
                }
                EXPECT_LT(m.tail, 1.0e-10) << "still ringing half a second after the impulse";
            }

    // The feedback drive is the way to self-oscillation: driven past 4 / k the ladder sings on
    // after the input has stopped, at a level its saturation holds, at any cutoff.
    for (const float cutoff : { 1000.0f, 8000.0f, 18000.0f })
    {
        FilterRig rig(48000.0);
        rig.settings->synthResonanceDrive = 1.0f;
        const auto h = rig.impulseResponse(cutoff, 0.9f, 48000);
        float late = 0.0f;
        for (size_t i = 24000; i < h.size(); ++i)
            late = std::max(late, static_cast<float>(std::abs(h[i]) * 1.0e-3));
        EXPECT_GT(late, 0.1f) << cutoff;
        EXPECT_LT(late, 2.0f) << cutoff;
    }
}

TEST(TurboSynthFilter, LadderGainFollowsTheTangentUpToItsCeiling)
{
    // Every cutoff the filter can be given, at low, common and high rates, including the
    // ceiling at 0.49 of the rate and cutoffs past it.
    for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0 })
        for (double hz = 20.0; hz <= 18000.0; hz *= 1.0007)
        {
            const double w = pi * std::min(hz, 0.49 * rate) / rate;
            const double exact = std::tan(w) / (1.0 + std::tan(w));
            const double g = TurboSynth::ladderStageGain(hz, rate);
            ASSERT_NEAR(g / exact, 1.0, 1.0e-7) << rate << " Hz " << hz;
        }
}

TEST(TurboSynthFilter, LadderSaturationFollowsTanh)
{
    for (double x = -20.0; x <= 20.0; x += 1.0e-4)
        ASSERT_NEAR(TurboSynth::ladderSaturation(static_cast<float>(x)), std::tanh(static_cast<double>(static_cast<float>(x))), 4.0e-7) << x;
    for (const float big : { 1.0e30f, std::numeric_limits<float>::infinity() })
    {
        EXPECT_NEAR(TurboSynth::ladderSaturation(big), 1.0f, 4.0e-7f);
        EXPECT_NEAR(TurboSynth::ladderSaturation(-big), -1.0f, 4.0e-7f);
    }
    EXPECT_TRUE(std::isnan(TurboSynth::ladderSaturation(std::numeric_limits<float>::quiet_NaN())));
}

TEST(TurboSynthFilter, LadderFollowsTheStageByStageRecurrenceInDoublePrecision)
{
    // The ladder sums its stages' shares of their states ahead of the input; against the four
    // stages one after another in double precision, with the library's tanh and tangent, only
    // rounding may remain: a loud input that drives the saturation, a cutoff moving on every
    // sample and the resonance from none to its top, with and without feedback drive. Summing
    // stage after stage in float lands as close (-115 to -122 dB here).
    struct Case
    {
        float resonance, drive;
        double withinDb;
    };
    const auto input = noise(48000, 1.2f, 5u);
    for (const Case c : { Case { 0.0f, 0.0f, -118.0 }, Case { 0.5f, 0.0f, -118.0 }, Case { 0.9f, 0.0f, -118.0 },
                          Case { 0.5f, 0.6f, -110.0 } })
    {
        FilterRig rig(48000.0);
        rig.settings->synthResonanceDrive = c.drive;
        double s[4] = {}, error = 0.0, power = 0.0, cachedCutoff = -1.0, g = 0.0;
        for (size_t i = 0; i < input.size(); ++i)
        {
            const auto cutoff = static_cast<float>(600.0 + 500.0 * std::sin(2.0 * pi * 3.0 * static_cast<double>(i) / 48000.0));
            const float y = rig.filter(input[i], cutoff, c.resonance);

            if (std::abs(cutoff - cachedCutoff) > 0.2)
            {
                cachedCutoff = cutoff;
                const double t = std::tan(pi * cutoff / 48000.0);
                g = t / (1.0 + t);
            }
            // The feedback is the fourth stage's output of this very sample: its share from the
            // stages' states (the stages run on no input) plus g^4 times the ladder's input.
            double fromStates = 0.0;
            for (const double state : s)
                fromStates = state * (1.0 - g) + fromStates * g;
            const double g4 = g * g * g * g;
            double k = 3.6 * static_cast<double>(c.resonance);
            if (c.drive > 0.001f)
            {
                // tanh(d y) taken as its secant through zero at the linear estimate of y.
                const double d = 3.0 * c.drive + 1.0;
                const double estimate = (g4 * input[i] + fromStates) / (1.0 + k * d * g4);
                k *= std::abs(estimate) > 1.0e-6 ? std::tanh(d * estimate) / estimate : d;
            }
            double in = std::tanh((input[i] - k * fromStates) / (1.0 + k * g4));
            for (double& state : s)
            {
                const double v = (in - state) * g;
                in = state + v;
                state = in + v;
            }
            error += (y - in) * (y - in);
            power += in * in;
        }
        EXPECT_LT(decibels(std::sqrt(error / power)), c.withinDb) << "resonance " << c.resonance << " drive " << c.drive;
    }
}

TEST(TurboSynthFilter, SlopeZeroAndTheMorphEndsAreThePlainStateVariableResponses)
{
    const auto input = noise(4000, 0.5f);
    auto outputOf = [&](int type, int slope, float morph)
    {
        FilterRig rig;
        rig.settings->synthFilterType = type;
        rig.settings->synthFilterSlope = slope;
        rig.settings->synthSemFilterMorph = morph;
        return rig.run(input, 1500.0f, 0.6f);
    };

    const auto lowPass = outputOf(Kordo::DSP::lowpass12, 1, 0.0f);
    EXPECT_EQ(outputOf(Kordo::DSP::lowpass24, 0, 0.0f), lowPass) << "the default type at 12 dB";
    EXPECT_EQ(outputOf(Kordo::DSP::svfMorph, 1, 0.0f), lowPass) << "morph at 0";
    EXPECT_EQ(outputOf(Kordo::DSP::svfMorph, 1, 0.001f), lowPass) << "below the morph's threshold";
    EXPECT_EQ(outputOf(Kordo::DSP::lowpass12, 1, 0.5f), outputOf(Kordo::DSP::bandpass12, 1, 0.0f)) << "morph half way";
    EXPECT_EQ(outputOf(Kordo::DSP::lowpass12, 1, 1.0f), outputOf(Kordo::DSP::highpass12, 1, 0.0f)) << "morph at 1";
    EXPECT_NE(outputOf(Kordo::DSP::svfMorph, 1, 0.25f), lowPass);
}

TEST(TurboSynthFilter, FormantCutoffPicksTheVowelAndResonanceOnlyItsWidth)
{
    struct Case
    {
        float cutoff;
        double f1, f2;
    };
    // A at the bottom, E a quarter of the way up, U at the top.
    for (const Case c : { Case { 20.0f, 730.0, 1090.0 }, Case { 4515.0f, 530.0, 1840.0 }, Case { 18000.0f, 300.0, 870.0 } })
    {
        double widthAt[2] = {};
        int r = 0;
        for (const float resonance : { 0.2f, 0.9f })
        {
            FilterRig rig;
            rig.settings->synthFilterType = Kordo::DSP::vocalFormant;
            rig.settings->synthFilterSlope = r; // the formant bank ignores the slope
            const auto h = rig.impulseResponse(c.cutoff, resonance, 8192);
            EXPECT_NEAR(peakNear(h, c.f1, rig.rate) / c.f1, 1.0, 0.01) << c.cutoff << " Hz, res " << resonance;
            EXPECT_NEAR(peakNear(h, c.f2, rig.rate) / c.f2, 1.0, 0.02) << c.cutoff << " Hz, res " << resonance;

            // Width of the first formant where it falls 6 dB under its peak, above the peak.
            const double peak = magnitudeAt(h, c.f1, rig.rate);
            double f = c.f1;
            while (magnitudeAt(h, f, rig.rate) > 0.5 * peak)
                f *= 1.005;
            widthAt[r++] = f - c.f1;
        }
        EXPECT_LT(widthAt[1], 0.5 * widthAt[0]) << c.cutoff << " Hz: more resonance, narrower formants";
    }
}

TEST(TurboSynthFilter, HighPassIsOutOfThePathUpTo21HzAndOnAbove)
{
    // The comb resonator passes DC at 0.4: the high-pass alone takes it away.
    const std::vector<float> dc(30000, 1.0f);
    auto run = [&](float hpf)
    {
        FilterRig rig;
        rig.settings->synthFilterType = Kordo::DSP::combResonator;
        rig.settings->synthHpfCutoff = hpf;
        auto out = rig.run(dc, 800.0f, 0.5f);
        EXPECT_EQ(rig.synth->highPassHz, hpf > 21.0f ? std::min(hpf, 2000.0f) : -1.0) << hpf;
        return out;
    };

    const auto off = run(20.0f);
    EXPECT_NEAR(off.back(), 0.4f, 1.0e-4f);
    EXPECT_EQ(run(21.0f), off);
    EXPECT_NEAR(run(21.01f).back(), 0.0f, 1.0e-4f);
    EXPECT_NEAR(run(5000.0f).back(), 0.0f, 1.0e-4f);

    // Where the high-pass sits: -3 dB at its cutoff, a 12 dB slope below.
    FilterRig rig;
    rig.settings->synthFilterSlope = 0;
    rig.settings->synthHpfCutoff = 200.0f;
    const auto h = rig.impulseResponse(18000.0f, 0.0f, 44100);
    EXPECT_NEAR(decibels(magnitudeAt(h, 200.0, rig.rate)), -3.0, 0.5);
    EXPECT_LT(decibels(magnitudeAt(h, 50.0, rig.rate)), -22.0);
}

TEST(TurboSynthFilter, DesignsChangeOnlyPastTheirTolerances)
{
    struct Case
    {
        const char* path;
        std::function<void(ParameterSnapshot&)> select;
        float TurboSynth::*cached;
        float cutoffTolerance;
        bool resonanceCached;
    };
    const Case cases[] = {
        { "ladder", [](ParameterSnapshot&) {}, &TurboSynth::ladderCutoff, 0.2f, false },
        { "12 dB", [](ParameterSnapshot& s) { s.synthFilterType = Kordo::DSP::bandpass12; }, &TurboSynth::svfCutoff, 0.2f, true },
        { "morph", [](ParameterSnapshot& s) { s.synthFilterType = Kordo::DSP::svfMorph; s.synthSemFilterMorph = 0.3f; },
          &TurboSynth::svfCutoff, 0.2f, true },
        { "comb", [](ParameterSnapshot& s) { s.synthFilterType = Kordo::DSP::combResonator; }, &TurboSynth::svfCutoff, 0.2f, true },
        { "formant", [](ParameterSnapshot& s) { s.synthFilterType = Kordo::DSP::vocalFormant; }, &TurboSynth::formantCutoff, 0.5f,
          true },
    };
    for (const auto& c : cases)
    {
        FilterRig rig;
        c.select(*rig.settings);
        auto& synth = *rig.synth;
        rig.filter(0.1f, 1000.0f, 0.5f);
        rig.filter(0.1f, 1000.0f, 0.5f, 1);
        ASSERT_EQ(synth.*c.cached, 1000.0f) << c.path;
        const float g = synth.mainFilters[0].g;

        rig.filter(0.1f, 1000.0f + 0.9f * c.cutoffTolerance, 0.5f + (c.resonanceCached ? 0.0045f : 0.5f));
        EXPECT_EQ(synth.*c.cached, 1000.0f) << c.path << ": within the tolerances";
        EXPECT_EQ(synth.mainFilters[0].g, g) << c.path;

        rig.filter(0.1f, 1000.0f + 1.1f * c.cutoffTolerance, 0.5f);
        EXPECT_EQ(synth.*c.cached, 1000.0f + 1.1f * c.cutoffTolerance) << c.path << ": past the cutoff's";
        if (c.resonanceCached)
        {
            rig.filter(0.1f, 1000.0f + 1.1f * c.cutoffTolerance, 0.506f);
            EXPECT_EQ(c.cached == &TurboSynth::formantCutoff ? synth.formantResonance : synth.svfResonance, 0.506f)
                << c.path << ": past the resonance's";
        }
    }

    // The comb, 12 dB and morph paths share one design: a switch redesigns at once.
    FilterRig rig;
    rig.settings->synthFilterType = Kordo::DSP::lowpass12;
    rig.filter(0.1f, 1000.0f, 0.5f);
    rig.settings->synthFilterType = Kordo::DSP::combResonator;
    rig.filter(0.1f, 1000.0f, 0.5f);
    EXPECT_EQ(rig.synth->svfDesign, Kordo::DSP::combResonator);
    EXPECT_FLOAT_EQ(rig.synth->mainFilters[1].k, 1.0f / (1.0f + 19.0f * 0.5f)) << "channel B takes the design";

    // The high-pass: 0.1 Hz.
    rig.settings->synthHpfCutoff = 100.0f;
    rig.filter(0.1f, 1000.0f, 0.5f);
    rig.settings->synthHpfCutoff = 100.09f;
    rig.filter(0.1f, 1000.0f, 0.5f);
    EXPECT_EQ(rig.synth->highPassHz, 100.0);
    rig.settings->synthHpfCutoff = 100.11f;
    rig.filter(0.1f, 1000.0f, 0.5f);
    EXPECT_EQ(rig.synth->highPassHz, static_cast<double>(100.11f));
}

TEST(TurboSynthFilter, CutoffSweepLeavesNoStep)
{
    // A 150 Hz tone under a cutoff sweeping 300 Hz -> 8 kHz -> 300 Hz: no sample moves further
    // than the tone itself can, at the loudest the swept filter lets it through.
    struct Case
    {
        int type, slope;
        float morph;
    };
    for (const Case c : { Case { Kordo::DSP::lowpass24, 1, 0.0f }, Case { Kordo::DSP::lowpass12, 1, 0.0f }, Case { Kordo::DSP::svfMorph, 1, 0.2f },
                          Case { Kordo::DSP::combResonator, 1, 0.0f }, Case { Kordo::DSP::vocalFormant, 1, 0.0f } })
    {
        FilterRig rig;
        rig.settings->synthFilterType = c.type;
        rig.settings->synthFilterSlope = c.slope;
        rig.settings->synthSemFilterMorph = c.morph;
        constexpr int length = 44100;
        float previous = 0.0f, largestStep = 0.0f, peak = 0.0f;
        for (int i = 0; i < length; ++i)
        {
            const double t = static_cast<double>(i) / length;
            const auto cutoff = static_cast<float>(300.0 * std::pow(8000.0 / 300.0, 1.0 - std::abs(2.0 * t - 1.0)));
            const auto x = static_cast<float>(0.5 * std::sin(2.0 * pi * 150.0 * i / rig.rate));
            const float y = rig.filter(x, cutoff, 0.5f);
            if (i > 2000)
            {
                largestStep = std::max(largestStep, std::abs(y - previous));
                peak = std::max(peak, std::abs(y));
            }
            previous = y;
        }
        const auto toneStep = static_cast<float>(2.0 * pi * 150.0 / rig.rate) * peak;
        EXPECT_LT(largestStep, 1.2f * toneStep) << "type " << c.type;
    }
}

TEST(TurboSynthFilter, CentredVoicesGiveTheRightChannelItsOwnFilterResult)
{
    // With no pan spread both channels' filters get the same input. The right channel must still
    // sound as its own filter would, through every type and both slopes, with the cutoff riding
    // the envelope and the types switched mid-note; a spread of 1e-6 keeps the inputs apart by a
    // rounding step, so that render runs the right channel's filter on its own.
    const auto guitar = varn::test::PluckedGuitarSignal::make(48000.0, 0.5);
    auto renderRight = [&](int type, int slope, float spread)
    {
        auto synth = std::make_unique<TurboSynth>();
        auto s = std::make_unique<ParameterSnapshot>();
        s->synthEnabled = true;
        s->synthFilterType = type;
        s->synthFilterSlope = slope;
        s->synthEnvDepth = 1.0f;
        s->synthHpfCutoff = 150.0f;
        s->synthVoicePanSpread = spread;
        synth->prepare({ 48000.0, 256, 2 });
        auto left = guitar;
        auto right = guitar;
        for (size_t start = 0; start < left.size(); start += 256)
        {
            s->synthFilterType = start == 9984 ? (type + 1) % 7 : type;
            synth->process(left.data() + start, right.data() + start,
                           static_cast<int>(std::min<size_t>(256, left.size() - start)), s.get(), 120.0f, 0.0);
        }
        return right;
    };
    for (int type = Kordo::DSP::lowpass24; type <= Kordo::DSP::combResonator; ++type)
        for (const int slope : { 0, 1 })
        {
            const auto centred = renderRight(type, slope, 0.0f);
            const auto apart = renderRight(type, slope, 1.0e-6f);
            float largest = 0.0f;
            for (size_t i = 0; i < centred.size(); ++i)
                largest = std::max(largest, std::abs(centred[i] - apart[i]));
            EXPECT_LT(largest, 1.0e-5f) << "type " << type << "/" << slope;
        }
}

TEST(TurboSynthFilter, ChunkGivesTheSampleBySampleFilterBitForBit)
{
    // The chunk path designs ahead, forms each sample's gains in lanes and runs the channels side
    // by side or (same inputs, same states) the left alone for both; none of it may move a bit
    // against processFilter() sample by sample. The cutoff creeps below and jumps past the design
    // tolerance, the resonance rides up to its ceiling, samples drop out, the inputs are the same
    // or apart or one channel only, and a NaN and an overload hit the states mid-chunk.
    struct Case
    {
        int type, slope;
        float highPassHz, resonanceDrive;
        int rightChannel; // 0 none, 1 the same input, 2 its own input
    };
    const Case cases[] = {
        { Kordo::DSP::lowpass24, 1, 20.0f, 0.0f, 1 },  { Kordo::DSP::lowpass24, 1, 20.0f, 0.0f, 2 },
        { Kordo::DSP::lowpass24, 1, 20.0f, 0.0f, 0 },  { Kordo::DSP::lowpass24, 1, 150.0f, 0.6f, 1 },
        { Kordo::DSP::lowpass24, 1, 150.0f, 0.6f, 2 }, { Kordo::DSP::lowpass12, 0, 150.0f, 0.0f, 2 },
        { Kordo::DSP::vocalFormant, 1, 20.0f, 0.0f, 1 }, { Kordo::DSP::combResonator, 0, 300.0f, 0.0f, 2 },
    };
    const auto input = noise(4096, 1.5f, 7u);
    const auto other = noise(4096, 1.5f, 11u);
    const auto bits = [](float x)
    {
        std::uint32_t b;
        std::memcpy(&b, &x, sizeof b);
        return b;
    };
    for (const auto& c : cases)
    {
        FilterRig chunked(48000.0), single(48000.0);
        for (auto* rig : { &chunked, &single })
        {
            rig->settings->synthFilterType = c.type;
            rig->settings->synthFilterSlope = c.slope;
            rig->settings->synthHpfCutoff = c.highPassHz;
            rig->settings->synthResonanceDrive = c.resonanceDrive;
        }
        int start = 0;
        for (int chunk = 0; start < 4096; ++chunk)
        {
            const int count = std::min(chunk % 3 == 2 ? 37 : 64, 4096 - start);
            float left[64], right[64], cutoff[64], resonance[64];
            bool sounding[64];
            for (int j = 0; j < count; ++j)
            {
                const int i = start + j;
                left[j] = input[static_cast<size_t>(i)];
                if (i == 1000)
                    left[j] = std::numeric_limits<float>::quiet_NaN();
                if (i == 2000)
                    left[j] = 1.0e30f;
                right[j] = c.rightChannel == 2 ? other[static_cast<size_t>(i)] : left[j];
                // 0.15 Hz steps stay inside the design tolerance, every 50th sample jumps past it.
                cutoff[j] = 300.0f + 0.15f * static_cast<float>(i % 50) + 40.0f * static_cast<float>(i / 50 % 200);
                resonance[j] = std::min(0.99f, 0.0003f * static_cast<float>(i));
                sounding[j] = (i / 23) % 7 != 3;
            }
            float expectedLeft[64], expectedRight[64];
            for (int j = 0; j < count; ++j)
            {
                expectedLeft[j] = left[j];
                expectedRight[j] = right[j];
                if (! sounding[j])
                    continue;
                expectedLeft[j] = single.filter(left[j], cutoff[j], resonance[j], 0);
                if (c.rightChannel != 0)
                    expectedRight[j] = single.filter(right[j], cutoff[j], resonance[j], 1);
            }
            chunked.synth->filterChunk(*chunked.settings, left, c.rightChannel != 0 ? right : nullptr, sounding, cutoff,
                                       resonance, count);
            for (int j = 0; j < count; ++j)
            {
                ASSERT_EQ(bits(left[j]), bits(expectedLeft[j]))
                    << "type " << c.type << "/" << c.slope << " case right " << c.rightChannel << " sample " << start + j;
                if (c.rightChannel != 0)
                {
                    ASSERT_EQ(bits(right[j]), bits(expectedRight[j]))
                        << "type " << c.type << "/" << c.slope << " case right " << c.rightChannel << " sample "
                        << start + j;
                }
            }
            for (size_t ch = 0; ch < 2; ++ch)
                for (size_t k = 0; k < 4; ++k)
                    ASSERT_EQ(bits(chunked.synth->ladderStages[ch][k]), bits(single.synth->ladderStages[ch][k]));
            start += count;
        }
    }
}

TEST(TurboSynthFilter, EveryTypeStaysFiniteAndBoundedAtLowRatesWithEverythingUp)
{
    // A picked note: a strummed chord gives the synthesizer no note to play.
    const auto guitar = pedal_kit::pluckedNote(110.0, 32000.0, 12800, 0.5f);
    for (const double rate : { 22050.0, 32000.0 })
        for (int type = Kordo::DSP::lowpass24; type <= Kordo::DSP::combResonator; ++type)
            for (const int slope : { 0, 1 })
            {
                auto synth = std::make_unique<TurboSynth>();
                auto s = std::make_unique<ParameterSnapshot>();
                s->synthEnabled = true;
                s->synthDryEnabled = false;
                s->synthFilterType = type;
                s->synthFilterSlope = slope;
                s->synthSemFilterMorph = type == Kordo::DSP::svfMorph ? 0.7f : 0.0f;
                s->synthCutoff = 15000.0f;
                s->synthEnvDepth = 1.0f; // pushes the cutoff to its 18 kHz ceiling
                s->synthResonance = 0.99f;
                s->synthResonanceDrive = 1.0f;
                s->synthDrive = 1.0f;
                s->synthLfoDepth = 1.0f;
                s->synthLfoDest = 4; // resonance, pushed past its ceiling by the LFO
                s->synthLfoRate = 20.0f;
                synth->prepare({ rate, 512, 2 });

                auto left = guitar;
                auto right = guitar;
                for (size_t start = 0; start < left.size(); start += 256)
                    synth->process(left.data() + start, right.data() + start,
                                   static_cast<int>(std::min<size_t>(256, left.size() - start)), s.get(), 120.0f, 0.0);
                float peak = 0.0f;
                for (size_t i = 0; i < left.size(); ++i)
                {
                    ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << rate << " type " << type;
                    peak = std::max({ peak, std::abs(left[i]), std::abs(right[i]) });
                }
                EXPECT_LE(peak, 2.0f);
                EXPECT_GT(peak, 0.01f) << rate << " type " << type << "/" << slope << " still sounds";
                for (int c = 0; c < 2; ++c)
                {
                    const auto& f = synth->mainFilters[static_cast<size_t>(c)];
                    const auto& ladder = synth->ladderStages[static_cast<size_t>(c)];
                    EXPECT_TRUE(std::isfinite(f.s1) && std::isfinite(f.s2) && std::abs(f.s1) < 100.0f)
                        << rate << " type " << type;
                    EXPECT_LT(std::abs(ladder[3]), 10.0f) << rate << " type " << type;
                }
                EXPECT_LE(synth->ladderG, static_cast<float>(std::tan(0.49 * pi) / (1.0 + std::tan(0.49 * pi))));
            }
}

TEST(TurboSynthFilter, NonFiniteStatesClearThemselves)
{
    FilterRig rig;
    for (const int type : { Kordo::DSP::lowpass24, Kordo::DSP::svfMorph, Kordo::DSP::lowpass12, Kordo::DSP::vocalFormant })
    {
        rig.settings->synthFilterType = type;
        rig.settings->synthSemFilterMorph = type == Kordo::DSP::svfMorph ? 0.6f : 0.0f;
        rig.settings->synthHpfCutoff = 100.0f;
        auto& synth = *rig.synth;
        synth.ladderStages[0][3] = std::numeric_limits<float>::quiet_NaN();
        synth.mainFilters[0].s1 = std::numeric_limits<float>::infinity();
        synth.formantFilters[0][1].s2 = std::numeric_limits<float>::quiet_NaN();
        synth.highPassFilters[0].s1 = std::numeric_limits<float>::quiet_NaN();
        float y = 0.0f;
        for (int i = 0; i < 64; ++i)
            y = rig.filter(0.2f, 1000.0f, 0.5f);
        EXPECT_TRUE(std::isfinite(y) && y != 0.0f) << "type " << type << " plays on";
        synth.reset();
    }
}
