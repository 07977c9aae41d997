/*
 * Exercises the synthesizer's modulation with GoogleTest, from the LFO phase to the pitch,
 * pulse-width, filter and volume changes it causes. Many tests bypass the audio path: they write
 * the synth's own fields, then call advanceLfo to move the phases, modulate to turn them into
 * offsets, and cutoffAndResonance to get filter values. Others send blocks through process and
 * look at the state or sound left behind. State persists between calls, so statement order within
 * a test matters, while a new rig starts afresh. The LFO's depth, wave and destination exist both
 * in the settings and in the synth, so tests without process fill in the synth's copy themselves.
 */
#include "dsp/effects/TurboSynth.h"
#include "core/ParameterSnapshot.h"
#include "engine/SampleBits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <vector>

using Kordo::DSP::TurboSynth;

namespace
{
constexpr double rate = 44100.0;

// Unscoped so that the values convert to the plain ints held in synthLfoWave and lfoWave. The
// order is the contract: sine is 0 and sampleAndHold is 4, and moving an entry would make the
// tests select another waveform.
enum LfoWave
{
    sine,
    triangle,
    saw,
    square,
    sampleAndHold
};

// Numbered from 0 (toCutoff) to 4 (toResonance) in the order the synth's lfoDestination and the
// settings' synthLfoDest expect, so entries must not be reordered.
enum Destination
{
    toCutoff,
    toPwm,
    toPitch,
    toVolume,
    toResonance
};

struct ModulationRig
{
    ModulationRig()
    {
        settings->synthEnabled = true;
        // Tests later pass blocks far longer than the 512 given here, 44100 samples in one case,
        // and so rely on process accepting them in a single call.
        synth->prepare({ rate, 512, 2 });
    }

    /** The LFO's value at phase, after the quantizer and the fade-in. */
    float lfoAt(float phase)
    {
        // No block is processed here, so the phase and the wave are placed in the synth by hand
        // before modulate reads them. Both stay set after the call.
        synth->lfoPhase = phase;
        synth->lfoWave = settings->synthLfoWave;
        return synth->modulate(*settings).lfoValue;
    }

    /** Runs whole blocks of input; a block ends at sample count - 1 past ppq. */
    void run(std::vector<float> input, double ppq = 0.0, float bpm = 120.0f)
    {
        // The input comes by value because process writes its output over it. A caller can
        // therefore reuse one const buffer, and the sound is dropped: only the synth's state is of
        // interest afterwards. The null second channel makes it a mono run.
        synth->process(input.data(), nullptr, static_cast<int>(input.size()), settings.get(), bpm, ppq);
    }

    std::unique_ptr<ParameterSnapshot> settings = std::make_unique<ParameterSnapshot>();
    std::unique_ptr<TurboSynth> synth = std::make_unique<TurboSynth>();
};

// Covers the half-open range from..to. It needs to > from, since an empty range would divide by
// zero, and to must not pass the end of v.
float rms(const std::vector<float>& v, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double>(v[i]) * v[i];
    return static_cast<float>(std::sqrt(sum / static_cast<double>(to - from)));
}
} // namespace

TEST(TurboSynthLfo, WaveformsAndQuantizerLevels)
{
    ModulationRig rig;
    struct Shape
    {
        int wave;
        float at0, at025, at075;
    };
    // Wave 9 lies outside the enumeration and is expected to give the sine's values, so an unknown
    // number still yields a usable LFO.
    for (const Shape w : { Shape { sine, 0.0f, 1.0f, -1.0f }, Shape { triangle, -1.0f, 0.0f, 0.0f },
                           Shape { saw, -1.0f, -0.5f, 0.5f }, Shape { square, 1.0f, 1.0f, -1.0f }, Shape { 9, 0.0f, 1.0f, -1.0f } })
    {
        rig.settings->synthLfoWave = w.wave;
        EXPECT_NEAR(rig.lfoAt(0.0f), w.at0, 1.0e-6f) << w.wave;
        EXPECT_NEAR(rig.lfoAt(0.25f), w.at025, 1.0e-6f) << w.wave;
        EXPECT_NEAR(rig.lfoAt(0.75f), w.at075, 1.0e-6f) << w.wave;
    }
    // The triangle reads 0 at both 0.25 and 0.75, which a flat line would do as well; its peak at
    // half a cycle settles the shape.
    rig.settings->synthLfoWave = triangle;
    EXPECT_NEAR(rig.lfoAt(0.5f), 1.0f, 1.0e-6f);

    // A saw swept through a whole cycle shows every level the quantizer allows.
    rig.settings->synthLfoWave = saw;
    struct Steps
    {
        // Choice 6 is beyond the last one and must act like choice 3, with 16 levels.
        int choice;
        size_t levels;
    };
    for (const Steps q : { Steps { 1, 4 }, Steps { 2, 8 }, Steps { 3, 16 }, Steps { 6, 16 } })
    {
        rig.settings->synthLfoQuantize = q.choice;
        // The set keeps distinct floats, so its size equals the number of levels only if a level
        // comes out with the same value whichever phase led to it.
        std::set<float> levels;
        for (int i = 0; i <= 4000; ++i)
            levels.insert(rig.lfoAt(std::min(static_cast<float>(i) / 4000.0f, 0.99999994f)));
        EXPECT_EQ(levels.size(), q.levels) << "choice " << q.choice;
        EXPECT_EQ(*levels.begin(), -1.0f);
        EXPECT_NEAR(*levels.rbegin(), 1.0f, 1.0e-6f);
        // The levels include both ends, so n levels have n - 1 gaps: 4 levels lie 2/3 apart, at
        // -1, -1/3, 1/3 and 1.
        const float spacing = 2.0f / static_cast<float>(q.levels - 1);
        // Starting one gap below -1 lets the loop treat the lowest level like the others.
        float previous = -1.0f - spacing;
        for (const float level : levels)
        {
            EXPECT_NEAR(level - previous, spacing, 1.0e-5f) << "choice " << q.choice;
            previous = level;
        }
    }
}

TEST(TurboSynthLfo, SyncedPhaseFollowsTheSongPosition)
{
    ModulationRig rig;
    auto& s = *rig.settings;
    s.synthLfoSync = true;
    // The synthesizer is mixed out, yet the phase must still follow the song.
    s.synthMix = 0.0f;
    // A beat lasts 0.5 s, or 22050 samples; the one extra sample puts the last index, 22050,
    // exactly on the next beat.
    const std::vector<float> quarterNote(22051, 0.0f); // at 120 bpm its last sample is one beat on

    // The expected phase belongs to start + 1 beat. Division 4 from 2.5 ends at beat 3.5, phase
    // 0.5. Division 0 from 0 has done one beat of four, phase 0.25. Division 4 from -3.25 ends at
    // -2.25, which is 0.75 of the way from -3 to -2, so the fraction has to be taken downwards and
    // not towards zero.
    struct Case
    {
        int division;
        double start;
        float phaseAtEnd;
    };
    // "1/4": phase 0 on every whole beat; "1/1" is a quarter of the way at beat 1; a count-in
    // before the song's start counts the same way.
    for (const Case c : { Case { 4, 0.0, 0.0f }, Case { 4, 6.0, 0.0f }, Case { 4, 2.5, 0.5f }, Case { 0, 0.0, 0.25f },
                          Case { 7, 0.25, 0.5f }, Case { 4, -3.25, 0.75f } })
    {
        s.synthLfoSyncDivision = c.division;
        rig.run(quarterNote, c.start);
        EXPECT_NEAR(rig.synth->lfoPhase, c.phaseAtEnd, 1.0e-6f) << c.division << " from " << c.start;
        // The tolerance above would accept -1.0e-7 where 0 is expected; this bound does not.
        EXPECT_GE(rig.synth->lfoPhase, 0.0f);
    }

    // A jump backwards draws a new sample-and-hold value; moving on does not.
    s.synthLfoSyncDivision = 4;
    // The last case left the phase at 0.75, so landing on 0.6 is itself a step back and may draw.
    // The held value is therefore read only after this call.
    rig.synth->advanceLfo(s, 2.6);
    const float held = rig.synth->sampleHoldValue;
    rig.synth->advanceLfo(s, 2.61);
    EXPECT_EQ(rig.synth->sampleHoldValue, held);
    // Beat 2.3 is in the same cycle as 2.61, so the phase merely falls from 0.61 to 0.3. That fall
    // alone has to trigger the draw.
    rig.synth->advanceLfo(s, 2.3);
    EXPECT_NE(rig.synth->sampleHoldValue, held);
    EXPECT_GE(rig.synth->sampleHoldValue, -1.0f);
    EXPECT_LE(rig.synth->sampleHoldValue, 1.0f);
}

TEST(TurboSynthLfo, FreePhaseRunsOnWhileTheVoicesAreSilentAndDrawsAtEachCycle)
{
    // Mix 0 and mix 1 must behave alike, so that leaving out silent voices cannot stop the LFO.
    for (const float mix : { 0.0f, 1.0f })
    {
        ModulationRig rig;
        rig.settings->synthMix = mix;
        // At 10 Hz a cycle takes 4410 samples, exactly the length of one block below.
        rig.settings->synthLfoRate = 10.0f;
        std::set<float> held;
        for (int block = 0; block < 10; ++block)
        {
            rig.run(std::vector<float>(4410, 0.0f)); // a tenth of a second of silence: gate shut
            held.insert(rig.synth->sampleHoldValue);
        }
        const float phase = rig.synth->lfoPhase;
        // Rounding may leave the phase just short of a wrap, so the distance to the nearest whole
        // cycle is measured: 0.9999 counts as 0.0001 away.
        EXPECT_LT(std::min(phase, 1.0f - phase), 1.0e-3f) << "ten whole cycles, mix " << mix;
        EXPECT_EQ(held.size(), 10u) << "one new held value per cycle";

        // 1103 of 4410 samples is 0.2501 of a cycle, far enough from 0 to show whether reset
        // clears the phase.
        rig.run(std::vector<float>(1103, 0.0f));
        rig.synth->reset();
        EXPECT_NEAR(rig.synth->lfoPhase, 0.25f, 1.0e-3f) << "reset leaves the phase";
    }
}

TEST(TurboSynthLfo, FadesInLinearlyOverTheDelayAfterEachPick)
{
    ModulationRig rig;
    auto& s = *rig.settings;
    s.synthMix = 0.0f;
    s.synthLfoWave = square;
    // A cycle lasts 20 s and the test runs for about 1.1 s, so the square stays at +1 and lfoValue
    // is the fade's gain itself.
    s.synthLfoRate = 0.05f; // +1 for ten seconds
    s.synthLfoDelayTime = 1000.0f;

    // A single sample of 0.5 acts as the pick, and zeros follow. Feeding one sample per call
    // allows a reading after each; since modulate runs after process, entry n has n + 1 samples of
    // fade behind it. The synth is shared between calls, so a later call starts from the state the
    // earlier one left.
    auto pickThenSilence = [&](int length)
    {
        std::vector<float> values;
        for (int i = 0; i < length; ++i)
        {
            float x = i == 0 ? 0.5f : 0.0f;
            rig.synth->process(&x, nullptr, 1, rig.settings.get(), 120.0f, 0.0);
            values.push_back(rig.synth->modulate(s).lfoValue);
        }
        return values;
    };

    // The count-down is in float milliseconds, so the end may come a few dozen samples early.
    auto fade = pickThenSilence(44200);
    // Entry 22049 has 22050 samples behind it and should read 0.5. The tolerance of 0.001 is worth
    // 44 samples, which leaves room for the drift of the count-down.
    for (const int n : { 0, 4410, 22049, 33074 })
        EXPECT_NEAR(fade[static_cast<size_t>(n)], static_cast<float>(n + 1) / 44100.0f, 1.0e-3f) << n;
    // 99 samples before the nominal end the fade must still be running.
    EXPECT_LT(fade[44000], 1.0f);
    EXPECT_EQ(fade[44102], 1.0f) << "full after 44100 samples";
    EXPECT_EQ(fade.back(), 1.0f);

    fade = pickThenSilence(4410);
    EXPECT_NEAR(fade[0], 1.0f / 44100.0f, 1.0e-5f) << "a new pick starts the fade again";
    // 4410 of 44100 samples gives 0.1.
    EXPECT_NEAR(fade.back(), 0.1f, 2.0e-4f);

    s.synthLfoDelayTime = 0.0f;
    EXPECT_EQ(pickThenSilence(1).back(), 1.0f) << "no delay, no fade";
}

TEST(TurboSynthModulation, DestinationsVibratoAndPitchEnvelope)
{
    ModulationRig rig;
    auto& synth = *rig.synth;
    auto& s = *rig.settings;
    s.synthLfoWave = square; // +1 in the first half of the cycle
    synth.lfoDepth = 0.5f;

    struct Case
    {
        int destination;
        // Expected offsets for an LFO at +1 and depth 0.5: the pitch moves by twice the depth,
        // 1.0, and the pulse width by 0.45 times the depth, 0.225. The cutoff, volume and
        // resonance rows must leave both at zero.
        float pitch, pwm;
    };
    for (const Case c : { Case { toCutoff, 0.0f, 0.0f }, Case { toPwm, 0.0f, 0.225f }, Case { toPitch, 1.0f, 0.0f },
                          Case { toVolume, 0.0f, 0.0f }, Case { toResonance, 0.0f, 0.0f } })
    {
        synth.lfoDestination = c.destination;
        synth.lfoPhase = 0.1f;
        synth.lfoWave = square;
        const auto m = synth.modulate(s);
        EXPECT_EQ(m.lfoValue, 1.0f);
        EXPECT_FLOAT_EQ(m.pitchOffset, c.pitch) << c.destination;
        EXPECT_FLOAT_EQ(m.pwmOffset, c.pwm) << c.destination;
    }

    synth.lfoDestination = toPitch;
    s.synthVibratoDepth = 1.0f;
    synth.vibratoPhase = 0.25f;
    s.synthPitchEnvDepth = 12.0f;
    synth.pitchEnvelope = 0.5f;
    // The sources add up: 1.0 from the LFO, 0.5 from a vibrato of depth 1 at its quarter-cycle
    // peak, and 12 * 0.5 = 6 from the pitch envelope, 7.5 in all.
    EXPECT_FLOAT_EQ(synth.modulate(s).pitchOffset, 1.0f + 0.5f + 6.0f);
    s.synthVibratoDepth = 0.001f; // at its threshold the vibrato is off
    // A vibrato still running at this depth would add 0.0005, more than EXPECT_FLOAT_EQ lets
    // through.
    EXPECT_FLOAT_EQ(synth.modulate(s).pitchOffset, 1.0f + 6.0f);

    // The vibrato phase moves at its own rate, the LFO's at its own.
    s.synthVibratoRate = 5.0f;
    s.synthLfoRate = 2.0f;
    synth.vibratoPhase = synth.lfoPhase = 0.0f;
    // 4410 steps are a tenth of a second: 5 Hz covers half a cycle and 2 Hz a fifth.
    for (int i = 0; i < 4410; ++i)
        synth.advanceLfo(s, 0.0);
    EXPECT_NEAR(synth.vibratoPhase, 0.5f, 1.0e-4f);
    EXPECT_NEAR(synth.lfoPhase, 0.2f, 1.0e-4f);
}

TEST(TurboSynthModulation, AnLfoAtDepthZeroMovesNothingWhetherOrNotItsWaveformIsWorkedOut)
{
    ModulationRig rig;
    auto& synth = *rig.synth;
    auto& s = *rig.settings;
    synth.lfoDepth = 0.0f;
    // Envelope and follower are not zero, so the cutoff is worked out from live inputs and not
    // only from the knobs.
    synth.ampEnvelope = 0.5f;
    synth.levelFollower = 0.2f;
    s.synthLfoQuantize = 2;
    for (const int destination : { toCutoff, toPwm, toPitch, toVolume, toResonance })
        for (const int wave : { sine, square, sampleAndHold })
            for (const float phase : { 0.1f, 0.6f, 0.95f })
            {
                SCOPED_TRACE(testing::Message() << "destination " << destination << " wave " << wave << " phase " << phase);
                synth.lfoDestination = destination;
                synth.lfoWave = wave;
                synth.lfoPhase = phase;
                synth.sampleHoldValue = -0.7f;
                // The flag says whether the waveform is worked out. lfoValue itself may differ
                // between the two results and is not compared; what must agree exactly is
                // everything derived from it, as the depth of zero cancels it.
                const auto heard = synth.modulate(s, true);
                const auto skipped = synth.modulate(s, false);
                EXPECT_EQ(heard.pitchOffset, skipped.pitchOffset);
                EXPECT_EQ(heard.pwmOffset, skipped.pwmOffset);
                const auto a = synth.cutoffAndResonance(s, 0.1f, 1.0f, heard.lfoValue);
                const auto b = synth.cutoffAndResonance(s, 0.1f, 1.0f, skipped.lfoValue);
                EXPECT_EQ(a.cutoff, b.cutoff);
                EXPECT_EQ(a.resonance, b.resonance);
            }
}

TEST(TurboSynthModulation, ChaosAndDrift)
{
    ModulationRig rig;
    auto& synth = *rig.synth;
    auto& s = *rig.settings;

    EXPECT_EQ(synth.modulate(s).chaos, 0.0f);
    EXPECT_EQ(synth.chaosTime, 0.0f) << "neither on: the time base stands";

    s.synthChaos = 1.0f;
    float c = 0.0f;
    for (int i = 0; i < 1000; ++i)
        c = synth.modulate(s).chaos;
    // A call to modulate advances the time base by 0.001, so 1000 calls reach 1.0. The tolerance
    // covers the rounding of the repeated float additions.
    EXPECT_NEAR(synth.chaosTime, 1.0f, 1.0e-4f);
    EXPECT_NEAR(c, 0.15f * (std::sin(1.0f) + std::sin(1.618f)), 1.0e-4f);

    // Both sines come round together at 2000 pi: the time base wraps there without a jump and
    // keeps moving however long the guitarist plays.
    const float period = 2000.0f * 3.14159265f;
    // Half a step before the wrap, so the next call crosses it. Floats near 6283 are about 0.0005
    // apart, so this start is only roughly placed, hence the wider tolerance of 0.001 below.
    synth.chaosTime = period - 0.0005f;
    // The value just before the wrap, worked out from the equivalent small negative angle, where a
    // float is far more precise.
    const float before = 0.15f * (std::sin(-0.0005f) + std::sin(1.618f * -0.0005f));
    c = synth.modulate(s).chaos;
    EXPECT_LT(synth.chaosTime, 0.01f);
    EXPECT_NEAR(c, 0.15f * (std::sin(0.0005f) + std::sin(1.618f * 0.0005f)), 1.0e-3f);
    EXPECT_NEAR(c, before, 1.0e-3f);

    // Drift alone: a small random wobble, and the time base moves on.
    s.synthChaos = 0.0f;
    s.synthAnalogDrift = 1.0f;
    const float time = synth.chaosTime;
    std::set<float> values;
    for (int i = 0; i < 100; ++i)
    {
        c = synth.modulate(s).chaos;
        EXPECT_LE(std::abs(c), 0.02f);
        values.insert(c);
    }
    // A few equal draws out of 100 are tolerated; a constant or a short repeating pattern is not.
    EXPECT_GT(values.size(), 90u);
    EXPECT_NEAR(synth.chaosTime - time, 0.1f, 1.0e-4f);
}

TEST(TurboSynthModulation, CutoffAndResonanceFromEnvelopesLevelVelocityAndLfo)
{
    struct Case
    {
        const char* what;
        int mode;
        float envDepth, follower, velocityToFilter, lfoDepth;
        int destination;
        // lfoValue goes straight into cutoffAndResonance, with no waveform or fade involved. The
        // two base values stand in the ramps, as a knob that has come to rest would.
        float lfoValue, baseCutoff, baseResonance;
        // Results are held to 20..18000 and 0..0.99. An LFO at +1 with depth 0.5 lifts the
        // resonance from 0.5 to 0.7. The last row has no modulation at all, yet its base of 3.0
        // must come out as 0.99, so the limit applies to the ramp's own value too.
        float cutoff, resonance;
    };
    // ampEnvelope 0.5, amp 0.1, levelFollower 0.2, velocity 1 throughout.
    const Case cases[] = {
        { "dynamic envelope", 0, 0.5f, 0.0f, 0.0f, 0.0f, toCutoff, 0.0f, 1000.0f, 0.5f, 2000.0f, 0.5f },
        { "static envelope", 1, 0.5f, 0.0f, 0.0f, 0.0f, toCutoff, 0.0f, 1000.0f, 0.5f, 1600.0f, 0.5f },
        { "level follower", 0, 0.0f, 0.5f, 0.0f, 0.0f, toCutoff, 0.0f, 1000.0f, 0.5f, 2000.0f, 0.5f },
        { "velocity", 0, 0.0f, 0.0f, 0.5f, 0.0f, toCutoff, 0.0f, 1000.0f, 0.5f, 2000.0f, 0.5f },
        { "lfo on cutoff", 0, 0.0f, 0.0f, 0.0f, 0.5f, toCutoff, -1.0f, 1000.0f, 0.5f, 500.0f, 0.5f },
        { "lfo elsewhere", 0, 0.0f, 0.0f, 0.0f, 0.5f, toPwm, -1.0f, 1000.0f, 0.5f, 1000.0f, 0.5f },
        { "cutoff ceiling", 0, 1.0f, 0.0f, 0.0f, 0.0f, toCutoff, 0.0f, 15000.0f, 0.5f, 18000.0f, 0.5f },
        { "cutoff floor", 0, 0.0f, 0.0f, 0.0f, 1.0f, toCutoff, -1.0f, 1000.0f, 0.5f, 20.0f, 0.5f },
        { "lfo on resonance", 0, 0.0f, 0.0f, 0.0f, 0.5f, toResonance, 1.0f, 1000.0f, 0.5f, 1000.0f, 0.7f },
        { "resonance ceiling", 0, 0.0f, 0.0f, 0.0f, 1.0f, toResonance, 1.0f, 1000.0f, 0.9f, 1000.0f, 0.99f },
        { "resonance floor", 0, 0.0f, 0.0f, 0.0f, 1.0f, toResonance, -1.0f, 1000.0f, 0.1f, 1000.0f, 0.0f },
        { "modulated past the knob", 0, 0.0f, 0.0f, 0.0f, 0.0f, toCutoff, 0.0f, 1000.0f, 3.0f, 1000.0f, 0.99f },
    };
    for (const auto& c : cases)
    {
        ModulationRig rig;
        auto& synth = *rig.synth;
        rig.settings->synthMode = c.mode;
        rig.settings->synthVelocityToFilter = c.velocityToFilter;
        synth.envDepth = c.envDepth;
        synth.followerAmount = c.follower;
        synth.lfoDepth = c.lfoDepth;
        synth.lfoDestination = c.destination;
        synth.ampEnvelope = 0.5f;
        synth.levelFollower = 0.2f;
        // Sets the current value along with the target; with the target alone the smoother would
        // still be on its way and the base would not be the one in the table.
        synth.smoothers[TurboSynth::cutoffRamp].setCurrentAndTargetValue(c.baseCutoff);
        synth.smoothers[TurboSynth::resonanceRamp].setCurrentAndTargetValue(c.baseResonance);
        const auto out = synth.cutoffAndResonance(*rig.settings, 0.1f, 1.0f, c.lfoValue);
        EXPECT_FLOAT_EQ(out.cutoff, c.cutoff) << c.what;
        EXPECT_FLOAT_EQ(out.resonance, c.resonance) << c.what;
    }
}

TEST(TurboSynthModulation, ChunkShapesTheFilterAsOneSampleAtATime)
{
    // The chunk's loop runs in vector lanes with a one-sample tail; every sample must come out as
    // it does alone, through every choice, with ramp values past their limits, NaN and infinity.
    // A resonance ramp at -0 that no LFO moves still takes the LFO's term of +0, and so reads +0.
    struct Case
    {
        const char* what;
        int mode;
        float envDepth, follower, velocityToFilter, lfoDepth;
        int destination;
    };
    const Case cases[] = {
        { "dynamic, nothing but the envelope", 0, 0.5f, 0.0f, 0.0f, 0.0f, toCutoff },
        { "static, every source on the cutoff", 1, 0.8f, 0.6f, 0.7f, 0.9f, toCutoff },
        { "lfo on the resonance", 0, 0.3f, 0.0f, 0.0f, 0.7f, toResonance },
        { "lfo elsewhere with the follower", 1, 0.0f, 0.4f, 0.0f, 0.5f, toPitch },
    };
    // 67 is 3 more than a multiple of 4, 8 and 16, so lanes of these widths leave a tail.
    constexpr int count = 67;
    for (const auto& c : cases)
    {
        ModulationRig rig;
        auto& synth = *rig.synth;
        rig.settings->synthMode = c.mode;
        rig.settings->synthVelocityToFilter = c.velocityToFilter;
        synth.envDepth = c.envDepth;
        synth.followerAmount = c.follower;
        synth.lfoDepth = c.lfoDepth;
        synth.lfoDestination = c.destination;
        float ramp[count], resonanceRamp[count], envelope[count], amp[count], follower[count], velocity[count],
            lfo[count];
        for (int j = 0; j < count; ++j)
        {
            const auto x = static_cast<float>(j);
            // Passes the 18000 ceiling from sample 45 on, where it is 18020.
            ramp[j] = 20.0f + 400.0f * x;
            // The slope starts below 0 and passes 0.99 only at the last sample, with 1.02. Samples
            // divisible by 5 hold -0 instead.
            resonanceRamp[j] = j % 5 == 0 ? -0.0f : 0.02f * x - 0.3f;
            envelope[j] = 0.5f + 0.5f * std::sin(0.3f * x);
            amp[j] = 0.5f + 0.5f * std::cos(0.2f * x);
            follower[j] = 0.5f + 0.5f * std::sin(0.7f * x);
            velocity[j] = std::max(0.1f, follower[j]);
            lfo[j] = std::sin(0.45f * x);
        }
        // These four positions are not multiples of 5, so they leave the -0 entries alone.
        ramp[3] = std::numeric_limits<float>::quiet_NaN();
        ramp[9] = std::numeric_limits<float>::infinity();
        resonanceRamp[11] = std::numeric_limits<float>::quiet_NaN();
        resonanceRamp[13] = 7.0f;
        float cutoff[count], resonance[count];
        synth.shapeFilterChunk(*rig.settings, { ramp, resonanceRamp, envelope, amp, follower, velocity, lfo }, cutoff,
                               resonance, count);
        for (int j = 0; j < count; ++j)
        {
            float one = 0.0f, oneResonance = 0.0f;
            // The same inputs again as a chunk of one. This is a fair comparison only as long as
            // shapeFilterChunk carries nothing over from one call to the next.
            synth.shapeFilterChunk(*rig.settings,
                                   { ramp + j, resonanceRamp + j, envelope + j, amp + j, follower + j, velocity + j,
                                     lfo + j },
                                   &one, &oneResonance, 1);
            // Compared by bits, because == takes -0 and +0 for equal.
            EXPECT_TRUE(Kordo::Engine::sameBits(cutoff[j], one)) << c.what << ", sample " << j;
            EXPECT_TRUE(Kordo::Engine::sameBits(resonance[j], oneResonance)) << c.what << ", sample " << j;
            // Comparisons with NaN are false, so these two checks also demand that a NaN ramp
            // comes out as a number within the limits.
            EXPECT_TRUE(cutoff[j] >= 20.0f && cutoff[j] <= 18000.0f) << c.what << ", sample " << j;
            EXPECT_TRUE(resonance[j] >= 0.0f && resonance[j] <= 0.99f) << c.what << ", sample " << j;
        }
        // Visits just the samples whose ramp was -0. The range check cannot tell the sign, since
        // -0.0f >= 0.0f holds.
        for (int j = 0; c.destination != toResonance && j < count; j += 5)
            EXPECT_FALSE(std::signbit(resonance[j])) << c.what << ", sample " << j;
    }
}

TEST(TurboSynthModulation, VolumeDestinationIsATremoloOnTheOutput)
{
    // The same note twice; the second with a square LFO on the volume, low for the second half
    // of each second.
    std::vector<float> note(44100);
    for (size_t i = 0; i < note.size(); ++i)
        note[i] = 0.3f * static_cast<float>(std::sin(2.0 * 3.141592653589793 * 110.0 * static_cast<double>(i) / rate));

    std::vector<float> outputs[2];
    for (int tremolo = 0; tremolo < 2; ++tremolo)
    {
        ModulationRig rig;
        // Without the dry guitar the ratios below compare the synthesizer alone.
        rig.settings->synthDryEnabled = false;
        rig.settings->synthLfoWave = square;
        rig.settings->synthLfoDest = toVolume;
        rig.settings->synthLfoDepth = tremolo == 1 ? 1.0f : 0.0f;
        outputs[tremolo] = note;
        rig.synth->process(outputs[tremolo].data(), nullptr, 44100, rig.settings.get(), 120.0f, 0.0);
    }
    // The windows keep clear of the note's start and of the LFO's change at sample 22050. At +1
    // the tremolo leaves the level as it is; at -1 and full depth it goes down to a fifth, not to
    // silence.
    EXPECT_NEAR(rms(outputs[1], 11025, 22000) / rms(outputs[0], 11025, 22000), 1.0f, 1.0e-4f);
    EXPECT_NEAR(rms(outputs[1], 26000, 44000) / rms(outputs[0], 26000, 44000), 0.2f, 1.0e-3f);
}

// A block whose modulation stands still takes it once; so wherever the test says so, every
// sample's modulation must be the first one's bits, whatever the phases, the pitch envelope and the
// fade-in are doing, with no random draw and no chaos time spent. Each source just past its
// threshold must make it move.
TEST(TurboSynthModulation, ModulationThatStandsStillIsTheSameInEverySampleAndMovesNoState)
{
    struct Row
    {
        const char* name;
        // The rows close in on the thresholds from both sides: vibrato and drift are still at
        // 0.001 and move at 0.0011, chaos is still at 6.0e-4 and moves at 7.0e-4. The pitch
        // envelope has no such margin: -0 is still and 1.0e-6 already moves.
        float lfoDepth, vibratoDepth, pitchEnvDepth, chaos, drift;
        bool standsStill;
    };
    const Row rows[] = {
        { "nothing moves", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, true },
        { "sources below their thresholds", 0.0f, 0.001f, -0.0f, 6.0e-4f, 0.001f, true },
        { "LFO heard", 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, false },
        { "vibrato", 0.0f, 0.0011f, 0.0f, 0.0f, 0.0f, false },
        { "pitch envelope", 0.0f, 0.0f, 1.0e-6f, 0.0f, 0.0f, false },
        { "chaos", 0.0f, 0.0f, 0.0f, 7.0e-4f, 0.0f, false },
        { "drift", 0.0f, 0.0f, 0.0f, 0.0f, 0.0011f, false },
    };
    for (const auto& row : rows)
        for (const int destination : { toCutoff, toPwm, toPitch, toVolume, toResonance })
        {
            SCOPED_TRACE(testing::Message() << row.name << ", destination " << destination);
            ModulationRig rig;
            auto& synth = *rig.synth;
            auto& s = *rig.settings;
            s.synthLfoDepth = row.lfoDepth;
            s.synthVibratoDepth = row.vibratoDepth;
            s.synthPitchEnvDepth = row.pitchEnvDepth;
            s.synthChaos = row.chaos;
            s.synthAnalogDrift = row.drift;
            s.synthLfoDelayTime = 20.0f;
            // modulate runs here without process, so the synth's own depth is set beside the one
            // in the settings.
            synth.lfoDepth = row.lfoDepth;
            synth.lfoDestination = destination;
            const bool lfoHeard = row.lfoDepth != 0.0f;
            ASSERT_EQ(TurboSynth::modulationStandsStill(s, lfoHeard), row.standsStill);
            if (! row.standsStill)
                continue;

            const auto first = synth.modulate(s, lfoHeard);
            // Copies taken after the first modulate; the loop must leave both unchanged, as a
            // skipped call and a made one would otherwise lead to different later samples.
            const auto rng = synth.rng;
            const auto chaosTime = synth.chaosTime;
            for (int i = 0; i < 3000; ++i)
            {
                synth.advanceLfo(s, 0.0);
                // The envelope jumps back to 1 every 700 samples and decays in between, while the
                // fade's remaining time sweeps 0 to 19.95 ms of the 20 ms delay. Neither may show
                // in the result.
                synth.pitchEnvelope = i % 700 == 0 ? 1.0f : synth.pitchEnvelope * 0.999f;
                synth.lfoDelayRemainingMs = static_cast<float>(i % 400) * 0.05f;
                const auto m = synth.modulate(s, lfoHeard);
                // memcmp is stricter than ==: a zero that changes sign counts as a difference. It
                // covers the whole object, so the result type must have no padding bytes.
                ASSERT_EQ(std::memcmp(&m, &first, sizeof m), 0) << "sample " << i;
            }
            EXPECT_EQ(synth.rng, rng);
            EXPECT_EQ(synth.chaosTime, chaosTime);
        }
}
