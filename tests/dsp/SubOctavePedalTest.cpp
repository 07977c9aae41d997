/*
 * Tests an effect that adds voices one octave below, two octaves below and one octave above its
 * input. They drive it as a host would, with prepare, then updateParameters, then process in place
 * on mono blocks, and check the output along with the pedal's own ramps, read heads, tracker and
 * filter state. Most start from a pedal whose ramps have been snapped to their targets, so that
 * only the behaviour under test moves. A pedal keeps its history between calls, so several tests
 * run it, change a setting and run it again, relying on the second run to continue the first.
 */
#include "dsp/effects/SubOctavePedal.h"
#include "DominantFrequency.h"
#include "PedalSignalKit.h"
#include "support/PluckedGuitarSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using Kordo::DSP::SubOctavePedal;

namespace
{
// Filled by position in braces, so the field order must stay as it is: three voice levels as
// linear gains, then the tone cutoff in Hz.
struct Levels
{
    float down, twoDown, up, tone;
};

/** Prepared and switched on, its ramps already at rest on the given settings. */
std::unique_ptr<SubOctavePedal> pedalAt(double rate, Levels levels)
{
    auto pedal = std::make_unique<SubOctavePedal>();
    pedal->prepare(512, rate);
    // updateParameters only sets targets. The loop below copies each target into the current
    // value; without it every test would begin inside the 20 ms glide from the defaults.
    pedal->updateParameters(true, levels.down, levels.twoDown, levels.up, levels.tone);
    for (auto* ramp : { &pedal->octaveDownLevel, &pedal->twoOctavesDownLevel, &pedal->octaveUpLevel, &pedal->toneHz })
        ramp->setCurrentAndTargetValue(ramp->getTargetValue());
    return pedal;
}

// Takes the signal by value, so the caller keeps the dry input for comparison. The pedal is not
// reset, so consecutive calls act as one continuous stream.
std::vector<float> run(SubOctavePedal& pedal, std::vector<float> signal, int blockSize = 256)
{
    return pedal_kit::runMono([&](float* s, int n) { pedal.process(s, n); }, std::move(signal), blockSize);
}

// The dry signal passes at unity gain, so subtracting it leaves just the voices. Expects out to be
// at least as long as in.
std::vector<float> added(const std::vector<float>& out, const std::vector<float>& in)
{
    std::vector<float> d(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        d[i] = out[i] - in[i];
    return d;
}
} // namespace

TEST(SubOctavePedal, SwitchedOffLeavesTheBlockAndTheTrackerAlone)
{
    auto pedal = pedalAt(44100.0, { 1.0f, 1.0f, 1.0f, 800.0f });
    const auto guitar = varn::test::PluckedGuitarSignal::make(44100.0, 0.5);
    // Half a second of playing first moves both write positions, so the comparison below is
    // against a pedal in use, not a fresh one.
    run(*pedal, guitar);
    const int trackerWrite = pedal->tracker.writeIndex;
    const int historyWrite = pedal->writePos;

    pedal->updateParameters(false, 1.0f, 1.0f, 1.0f, 800.0f);
    // Exact equality, not a tolerance: a pedal that is off must hand back the very same samples.
    EXPECT_EQ(run(*pedal, guitar, 333), guitar);
    EXPECT_EQ(pedal->tracker.writeIndex, trackerWrite);
    EXPECT_EQ(pedal->writePos, historyWrite);
}

TEST(SubOctavePedal, EachVoiceSoundsAtItsInterval)
{
    const double rate = 44100.0;
    // Three seconds give even the 27.5 Hz voice about 82 cycles to measure.
    const auto tone = pedal_kit::sine(110.0, rate, static_cast<int>(3.0 * rate), 0.5f);
    struct Case
    {
        const char* what;
        Levels levels;
        double expectedHz, tolerance;
    };
    // For a 110 Hz input the expected pitches are 110 / 2 = 55, 110 / 4 = 27.5 and 110 * 2 = 220
    // Hz. One level is raised at a time so that no other voice can dominate.
    for (const auto& c : { Case { "-1", { 1.0f, 0.0f, 0.0f, 2500.0f }, 55.0, 2.0 },
                           Case { "-2", { 0.0f, 1.0f, 0.0f, 2500.0f }, 27.5, 2.0 },
                           Case { "+1", { 0.0f, 0.0f, 1.0f, 2500.0f }, 220.0, 3.0 } })
    {
        SCOPED_TRACE(c.what);
        auto pedal = pedalAt(rate, c.levels);
        const auto out = run(*pedal, tone);
        // Measured on the added part alone, because the dry 110 Hz tone would otherwise compete
        // with the voice.
        EXPECT_NEAR(pedal_kit::dominantHz(added(out, tone), rate), c.expectedHz, c.tolerance);
    }
}

TEST(SubOctavePedal, ToneFiltersOnlyTheLowVoices)
{
    const double rate = 44100.0;
    const auto guitar = varn::test::PluckedGuitarSignal::make(rate, 1.5);

    // The upper voice passes only its own high-pass: the tone setting does not reach it at all.
    auto bright = pedalAt(rate, { 0.0f, 0.0f, 1.0f, 2500.0f });
    auto dark = pedalAt(rate, { 0.0f, 0.0f, 1.0f, 100.0f });
    EXPECT_EQ(run(*bright, guitar), run(*dark, guitar));

    // The low voices do pass it: a dark tone takes most of their upper harmonics away.
    auto lowBright = pedalAt(rate, { 1.0f, 1.0f, 0.0f, 2500.0f });
    auto lowDark = pedalAt(rate, { 1.0f, 1.0f, 0.0f, 100.0f });
    const auto brightAdded = added(run(*lowBright, guitar), guitar);
    const auto darkAdded = added(run(*lowDark, guitar), guitar);
    EXPECT_LT(pedal_kit::largestStep(darkAdded), 0.25f * pedal_kit::largestStep(brightAdded));
}

TEST(SubOctavePedal, FirstBlockAfterPrepareGlidesFromTheDefaults)
{
    struct Case
    {
        double rate;
        int rampSamples;
    };
    // The ramps last 20 ms at every rate: 0.02 * 44100 = 882 samples, 0.02 * 48000 = 960 and 0.02
    // * 96000 = 1920.
    for (const auto& c : { Case { 44100.0, 882 }, Case { 48000.0, 960 }, Case { 96000.0, 1920 } })
    {
        SCOPED_TRACE(c.rate);
        // Built by hand because pedalAt would snap the ramps and remove the glide being measured.
        SubOctavePedal pedal;
        pedal.prepare(512, c.rate);
        pedal.updateParameters(true, 0.0f, 1.0f, 0.5f, 90000.0f); // tone limited to 2500 before the ramp
        // One sample short of the ramp, so the glide must still be running after this block and
        // must land exactly on its targets with the single sample that follows.
        std::vector<float> block(static_cast<size_t>(c.rampSamples - 1), 0.1f);
        pedal.process(block.data(), c.rampSamples - 1);
        EXPECT_TRUE(pedal.octaveDownLevel.isSmoothing());
        EXPECT_GT(pedal.octaveDownLevel.getCurrentValue(), 0.0f);
        EXPECT_GT(pedal.toneHz.getCurrentValue(), 2400.0f);
        float one = 0.1f;
        pedal.process(&one, 1);
        EXPECT_EQ(pedal.octaveDownLevel.getCurrentValue(), 0.0f);
        EXPECT_EQ(pedal.twoOctavesDownLevel.getCurrentValue(), 1.0f);
        EXPECT_EQ(pedal.octaveUpLevel.getCurrentValue(), 0.5f);
        EXPECT_EQ(pedal.toneHz.getCurrentValue(), 2500.0f);
        // Only near 2500, since the filter follows the ramp in moves of more than 1 Hz and may
        // stop just short of the final value.
        EXPECT_NEAR(pedal.lastToneHz, 2500.0f, 1.0f);
    }
}

TEST(SubOctavePedal, ToneFilterIsRetunedOnlyForMovesAboveOneHertz)
{
    auto pedal = pedalAt(44100.0, { 0.7f, 0.4f, 0.2f, 800.0f });
    // 2000 samples outlast the 882-sample ramp at 44100 Hz, so each glide below finishes within
    // one call.
    std::vector<float> block(2000, 0.0f);
    pedal->process(block.data(), 2000);
    const float g = pedal->toneLowPass.g;

    // A move of 0.9 Hz stays under the threshold, so both the remembered tone and the coefficient
    // must be untouched.
    pedal->updateParameters(true, 0.7f, 0.4f, 0.2f, 800.9f);
    pedal->process(block.data(), 2000);
    EXPECT_EQ(pedal->lastToneHz, 800.0f);
    EXPECT_EQ(pedal->toneLowPass.g, g);

    pedal->updateParameters(true, 0.7f, 0.4f, 0.2f, 1200.0f);
    pedal->process(block.data(), 2000);
    EXPECT_NEAR(pedal->lastToneHz, 1200.0f, 1.0f);
    // The coefficient is tan(pi * f / rate), about 0.0857 for 1200 Hz at 44100. It is compared
    // with lastToneHz, the frequency last tuned to, which may differ from the target by up to 1
    // Hz.
    EXPECT_NEAR(pedal->toneLowPass.g, std::tan(3.14159265f * pedal->lastToneHz / 44100.0f), 1.0e-6f);
}

TEST(SubOctavePedal, SilentVoicesStopAndTheOutputReturnsToTheInput)
{
    const double rate = 44100.0;
    auto pedal = pedalAt(rate, { 0.7f, 0.4f, 0.2f, 800.0f });
    const auto guitar = varn::test::PluckedGuitarSignal::make(rate, 3.0);
    const size_t second = static_cast<size_t>(rate);
    run(*pedal, { guitar.begin(), guitar.begin() + static_cast<long>(second) });

    // Ramps down over 20 ms, running crossfades end within 12 ms more.
    pedal->updateParameters(true, 0.0f, 0.0f, 0.0f, 800.0f);
    // 2205 samples are 50 ms, enough for the 20 ms ramp and the 12 ms of crossfade.
    run(*pedal, { guitar.begin() + static_cast<long>(second), guitar.begin() + static_cast<long>(second + 2205) });
    const SubOctavePedal::Voice* voices[] = { &pedal->octaveDown, &pedal->twoOctavesDown, &pedal->octaveUp };
    float heads[3];
    for (int v = 0; v < 3; ++v)
    {
        EXPECT_FALSE(voices[v]->head.crossfading) << v;
        heads[v] = voices[v]->head.readDelay;
    }

    const std::vector<float> rest(guitar.begin() + static_cast<long>(second + 2205), guitar.end());
    const auto out = run(*pedal, rest);
    // An idle voice's head must stay put: an unchanged readDelay over almost two seconds of
    // playing shows that it was not advanced.
    for (int v = 0; v < 3; ++v)
        EXPECT_EQ(voices[v]->head.readDelay, heads[v]) << v;

    // Only the filters' tails were added, and they have died away.
    const auto tail = added(out, rest);
    EXPECT_GT(pedal_kit::peak(tail), 0.0f);
    EXPECT_LT(pedal_kit::peak(tail, tail.size() - second / 2), 1.0e-6f);
}

TEST(SubOctavePedal, RaisingALevelWhilePlayingDoesNotClick)
{
    const double rate = 44100.0;
    const auto tone = pedal_kit::sine(110.0, rate, static_cast<int>(2.0 * rate), 0.5f);
    auto pedal = pedalAt(rate, { 0.0f, 0.0f, 0.0f, 800.0f });
    const size_t half = tone.size() / 2;
    const auto before = run(*pedal, { tone.begin(), tone.begin() + static_cast<long>(half) });
    pedal->updateParameters(true, 1.0f, 0.0f, 0.0f, 800.0f);
    const auto after = run(*pedal, { tone.begin() + static_cast<long>(half), tone.end() });

    // The steps while the level rises are no larger than those of the settled, louder signal.
    const std::vector<float> rising(after.begin(), after.begin() + 4410);
    const std::vector<float> settled(after.begin() + 11025, after.end());
    EXPECT_LE(pedal_kit::largestStep(rising), 1.05f * pedal_kit::largestStep(settled));
    // The seam between the two runs lies in neither vector, so the step across it is checked
    // separately.
    EXPECT_LT(std::abs(after.front() - before.back()), 1.05f * pedal_kit::largestStep(settled));
}

TEST(SubOctavePedal, UpperVoiceNeverReadsAheadOfTheWriteHead)
{
    // Steady transients keep the upper voice from splicing, so its delay shrinks to nothing. It
    // must then play what was just written, not the loud audio two seconds back in the history.
    const double rate = 44100.0;
    auto pedal = pedalAt(rate, { 0.0f, 0.0f, 1.0f, 800.0f });
    auto signal = pedal_kit::sine(3000.0, rate, static_cast<int>(2.0 * rate), 0.9f);
    const size_t loudEnd = signal.size();
    // A square wave that jumps by 0.3 every 20 samples, which supplies the steady transients.
    for (int i = 0; i < static_cast<int>(0.5 * rate); ++i)
        signal.push_back((i / 20) % 2 == 0 ? 0.15f : -0.15f);
    const auto out = run(*pedal, signal);

    // Skips 100 ms, during which the voice may still rightly play the loud part. After that, dry
    // and voice at 0.15 each stay well under 0.6, while a stale 0.9 sample would exceed it.
    const std::vector<float> quiet(out.begin() + static_cast<long>(loudEnd + 4410), out.end());
    EXPECT_LT(pedal_kit::peak(quiet), 0.6f);
}

TEST(SubOctavePedal, NonFiniteInputCountsAsSilence)
{
    auto pedal = pedalAt(48000.0, { 1.0f, 1.0f, 1.0f, 800.0f });
    auto signal = varn::test::PluckedGuitarSignal::make(48000.0, 0.5);
    // The stride of 97 is odd, so the index alternates between even and odd and both NaN and minus
    // infinity occur, starting with NaN at 1000.
    for (size_t i = 1000; i < signal.size(); i += 97)
        signal[i] = i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : -std::numeric_limits<float>::infinity();
    const auto out = run(*pedal, signal);
    EXPECT_TRUE(pedal_kit::allFinite(out));
    // The history is checked as well as the output, because a bad sample stored there could be
    // replayed later.
    EXPECT_TRUE(std::all_of(pedal->delayBuffer.begin(), pedal->delayBuffer.end(), [](float x) { return std::isfinite(x); }));
    // Guards against passing by falling silent: the second half must still carry sound.
    EXPECT_GT(pedal_kit::rms(out, out.size() / 2), 1.0e-3);
}

TEST(SubOctavePedal, VoicesPlannedOneAfterAnotherGiveTheSideBySideSamples)
{
    // Plucks, a train of steps that keeps the transient hold running (so that heads run past
    // 1.02 hi and drop it, which sends a chunk back to the side-by-side planning), noise and
    // silence; levels fall to silence and rise again and the tone glides while it plays.
    struct Case
    {
        double rate;
        int blockSize;
    };
    for (const Case c : { Case { 44100.0, 7 }, Case { 48000.0, 64 }, Case { 48000.0, 333 }, Case { 96000.0, 128 },
                          Case { 48000.0, 512 } })
    {
        auto signal = varn::test::PluckedGuitarSignal::make(c.rate, 0.8);
        for (int i = 0; i < static_cast<int>(0.3 * c.rate); ++i)
            signal.push_back((i / 20) % 2 == 0 ? 0.15f : -0.15f);
        const auto burst = pedal_kit::noise(static_cast<int>(0.1 * c.rate), 0.5f, 7);
        signal.insert(signal.end(), burst.begin(), burst.end());
        signal.resize(signal.size() + static_cast<size_t>(0.05 * c.rate), 0.0f);
        const auto more = varn::test::PluckedGuitarSignal::make(c.rate, 0.4);
        signal.insert(signal.end(), more.begin(), more.end());

        auto sideBySide = pedalAt(c.rate, { 0.7f, 0.4f, 0.2f, 800.0f });
        auto oneAfterAnother = pedalAt(c.rate, { 0.7f, 0.4f, 0.2f, 800.0f });
        // Set before the first process call, so the two pedals differ in planning order from the
        // very first sample.
        sideBySide->interleavedVoices = true;
        std::vector<float> outSide, outOne;
        int block = 0;
        for (size_t start = 0; start < signal.size(); start += static_cast<size_t>(c.blockSize), ++block)
        {
            // Changes at blocks 13 and 27 of every 40. With blocks of 7 they come 98 or 182
            // samples apart, so ramps are redirected midway; with blocks of 512 each glide
            // completes.
            if (block % 40 == 13 || block % 40 == 27)
            {
                const bool quiet = block % 40 == 13;
                for (auto* pedal : { sideBySide.get(), oneAfterAnother.get() })
                    pedal->updateParameters(true, quiet ? 0.0f : 0.9f, 0.4f, quiet ? 0.6f : 0.0f,
                                            quiet ? 300.0f : 1900.0f);
            }
            // The last block may be shorter than the rest.
            const size_t n = std::min(static_cast<size_t>(c.blockSize), signal.size() - start);
            std::vector<float> a(signal.begin() + static_cast<long>(start),
                                 signal.begin() + static_cast<long>(start + n));
            // process overwrites its buffer, so the second pedal needs its own copy of the input,
            // taken before either runs.
            auto b = a;
            sideBySide->process(a.data(), static_cast<int>(n));
            oneAfterAnother->process(b.data(), static_cast<int>(n));
            outSide.insert(outSide.end(), a.begin(), a.end());
            outOne.insert(outOne.end(), b.begin(), b.end());
        }
        // The samples must match bit for bit; a mismatch ends the test here, before the state
        // comparison.
        ASSERT_EQ(outSide, outOne) << c.rate << " Hz, blocks of " << c.blockSize;
        // Equal output does not prove equal state, as a voice at level zero is inaudible, so the
        // heads and the transient hold are compared too.
        for (auto member : { &SubOctavePedal::octaveDown, &SubOctavePedal::twoOctavesDown, &SubOctavePedal::octaveUp })
        {
            const auto& one = (oneAfterAnother.get()->*member).head;
            const auto& side = (sideBySide.get()->*member).head;
            EXPECT_EQ(one.readDelay, side.readDelay);
            EXPECT_EQ(one.crossfading, side.crossfading);
            EXPECT_EQ(one.xfadePos, side.xfadePos);
        }
        EXPECT_EQ(oneAfterAnother->transientHold, sideBySide->transientHold);
    }
}
