/*
 * Exercises the pitch shifter from its bare helpers (splice window, period choice, bell gain) up
 * to its work as a node inside the engine. Most tests build a pedal with shifterAt, push a
 * synthetic signal through run, and judge the output by exact equality, by gains, by its dominant
 * frequency or by its peak. A pedal keeps its history, ramps and read position from one call to
 * the next, so the order of updateParameters and process within a test is part of what is tested.
 * Several tests also read the pedal's internal state directly, so renaming or restructuring those
 * fields breaks them.
 */
#include "dsp/effects/PitchShifterPedal.h"
#include "DominantFrequency.h"
#include "PedalSignalKit.h"
#include "processor/AmpEngineTestRig.h"
#include "support/PluckedGuitarSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using Kordo::DSP::PitchShifterPedal;

namespace
{
// The order matters: the settings go in after prepare, and reset comes last so that the first
// sample already has the final interval and mix. Without it the tests that compare samples exactly
// would begin inside a ramp.
std::unique_ptr<PitchShifterPedal> shifterAt(double rate, int semitones, float mix)
{
    auto shifter = std::make_unique<PitchShifterPedal>();
    shifter->prepare(rate);
    shifter->updateParameters(0, semitones, mix);
    shifter->reset(); // ramps at rest on the settings
    return shifter;
}

// Takes the signal by value, so the caller's copy stays available for comparison. The shifter is
// not reset here: a second run continues from the state the first one left.
std::vector<float> run(PitchShifterPedal& shifter, std::vector<float> signal, int blockSize = 256)
{
    return pedal_kit::runMono([&](float* s, int n) { shifter.process(s, n); }, std::move(signal), blockSize);
}
} // namespace

// Equality is exact, so neither a gain of almost one nor a trace of the wet path is tolerated. The
// mix of 0.0009 is not zero, yet it must count as fully dry.
TEST(PitchShifterPedal, UnshiftedOrDryOnlyPassesBitForBit)
{
    const auto guitar = varn::test::PluckedGuitarSignal::make(48000.0, 1.0);
    struct Case
    {
        int semitones;
        float mix;
    };
    for (const auto& c : { Case { 0, 1.0f }, Case { 0, 0.3f }, Case { 12, 0.0009f }, Case { -24, 0.0f } })
    {
        SCOPED_TRACE(testing::Message() << c.semitones << " semitones, mix " << c.mix);
        auto shifter = shifterAt(48000.0, c.semitones, c.mix);
        EXPECT_EQ(run(*shifter, guitar, 333), guitar);
    }

    // A change to 0 semitones stops the wet path at once instead of ramping it out.
    auto shifter = shifterAt(48000.0, 7, 1.0f);
    // Fills the history and sets the wet path going at 7 semitones. There is no reset before the
    // change below, so any remaining ramp or tail would show in the very first samples of the
    // comparison.
    run(*shifter, varn::test::PluckedGuitarSignal::make(48000.0, 0.3, 3));
    shifter->updateParameters(0, 0, 1.0f);
    EXPECT_EQ(run(*shifter, guitar), guitar);
}

TEST(PitchShifterPedal, MixSetsDryAndWetGains)
{
    const double rate = 44100.0;
    const auto guitar = varn::test::PluckedGuitarSignal::make(rate, 0.5);
    // The head does not depend on the mix, so half mix (dry and wet at unity) reveals the wet path.
    auto half = shifterAt(rate, 5, 0.5f);
    const auto halfOut = run(*half, guitar);
    // With dry and wet both at unity, output minus input is the wet signal alone. It serves as the
    // reference for the other mixes, which is valid only while rate, interval and input stay the
    // same.
    std::vector<float> wet(guitar.size());
    for (size_t i = 0; i < guitar.size(); ++i)
        wet[i] = halfOut[i] - guitar[i];
    // Guards the comparison below: with a nearly silent wet path, wrong wet gains would pass
    // unnoticed.
    ASSERT_GT(pedal_kit::peak(wet), 0.05f);

    struct Case
    {
        float mix, dryGain, wetGain;
    };
    // The expected gains are min(1, 2 * (1 - mix)) for dry and min(1, 2 * mix) for wet: a mix of
    // 0.25 gives 1 and 0.5, a mix of 0.75 gives 0.5 and 1. Each path therefore stays at full level
    // over half of the control's travel.
    for (const auto& c : { Case { 0.25f, 1.0f, 0.5f }, Case { 0.5f, 1.0f, 1.0f }, Case { 0.75f, 0.5f, 1.0f }, Case { 1.0f, 0.0f, 1.0f } })
    {
        SCOPED_TRACE(c.mix);
        auto shifter = shifterAt(rate, 5, c.mix);
        const auto out = run(*shifter, guitar);
        float worst = 0.0f;
        for (size_t i = 0; i < guitar.size(); ++i)
            worst = std::max(worst, std::abs(out[i] - (c.dryGain * guitar[i] + c.wetGain * wet[i])));
        EXPECT_LT(worst, 1.0e-5f);
    }
}

TEST(PitchShifterPedal, ShiftsASteadyNoteByTheInterval)
{
    struct Case
    {
        double rate;
        int semitones;
        double expectedHz;
    };
    // Expected values are 220 * 2^(semitones / 12), for example 220 * 2^(7 / 12) = 329.6. The 1 %
    // tolerance is about 17 cents, well under the 6 % between neighbouring semitones, so a wrong
    // interval cannot pass.
    for (const auto& c : { Case { 44100.0, 12, 440.0 }, Case { 44100.0, -12, 110.0 }, Case { 44100.0, 7, 329.6 },
                           Case { 48000.0, 5, 293.66 }, Case { 96000.0, -7, 146.8 }, Case { 96000.0, 12, 440.0 } })
    {
        SCOPED_TRACE(testing::Message() << c.semitones << " semitones at " << c.rate);
        auto shifter = shifterAt(c.rate, c.semitones, 1.0f);
        const auto out = run(*shifter, pedal_kit::sine(220.0, c.rate, static_cast<int>(2.5 * c.rate), 0.4f));
        EXPECT_NEAR(pedal_kit::dominantHz(out, c.rate), c.expectedHz, 0.01 * c.expectedHz);
    }
}

TEST(PitchShifterPedal, SpliceWindowPeriodAndBellFollowThePitch)
{
    struct WindowCase
    {
        float pitchHz, lo, hi, minimumConfidence;
    };
    // At 44100 Hz the limits are times in samples: 176.4 and 2116.8 are 4 ms and 48 ms, 132.3 and
    // 970.2 are 3 ms and 22 ms. The 150 Hz row shows that the window and the confidence threshold
    // switch at different pitches: it has the short window but still the low threshold. No
    // detected pitch (0 Hz) gets the same values as 200 Hz.
    for (const auto& c : { WindowCase { 100.0f, 176.4f, 2116.8f, 0.25f }, WindowCase { 200.0f, 132.3f, 970.2f, 0.5f },
                           WindowCase { 150.0f, 132.3f, 970.2f, 0.25f }, WindowCase { 0.0f, 132.3f, 970.2f, 0.5f } })
    {
        const auto w = PitchShifterPedal::spliceWindowFor(c.pitchHz, 44100.0);
        EXPECT_NEAR(w.lo, c.lo, 1.0e-3f) << c.pitchHz;
        EXPECT_NEAR(w.hi, c.hi, 1.0e-3f) << c.pitchHz;
        EXPECT_EQ(w.minimumConfidence, c.minimumConfidence) << c.pitchHz;
    }

    // Before a period was accepted the splices use the period of 90 Hz; a confident detection
    // with signal present is kept until the next one.
    auto shifter = shifterAt(44100.0, 12, 1.0f);
    struct PeriodCase
    {
        float x, pitchHz, confidence, minimumConfidence;
        int period;
    };
    // The rows share one shifter, so their order matters. No pitch, then a confidence of 0.2 under
    // 0.25, leave the starting 44100 / 90 = 490; the third row sets 44100 / 100 = 441. The quiet
    // input of 0.002 and the 1250 Hz detection both keep 441. In the last row a negative sample
    // counts by its size, and 44100 / 200 = 220.5 becomes 220.
    for (const auto& c : { PeriodCase { 0.5f, 0.0f, 0.0f, 0.5f, 490 }, PeriodCase { 0.5f, 100.0f, 0.2f, 0.25f, 490 },
                           PeriodCase { 0.5f, 100.0f, 0.9f, 0.25f, 441 }, PeriodCase { 0.002f, 200.0f, 0.9f, 0.5f, 441 },
                           PeriodCase { 0.5f, 1250.0f, 0.9f, 0.5f, 441 }, PeriodCase { -0.5f, 200.0f, 0.6f, 0.5f, 220 } })
        EXPECT_EQ(shifter->choosePeriod(c.x, c.pitchHz, c.confidence, c.minimumConfidence), c.period) << c.pitchHz;

    // These points fit 0.45 dB for each semitone below -4, capped at 5 dB: -12 gives 8 * 0.45 =
    // 3.6, while -16 would give 5.4 and is held at 5.
    for (const auto& [semitones, db] : { std::pair { -5, 0.45f }, std::pair { -12, 3.6f }, std::pair { -16, 5.0f }, std::pair { -24, 5.0f } })
        EXPECT_NEAR(PitchShifterPedal::brightBellDb(semitones), db, 1.0e-5f) << semitones;

    // The bell is in the wet path only for large downward shifts.
    auto down = shifterAt(44100.0, -12, 1.0f);
    // The bell's filter state can only leave zero when audio passes through it, so a note is
    // played before that state is read below.
    run(*down, pedal_kit::sine(220.0, 44100.0, 4096, 0.4f));
    EXPECT_NEAR(down->brightBell.A, std::pow(10.0f, 3.6f / 20.0f), 1.0e-5f);
    EXPECT_NE(down->brightBell.s1, 0.0f);
}

TEST(PitchShifterPedal, IntervalAndMixChangesRampOverFiveMilliseconds)
{
    auto shifter = shifterAt(44100.0, 7, 1.0f);
    const auto note = pedal_kit::sine(220.0, 44100.0, 44100, 0.4f);
    // Five milliseconds at 44100 Hz are 220.5 samples, so a ramp takes 220 whole ones. A block of
    // 219 stops one short of the end, and the single sample processed later completes it.
    std::vector<float> block(note.begin(), note.begin() + 219);
    shifter->process(block.data(), 219);

    shifter->updateParameters(0, 12, 0.6f);
    shifter->process(block.data(), 219);
    EXPECT_TRUE(shifter->ratio.isSmoothing());
    EXPECT_TRUE(shifter->mixSmoothed.isSmoothing());
    // Sending the same values again does not restart the ramps.
    shifter->updateParameters(0, 12, 0.6f);
    shifter->process(block.data(), 1);
    EXPECT_FALSE(shifter->ratio.isSmoothing());
    EXPECT_FALSE(shifter->mixSmoothed.isSmoothing());
    EXPECT_DOUBLE_EQ(shifter->ratio.getCurrentValue(), 2.0);

    // Intervals and mix moving while a note plays: the ramps and crossfaded splices leave no
    // step larger than the shifted note itself can make.
    shifter = shifterAt(44100.0, 7, 1.0f);
    const auto longNote = pedal_kit::sine(220.0, 44100.0, 4 * 44100, 0.4f);
    std::vector<float> out(longNote);
    const std::pair<int, float> settings[] = { { 12, 1.0f }, { 5, 0.4f }, { -7, 0.8f }, { 19, 1.0f }, { -12, 0.7f },
                                               { 3, 1.0f },  { 24, 0.5f }, { -24, 1.0f } };
    // Eight settings share four seconds, so each lasts 22050 samples. That is no multiple of 128,
    // so the last block of a stretch is cut to 34 samples and each change falls exactly on its
    // boundary.
    const size_t stretch = longNote.size() / std::size(settings);
    for (size_t k = 0; k < std::size(settings); ++k)
    {
        shifter->updateParameters(0, settings[k].first, settings[k].second);
        for (size_t start = k * stretch; start < (k + 1) * stretch; start += 128)
            shifter->process(out.data() + start, static_cast<int>(std::min<size_t>(128, (k + 1) * stretch - start)));
    }
    // A 0.4 sine two octaves up moves at most 0.4 * 2 pi * 880 / 44100 = 0.05 per sample; with
    // dry and wet both at unity twice that, plus the filters' overshoot.
    EXPECT_LT(pedal_kit::largestStep(out), 0.15f);
}

// Picked notes with sharp attacks keep the transient hold armed, so an upward head drifts past
// the write position; the audio two seconds back (a loud burst here) must never be played.
TEST(PitchShifterPedal, AHeldHeadNeverReadsTheFarEndOfTheHistory)
{
    const double rate = 44100.0;
    auto burst = pedal_kit::noise(static_cast<int>(0.3 * rate), 0.9f, 5);
    std::vector<float> signal(burst);
    // Square-wave notes: every edge is a step of 0.3, a transient for the detector.
    const int noteLength = static_cast<int>(0.25 * rate);
    // Ten notes of 0.25 s follow the 0.3 s burst, 2.8 s in all. Input from 2.0 s to 2.3 s
    // therefore has the burst exactly two seconds behind it, where a wrong read would pick it up.
    for (int note = 0; note < 10; ++note)
    {
        const double hz = 110.0 * std::pow(2.0, note / 12.0);
        for (int i = 0; i < noteLength; ++i)
            signal.push_back(std::sin(2.0 * juce::MathConstants<double>::pi * hz * i / rate) >= 0.0 ? 0.15f : -0.15f);
    }

    for (int semitones : { 12, 24 })
    {
        SCOPED_TRACE(semitones);
        auto shifter = shifterAt(rate, semitones, 1.0f);
        const auto out = run(*shifter, signal, 64);
        // The burst's own shifted output is left out by starting 0.1 s after it. The limit of 0.4
        // lies well above the notes' 0.15 and well below the burst's 0.9, so it separates
        // overshoot from replayed burst.
        EXPECT_LT(pedal_kit::peak(out, burst.size() + static_cast<size_t>(0.1 * rate)), 0.4f);
    }
}

TEST(PitchShifterPedal, RunsAsThePitchNodeOfTheEngineAtEveryRateAndBlockSize)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE(rate);
        ParameterSnapshot s;
        s.pitchEnabled = true;
        s.pitchSemitones = 12;
        auto engine = ampengine_test::makeEngine(rate, 4096, s);
        Kordo::Engine::SignalNode* node = nullptr;
        for (const auto& [id, fixed] : engine->getFixedNodes())
            if (id == "pitch")
                node = fixed;
        ASSERT_NE(node, nullptr);
        ASSERT_FALSE(node->isBypassed());

        const auto note = pedal_kit::sine(220.0, rate, static_cast<int>(2.0 * rate), 0.4f);
        std::vector<float> out;
        juce::MidiBuffer midi;
        // Mixes single samples, odd lengths and the full 4096 the engine was made for, with abrupt
        // jumps between them. The list repeats until the note is used up, and the last block is
        // cut to what remains.
        const int sizes[] = { 1, 4096, 7, 64, 1000, 2, 333, 4096, 17 };
        size_t start = 0;
        for (int k = 0; start < note.size(); ++k)
        {
            const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(sizes[k % std::size(sizes)]), note.size() - start));
            node->clearInputs();
            node->getInputBuffer(0)->copyFrom(0, 0, note.data() + start, n);
            node->process(n, midi, 120.0f, 0.0);
            const float* o = node->getOutputBuffer()->getReadPointer(0);
            out.insert(out.end(), o, o + n);
            start += static_cast<size_t>(n);
        }
        ASSERT_TRUE(pedal_kit::allFinite(out));
        EXPECT_NEAR(pedal_kit::dominantHz(out, rate), 440.0, 4.4);
    }
}

// Runs two identical pedals side by side, one with sampleBySample set, and requires equal output
// to the bit. Any shortcut taken while the settings are steady must therefore compute exactly what
// the sample-by-sample path does.
TEST(PitchShifterPedal, SteadySettingsGiveTheSampleBySampleOutput)
{
    // Plucks, square notes whose edges keep the transient hold running (so that the head drops
    // it), noise and silence, with the interval and mix moving now and then (ramps between the
    // steady stretches) and odd block lengths.
    struct Case
    {
        double rate;
        int blockSize;
    };
    for (const Case c : { Case { 44100.0, 7 }, Case { 48000.0, 128 }, Case { 48000.0, 333 }, Case { 96000.0, 64 } })
    {
        auto signal = varn::test::PluckedGuitarSignal::make(c.rate, 0.8);
        for (int i = 0; i < static_cast<int>(0.4 * c.rate); ++i)
            signal.push_back(std::sin(2.0 * juce::MathConstants<double>::pi * 98.0 * i / c.rate) >= 0.0 ? 0.15f : -0.15f);
        const auto burst = pedal_kit::noise(static_cast<int>(0.1 * c.rate), 0.6f, 3);
        signal.insert(signal.end(), burst.begin(), burst.end());
        signal.resize(signal.size() + static_cast<size_t>(0.05 * c.rate), 0.0f);
        const auto more = varn::test::PluckedGuitarSignal::make(c.rate, 0.5);
        signal.insert(signal.end(), more.begin(), more.end());

        auto steady = shifterAt(c.rate, -12, 0.5f);
        auto planned = shifterAt(c.rate, -12, 0.5f);
        planned->sampleBySample = true;
        // Pairs of semitones and mix in percent. The pairs 0 at 100 % and -24 at 0 % take both
        // pedals into the dry pass-through and out again, so what happens to the state there is
        // compared too.
        const int settings[][2] = { { -12, 50 }, { 7, 80 }, { 12, 100 }, { -5, 30 }, { 0, 100 }, { -24, 0 }, { 5, 60 } };
        std::vector<float> outSteady, outPlanned;
        int block = 0;
        for (size_t start = 0; start < signal.size(); start += static_cast<size_t>(c.blockSize), ++block)
        {
            // Changes come at blocks 36, 73, 110 and so on. The first resends the starting values
            // and must alter nothing. Both pedals get each change before the same block, otherwise
            // their ramps would start apart.
            if (block % 37 == 36)
            {
                const auto& setting = settings[(block / 37) % 7];
                for (auto* shifter : { steady.get(), planned.get() })
                    shifter->updateParameters(0, setting[0], 0.01f * static_cast<float>(setting[1]));
            }
            const size_t n = std::min(static_cast<size_t>(c.blockSize), signal.size() - start);
            std::vector<float> a(signal.begin() + static_cast<long>(start), signal.begin() + static_cast<long>(start + n));
            // process overwrites its buffer, so the second pedal needs its own copy of the input,
            // taken before the first one runs.
            auto b = a;
            steady->process(a.data(), static_cast<int>(n));
            planned->process(b.data(), static_cast<int>(n));
            outSteady.insert(outSteady.end(), a.begin(), a.end());
            outPlanned.insert(outPlanned.end(), b.begin(), b.end());
        }
        ASSERT_EQ(outSteady, outPlanned) << c.rate << " Hz, blocks of " << c.blockSize;
        // Equal output could still hide states that have drifted apart and would only be heard
        // later, so the read position, the hold and the period are compared as well.
        EXPECT_EQ(steady->voice.readDelay, planned->voice.readDelay);
        EXPECT_EQ(steady->transientHold, planned->transientHold);
        EXPECT_EQ(steady->periodSamples, planned->periodSamples);
    }
}
