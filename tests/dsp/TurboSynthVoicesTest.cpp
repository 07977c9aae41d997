/*
 * Checks the voice mix, the arpeggiator and the chord voicings of a TurboSynth against numbers
 * worked out by hand. A test writes settings and voice state, derives a BlockSetup from them, and
 * then calls the stages in the order a sample takes: arpeggiate() turns the song position into a
 * pitch, voiceChord() spreads it over the voices, and renderVoices() advances and sums them.
 * Settings must be in place before the setup is built, because the stages receive the setup and
 * not the snapshot. Tests of block behaviour go through process() instead and read the voices
 * afterwards.
 */
#include "dsp/effects/TurboSynth.h"
#include "dsp/effects/TurboSynthBlockSetup.h"
#include "core/ParameterSnapshot.h"
#include "tests/dsp/SynthVoiceSetup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

using Kordo::DSP::SynthOscillator;
using Kordo::DSP::TurboSynth;

namespace
{
// The expected sample counts and limits are worked out from this rate, such as 7350 samples for a
// sixth of a second or 19845 Hz for 0.45 of it. Changing it means recalculating them.
constexpr double rate = 44100.0;

/** One synthesizer driven stage by stage, as process() drives it each sample. */
struct VoiceRig
{
    VoiceRig()
    {
        settings->synthEnabled = true;
        synth->prepare({ rate, 512, 2 });
    }

    TurboSynth::BlockSetup blockSetup() { return setUpSynthVoices(*synth, *settings); }

    // Sets the current and the target value together, so the ramp rests on the value and the first
    // rendered sample already has it in full.
    void setRamp(int which, float value) { synth->smoothers[static_cast<size_t>(which)].setCurrentAndTargetValue(value); }

    void levels(float osc1, float osc2, float sub)
    {
        setRamp(TurboSynth::osc1LevelRamp, osc1);
        setRamp(TurboSynth::osc2LevelRamp, osc2);
        setRamp(TurboSynth::subLevelRamp, sub);
    }

    /** Every voice below `count` sounds at hz, every oscillator a sine at its peak. */
    void peakedSines(int count, float hz)
    {
        settings->synthOsc1Wave = settings->synthOsc2Wave = settings->synthSubWave = SynthOscillator::sine;
        for (size_t i = 0; i < synth->voices.size(); ++i)
        {
            auto& voice = synth->voices[i];
            voice.active = static_cast<int>(i) < count;
            voice.targetHz = voice.currentHz = hz;
            // A quarter of a cycle is the sine's maximum, so each oscillator gives exactly 1 on
            // the next render. That holds for one sample only, since rendering moves the phases
            // on; call this again before another exact comparison.
            voice.osc1.phase = voice.osc2.phase = voice.sub.phase = 0.25f;
        }
    }

    // Renders one sample with a newly derived setup, so a changed setting counts from the next
    // call. It calls neither arpeggiate() nor voiceChord(), which leaves it to the test to place
    // and activate the voices.
    TurboSynth::VoiceMix render() { return synth->renderVoices(blockSetup(), {}, 1.0f); }

    /** The arpeggiator on, stepping at its own rate. */
    void freeRunningArpeggio(float stepsPerSecond)
    {
        // With sync off the step length comes from this rate alone: 6 steps per second make 7350
        // samples, whatever the tempo and position.
        settings->synthArpEnabled = true;
        settings->synthArpSync = false;
        settings->synthArpRateHz = stepsPerSecond;
    }

    std::unique_ptr<ParameterSnapshot> settings = std::make_unique<ParameterSnapshot>();
    std::unique_ptr<TurboSynth> synth = std::make_unique<TurboSynth>();
};

float semitonesOf(float ratio)
{
    // Rounding to hundredths removes the float error of the ratio, so results can be compared
    // exactly or kept in a set: 1.4983071 becomes 7. The ratio must be above zero for the
    // logarithm to be finite.
    return std::round(12.0f * std::log2(ratio) * 100.0f) / 100.0f;
}
} // namespace

TEST(TurboSynthVoices, SumIsScaledByOneOverTheRootOfTheVoiceCountAndTheSubGoesWhereItIsRouted)
{
    for (int k = 1; k <= 4; ++k)
        for (const bool bypass : { false, true })
        {
            SCOPED_TRACE(testing::Message() << k << " voices, sub bypass " << bypass);
            VoiceRig rig;
            rig.settings->synthSubBypassFilter = bypass;
            rig.levels(1.0f, 0.0f, 0.5f);
            rig.peakedSines(k, 110.0f);
            const auto mix = rig.render();
            const float root = std::sqrt(static_cast<float>(k));
            EXPECT_EQ(mix.count, k);
            EXPECT_NEAR(mix.subSum, 0.5f * root, 1.0e-5f);
            // The k voices add up to k, and dividing by the root of k leaves the root. With four
            // voices that is 2, plus a sub of 1: routed with the oscillators, 0.85 * 3 = 2.55 on
            // each side. Bypassed, the sub shows only in subSum, and the sides carry 2 without the
            // 0.85.
            const float expected = bypass ? root : 0.85f * (root + 0.5f * root);
            EXPECT_NEAR(mix.left, expected, 1.0e-5f);
            EXPECT_NEAR(mix.right, expected, 1.0e-5f);
        }
}

TEST(TurboSynthVoices, PanSpreadLeansOsc1RightOsc2LeftAndMovesTheLaterVoices)
{
    // Three chord voices at full spread: voice 0 osc1 (0.5, 1), osc2 (1, 0.5); voices 1 and 2
    // osc1 (0, 1), osc2 (1, 1). Each oscillator alone shows its gains in the sum.
    const float scale = 0.85f / std::sqrt(3.0f);
    // The left and right columns are sums of the gains before scaling. At full spread osc1 gives
    // 0.5 + 0 + 0 = 0.5 left and 1 + 1 + 1 = 3 right, while osc2 gives 3 left and 0.5 + 1 + 1 =
    // 2.5 right. At zero spread every gain is 1.
    const struct
    {
        float spread, osc1Level, osc2Level, left, right;
    } cases[] = {
        { 1.0f, 1.0f, 0.0f, 0.5f, 3.0f },
        { 1.0f, 0.0f, 1.0f, 3.0f, 2.5f },
        { 0.0f, 1.0f, 0.0f, 3.0f, 3.0f },
        { 0.0f, 0.0f, 1.0f, 3.0f, 3.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "spread " << c.spread << " osc1 " << c.osc1Level);
        VoiceRig rig;
        rig.settings->synthVoicePanSpread = c.spread;
        rig.settings->synthChordMode = 1;
        rig.levels(c.osc1Level, c.osc2Level, 0.0f);
        rig.peakedSines(3, 110.0f);
        const auto mix = rig.render();
        EXPECT_NEAR(mix.left, c.left * scale, 1.0e-5f);
        EXPECT_NEAR(mix.right, c.right * scale, 1.0e-5f);
    }
}

TEST(TurboSynthVoices, OscillatorPitchesFollowOctaveIntervalAndTheSubFollowsTheGlidingVoice)
{
    // Octave setting 1 is unity, 0 halves and 2 doubles, and the interval multiplies by 2^(n/12).
    // Octave 2 with interval 7 gives 2 * 1.4983, and octave 0 with interval 12 gives 0.5 * 2 = 1.
    // The sub lies one octave down at 0 and two at 1.
    const struct
    {
        int octave, interval, osc2Octave, osc2Interval, subOctave;
        float osc1Ratio, osc2Ratio, subRatio;
    } cases[] = {
        { 1, 0, 1, 0, 0, 1.0f, 1.0f, 0.5f },
        { 2, 7, 0, 12, 1, 2.0f * 1.4983071f, 1.0f, 0.25f },
        { 0, 12, 2, 5, 1, 1.0f, 2.0f * 1.3348398f, 0.25f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "octave " << c.octave << " interval " << c.interval);
        VoiceRig rig;
        auto& s = *rig.settings;
        s.synthOctave = c.octave;
        s.synthOsc1Interval = c.interval;
        s.synthOsc2Octave = c.osc2Octave;
        s.synthOsc2Interval = c.osc2Interval;
        s.synthSubOctave = c.subOctave;
        s.synthGlide = 1.0f;
        rig.peakedSines(1, 110.0f);
        rig.synth->voices[0].targetHz = 220.0f; // mid-glide: the oscillators follow where it is
        for (int i = 0; i < 50; ++i)
        {
            rig.render();
            const auto& voice = rig.synth->voices[0];
            // Both bounds are strict so that the voice is proven to be under way. Had it not moved
            // or already arrived, the ratios below would hold even for oscillators that ignore the
            // glide.
            ASSERT_GT(voice.currentHz, 110.0f);
            ASSERT_LT(voice.currentHz, 220.0f);
            // The tolerance is relative, 0.02 percent or about a third of a cent, so it means the
            // same at each pitch of the glide. The sub's ratios are powers of two and are held to
            // float precision.
            EXPECT_NEAR(voice.osc1.frequency, voice.currentHz * c.osc1Ratio, voice.currentHz * 2.0e-4f);
            EXPECT_NEAR(voice.osc2.frequency, voice.currentHz * c.osc2Ratio, voice.currentHz * 2.0e-4f);
            EXPECT_FLOAT_EQ(voice.sub.frequency, voice.currentHz * c.subRatio);
        }
    }
}

TEST(TurboSynthVoices, PulseWidthFollowsPwmAndSquareEqualsPulse)
{
    // The width is 0.5 + 0.4 * pwm, so full modulation either way leaves a tenth of the cycle and
    // the pulse does not vanish.
    const std::pair<float, double> cases[] = { { -1.0f, 0.1 }, { 0.0f, 0.5 }, { 1.0f, 0.9 } };
    for (const auto& [pwm, width] : cases)
    {
        SCOPED_TRACE(pwm);
        std::vector<float> outputs[2];
        for (const int waveform : { SynthOscillator::square, SynthOscillator::pulse })
        {
            VoiceRig rig;
            rig.settings->synthOsc1Wave = waveform;
            rig.settings->synthOsc1PWM = pwm;
            rig.setRamp(TurboSynth::osc1PwmRamp, pwm);
            rig.levels(1.0f, 0.0f, 0.0f);
            rig.synth->voices[0].currentHz = rig.synth->voices[0].targetHz = 110.0f;
            // One period of 110 Hz lasts 400.9 samples, so 4010 samples hold ten whole periods. A
            // broken period at the end would shift the share of high samples away from the width.
            for (int i = 0; i < 4010; ++i)
                outputs[waveform == SynthOscillator::pulse ? 1 : 0].push_back(rig.render().left);
        }
        EXPECT_EQ(outputs[0], outputs[1]);
        const auto high = std::count_if(outputs[0].begin(), outputs[0].end(), [](float v) { return v > 0.0f; });
        EXPECT_NEAR(static_cast<double>(high) / 4010.0, width, 0.01);
    }
}

TEST(TurboSynthVoices, HardSyncRestartsOsc2AtTheSubSamplePositionOfEachOsc1Wrap)
{
    // Osc2 an octave up and slightly sharp: free, it drifts against osc1; synced, at every osc1
    // wrap both have run the same time since the wrap, plus the one sample osc2 has played since.
    for (const bool sync : { true, false })
    {
        SCOPED_TRACE(sync ? "synced" : "free");
        VoiceRig rig;
        rig.settings->synthHardSync = sync;
        rig.settings->synthOsc2Octave = 2;
        rig.setRamp(TurboSynth::osc2DetuneRamp, 0.37f);
        rig.levels(1.0f, 1.0f, 0.0f);
        auto& voice = rig.synth->voices[0];
        voice.currentHz = voice.targetHz = 113.0f;
        int wraps = 0, aligned = 0;
        for (int i = 0; i < 44100; ++i)
        {
            const float before = voice.osc1.phase;
            rig.render();
            // The phase only falls when osc1 has passed the end of its cycle, so the samples in
            // between are skipped.
            if (voice.osc1.phase >= before)
                continue;
            ++wraps;
            // Dividing a phase by its increment gives samples since phase zero, which makes two
            // oscillators of different pitch comparable. If osc1 wrapped 0.4 samples ago, a synced
            // osc2 reads 1.4.
            const float sinceWrap1 = voice.osc1.phase * voice.osc1.inverseIncrement;
            const float sinceWrap2 = voice.osc2.phase * voice.osc2.inverseIncrement;
            aligned += std::abs(sinceWrap2 - 1.0f - sinceWrap1) < 1.0e-3f ? 1 : 0;
        }
        EXPECT_NEAR(wraps, 113, 1);
        // The free run is the control: it shows that the alignment test can fail, so the synced
        // result is not true by chance.
        if (sync)
            EXPECT_EQ(aligned, wraps);
        else
            EXPECT_LT(aligned, wraps / 2);
    }
}

TEST(TurboSynthVoices, FmMovesOsc2ByUpTo500HzWithinItsLimits)
{
    // The limits are the pitch plus and minus 500 Hz, then clamped: 110 - 500 would be negative
    // and stops at 1, and 19500 + 500 = 20000 stops at 19845.
    const struct
    {
        float hz, lowest, highest;
    } cases[] = {
        { 110.0f, 1.0f, 610.0f },       // pulled down to the 1 Hz floor
        { 19500.0f, 19000.0f, 19845.0f }, // pushed up against 0.45 * 44.1 kHz
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.hz);
        VoiceRig rig;
        rig.settings->synthFmDepth = 1.0f;
        rig.levels(1.0f, 1.0f, 0.0f);
        rig.peakedSines(1, c.hz);
        float lowest = 1.0e9f, highest = 0.0f;
        // A tenth of a second covers eleven cycles at 110 Hz, enough for the modulating sine to
        // reach both of its peaks.
        for (int i = 0; i < 4410; ++i)
        {
            rig.render();
            lowest = std::min(lowest, rig.synth->voices[0].osc2.frequency);
            highest = std::max(highest, rig.synth->voices[0].osc2.frequency);
        }
        EXPECT_NEAR(lowest, c.lowest, 1.0f);
        EXPECT_NEAR(highest, c.highest, 1.0f);
        // The comparisons above allow 1 Hz either way and would accept a frequency slightly past a
        // limit, so the limits are checked again without tolerance.
        EXPECT_GE(lowest, 1.0f);
        EXPECT_LE(highest, 19845.0f);
    }
}

TEST(TurboSynthVoices, RingModulationAndWavefolderShapeTheSum)
{
    VoiceRig rig;
    rig.levels(0.5f, 1.0f, 0.0f);
    rig.peakedSines(1, 110.0f);
    rig.settings->synthRingMod = 1.0f; // the product alone: 1 * 1 * 1.5 * 0.5^2
    EXPECT_NEAR(rig.render().left, 0.85f * 0.375f, 1.0e-5f);

    // The render above moved the phases off the peak, so they are put back before the next exact
    // value.
    rig.peakedSines(1, 110.0f);
    rig.settings->synthRingMod = 0.0f;
    rig.settings->synthWavefold = 0.5f; // sin(3 * x) folds the peak of 0.85 * 1.5 back down
    // The argument is 3 * 1.275 = 3.825, which lies beyond pi, so the positive peak comes out at
    // about -0.63.
    EXPECT_NEAR(rig.render().left, std::sin(3.0f * 0.85f * 1.5f), 1.0e-5f);
}

TEST(TurboSynthVoices, OscillatorDrivenFarAboveTheSampleRateReturnsToAPlainToneAtOnce)
{
    // Every multiplier at its top: octave up, interval 12, the octave stack, a three-octave
    // arpeggio and full poly modulation on a high note, for a second; then plain 110 Hz.
    VoiceRig rig;
    auto& s = *rig.settings;
    s.synthOctave = 2;
    s.synthOsc1Interval = 12;
    s.synthChordMode = 7;
    s.synthArpEnabled = true;
    s.synthArpOctave = 2;
    s.synthArpMode = 1;
    s.synthPolyModSource = 2;
    s.synthPolyModAmount = 1.0f;
    rig.synth->ampEnvelope = 1.0f;
    rig.synth->targetHz = 1800.0f;
    rig.levels(1.0f, 0.0f, 0.0f);
    auto setup = rig.blockSetup();
    bool gateOff = false;
    for (int i = 0; i < 44100; ++i)
    {
        rig.synth->voiceChord(setup, rig.synth->arpeggiate(setup, i * 2.0 / rate, gateOff));
        rig.synth->renderVoices(setup, {}, 1.0f);
    }
    // The octave, the interval and the third voice of the stack make 1800 * 2 * 2 * 4 = 28800 Hz,
    // so passing 132300 needs the arpeggio and the poly modulation too. At that pitch more than
    // three whole cycles go by in each sample; a wrap that took off just one would let the phase
    // grow.
    EXPECT_GT(rig.synth->voices[2].osc1.frequency, 3.0 * rate);

    s = ParameterSnapshot {};
    // Assigning a fresh snapshot also discards the flag that the rig had set, so it is set again
    // before the new setup is derived.
    s.synthEnabled = true;
    rig.synth->targetHz = 110.0f;
    rig.synth->ampEnvelope = 0.0f;
    const auto plain = rig.blockSetup();
    int wraps = 0;
    // A period is 400.9 samples, so the first 401 must contain a wrap if the phase was left within
    // one cycle. All 4811 samples span 12.0 periods, hence the twelve wraps expected at the end.
    for (int i = 0; i < 401 + 4410; ++i)
    {
        const float before = rig.synth->voices[0].osc1.phase;
        rig.synth->voiceChord(plain, rig.synth->arpeggiate(plain, 0.0, gateOff));
        const auto mix = rig.synth->renderVoices(plain, {}, 1.0f);
        ASSERT_LE(std::abs(mix.left), 0.85f) << i;
        if (rig.synth->voices[0].osc1.phase < before)
            ++wraps;
        if (i == 400)
        {
            ASSERT_EQ(wraps, 1) << "a wrap within the first period";
        }
    }
    EXPECT_EQ(wraps, 12);
}

TEST(TurboSynthVoices, RampsAtRestAreTakenOnceABlockToTheSameSamples)
{
    // Widths, detunes and levels whose ramps rest for the block are read once at its start; a
    // render that asks every ramp on every sample must give the same bits, in both renders.
    for (const bool inLanes : { false, true })
    {
        VoiceRig once, everySample;
        for (auto* rig : { &once, &everySample })
        {
            rig->settings->synthChordMode = 5;
            rig->settings->synthOsc1Wave = SynthOscillator::pulse;
            rig->settings->synthOsc2Wave = SynthOscillator::trapezoid;
            rig->settings->synthSubWave = SynthOscillator::supersaw;
            rig->setRamp(TurboSynth::osc1PwmRamp, 0.35f);
            rig->setRamp(TurboSynth::osc2PwmRamp, -0.6f);
            rig->setRamp(TurboSynth::osc1DetuneRamp, 0.27f);
            rig->setRamp(TurboSynth::osc2DetuneRamp, -0.00005f); // inside the detune's dead band
            rig->levels(0.8f, 0.45f, 0.6f);
        }
        auto setup = once.blockSetup();
        auto askEverySample = everySample.blockSetup();
        // Without resting ramps both rigs would take the same path and the comparison would prove
        // nothing. Clearing the flag on the second setup is what forces its ramps to be asked on
        // each sample.
        ASSERT_TRUE(setup.voiceRampsAtRest);
        askEverySample.voiceRampsAtRest = false;
        for (auto* rig : { &once, &everySample })
        {
            rig->synth->voiceChord(setup, 196.0f);
            // The lanes are loaded after the chord has placed the voices and before the first
            // sample is rendered from them.
            if (inLanes)
                rig->synth->loadVoiceLanes(setup);
        }
        TurboSynth::Modulation modulation;
        for (int i = 0; i < 500; ++i)
        {
            // The offsets change on every sample while the ramps rest, so values read once per
            // block must still be combined with the modulation sample by sample.
            modulation.pwmOffset = 0.2f * std::sin(0.01f * static_cast<float>(i));
            modulation.pitchOffset = 0.3f * std::sin(0.003f * static_cast<float>(i));
            const auto a = inLanes ? once.synth->renderVoiceLanes(setup, modulation, 0.7f)
                                   : once.synth->renderVoices(setup, modulation, 0.7f);
            const auto b = inLanes ? everySample.synth->renderVoiceLanes(askEverySample, modulation, 0.7f)
                                   : everySample.synth->renderVoices(askEverySample, modulation, 0.7f);
            ASSERT_EQ(a.left, b.left) << "sample " << i << (inLanes ? " in lanes" : "");
            ASSERT_EQ(a.right, b.right) << "sample " << i;
            ASSERT_EQ(a.subSum, b.subSum) << "sample " << i;
        }
    }
}

TEST(TurboSynthArpeggiator, PatternsStepWithTheSongPositionAndSoundForTheGate)
{
    // "1/16" at 120 BPM: a step every 0.125 s, 5512.5 samples.
    const struct
    {
        const char* name;
        int mode, octaves;
        float gate;
        // Each octave plays 0, 4, 7, 12 on its own, so 12 appears twice where two octaves meet.
        // Up/Down turns without repeating its ends: 4 notes make a cycle of 6, 8 notes one of 14.
        // The last entry is the first step of the next pass and proves the cycle length. An octave
        // setting of 7 ends at 36, the same top as three octaves.
        std::vector<float> intervals;
    } cases[] = {
        { "Up, 2 octaves", 0, 1, 0.75f, { 0, 4, 7, 12, 12, 16, 19, 24, 0 } },
        { "Up, octaves beyond the range", 0, 7, 0.75f, { 0, 4, 7, 12, 12, 16, 19, 24, 24, 28, 31, 36, 0 } },
        { "Down", 1, 0, 0.5f, { 12, 7, 4, 0, 12 } },
        { "Up/Down", 2, 0, 0.75f, { 0, 4, 7, 12, 7, 4, 0 } },
        { "Up/Down, 2 octaves", 2, 1, 0.75f, { 0, 4, 7, 12, 12, 16, 19, 24, 19, 16, 12, 12, 7, 4, 0 } },
        { "As Played, 3 octaves", 4, 2, 1.0f, { 0, 12, 24, 0 } },
        { "Chord Burst", 5, 0, 0.1f, { 0, 12, 7, 24, 0 } },
        { "unknown pattern", 9, 0, 0.75f, { 0, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        VoiceRig rig;
        auto& s = *rig.settings;
        s.synthArpEnabled = true;
        s.synthArpMode = c.mode;
        s.synthArpOctave = c.octaves;
        s.synthArpGate = c.gate;
        rig.synth->targetHz = 110.0f;
        const auto setup = rig.blockSetup();

        std::vector<float> played;
        std::vector<int> lengths, sounding;
        // Runs until one step more than expected has begun, so that the last expected step is
        // complete.
        for (long i = 0; played.size() <= c.intervals.size(); ++i)
        {
            // Starts as closed, so a sample counts as sounding only if arpeggiate() opens the gate
            // itself.
            bool gateOff = true;
            // At 120 BPM two quarter notes pass per second, so the position is twice the time in
            // seconds.
            const float hz = rig.synth->arpeggiate(setup, static_cast<double>(i) / rate * 2.0, gateOff);
            const float interval = semitonesOf(hz / 110.0f);
            // A new step is recognised by arpStep differing from the index of the last recorded
            // one. Comparing pitches would merge neighbours with the same interval, such as the
            // two 12s.
            if (i == 0 || rig.synth->arpSampleCounter != 0 || rig.synth->arpStep != static_cast<int>(played.size() - 1))
                if (played.empty() || rig.synth->arpStep != static_cast<int>(played.size()) - 1)
                {
                    played.push_back(interval);
                    lengths.push_back(0);
                    sounding.push_back(0);
                }
            ++lengths.back();
            sounding.back() += gateOff ? 0 : 1;
        }
        played.pop_back(); // the step just begun
        EXPECT_EQ(played, c.intervals);
        for (size_t k = 0; k + 1 < lengths.size(); ++k)
        {
            EXPECT_NEAR(lengths[k], 5512.5, 0.5) << "step " << k;
            EXPECT_NEAR(sounding[k], c.gate * 5512.5, 1.0) << "step " << k;
        }
    }
}

TEST(TurboSynthArpeggiator, RandomDrawsOnlyTheArpeggioIntervalsOfItsRange)
{
    // A set holds the 12 and 24 shared by neighbouring octaves once, so three octaves of four
    // notes leave ten values. A negative range acts like a single octave.
    const std::pair<int, std::set<float>> cases[] = {
        { 0, { 0, 4, 7, 12 } },
        { 2, { 0, 4, 7, 12, 16, 19, 24, 28, 31, 36 } },
        { -1, { 0, 4, 7, 12 } },
    };
    for (const auto& [octaves, expected] : cases)
    {
        VoiceRig rig;
        rig.settings->synthArpEnabled = true;
        rig.settings->synthArpMode = 3;
        rig.settings->synthArpOctave = octaves;
        rig.synth->targetHz = 110.0f;
        const auto setup = rig.blockSetup();
        std::set<float> drawn;
        bool gateOff = false;
        // The position moves by exactly one step per call, and multiples of 0.25 are exact in
        // binary, so no step is skipped or drawn twice.
        for (int step = 0; step < 600; ++step) // one sample per "1/16" step
            drawn.insert(semitonesOf(rig.synth->arpeggiate(setup, step * 0.25, gateOff) / 110.0f));
        EXPECT_EQ(drawn, expected) << "octave setting " << octaves;
    }
}

TEST(TurboSynthArpeggiator, FreeRunningSwingStretchesTheOddSteps)
{
    // Swing is decided at the start of each block; one-sample blocks start on every step.
    VoiceRig rig;
    auto& s = *rig.settings;
    rig.freeRunningArpeggio(6.0f);
    s.synthArpShuffle = 0.75f;
    s.synthDryEnabled = false;
    std::vector<int> lengths { 0 };
    int step = rig.synth->arpStep;
    while (lengths.size() < 5)
    {
        float sample = 0.0f;
        rig.synth->process(&sample, nullptr, 1, rig.settings.get(), 120.0f, 0.0);
        // Counted before the step is compared, so the sample that brings the change belongs to the
        // step it ends. The loop stops as the fifth entry opens, which leaves four complete
        // lengths.
        ++lengths.back();
        if (rig.synth->arpStep != step)
        {
            step = rig.synth->arpStep;
            lengths.push_back(0);
        }
    }
    EXPECT_EQ(lengths[0], 7350); // 44100 / 6
    EXPECT_EQ(lengths[1], 9555); // 1.3 times as long
    EXPECT_EQ(lengths[2], 7350);
    EXPECT_EQ(lengths[3], 9555);

    // A long block takes the step length its first step calls for, for every step in it.
    rig.synth->arpStep = 2;
    EXPECT_EQ(rig.blockSetup().arpStepLength, 7350.0);
    rig.synth->arpStep = 3;
    EXPECT_NEAR(rig.blockSetup().arpStepLength, 9555.0, 1.0e-6);
    s.synthArpShuffle = 0.0f;
    EXPECT_EQ(rig.blockSetup().arpStepLength, 7350.0);
}

TEST(TurboSynthArpeggiator, SyncedStepsFollowTheHostThroughWholeBlocks)
{
    // Through process() with 64-sample blocks: the step at each block's end is the one its song
    // position names, and a backward jump lands on the step of the new position.
    VoiceRig rig;
    auto& s = *rig.settings;
    s.synthArpEnabled = true;
    s.synthArpOctave = 1;
    s.synthDryEnabled = false;
    const float expected[] = { 0, 4, 7, 12, 12, 16, 19, 24 };
    std::vector<float> block(64, 0.0f);
    for (const double start : { 0.0, 10.3, 3.1 }) // over a second each: nine steps and more
        for (int b = 0; b < 800; ++b)
        {
            const double ppq = start + b * 64 * 2.0 / rate;
            rig.synth->process(block.data(), nullptr, 64, rig.settings.get(), 120.0f, ppq);
            // The voices are read after process() returns and so hold the state of the block's
            // last sample, 63 samples after its start. Using the start would name the wrong step
            // whenever a boundary falls inside the block.
            const double lastPpq = ppq + 63 * 2.0 / rate;
            // Eight steps make one pass, so position 10.3 is step 41 and plays entry 1, and the
            // jump back to 3.1 is step 12 and plays entry 4.
            const auto step = static_cast<size_t>(std::floor(lastPpq / 0.25)) % 8;
            ASSERT_EQ(semitonesOf(rig.synth->voices[0].targetHz / Kordo::DSP::SynthVoice::restingHz), expected[step])
                << "position " << lastPpq;
        }
}

TEST(TurboSynthArpeggiator, WithoutGlideEveryVoiceSitsOnItsArpeggioNoteThroughRepeatedDetections)
{
    // A held note is detected again on every hop; each acceptance starts voice 0 at the played
    // string's pitch, and the chord voicing must put it back on the arpeggio's note in the same
    // sample, also when the detected pitch has not moved.
    VoiceRig rig;
    auto& s = *rig.settings;
    rig.freeRunningArpeggio(3.0f);
    s.synthTrackingRate = 0; // "Fast": a detection every 60 samples
    s.synthChordMode = 2;    // "Major Triad"
    std::vector<float> block(64);
    int sample = 0;
    int offNote = 0;
    for (int b = 0; b < 1500; ++b)
    {
        // The counter runs on across blocks to keep the sine free of jumps, and the block is
        // refilled each time because process() works in place.
        for (auto& x : block)
            x = 0.4f * std::sin(2.0f * 3.14159265f * 110.0f * static_cast<float>(sample++) / static_cast<float>(rate));
        rig.synth->process(block.data(), nullptr, 64, rig.settings.get(), 120.0f, 0.0);
        for (size_t k = 0; k < 3; ++k)
            if (rig.synth->voices[k].currentHz != rig.synth->voices[k].targetHz)
                ++offNote;
    }
    // Guards the count below: with no detected note there would be no restarts, and zero would
    // mean nothing.
    EXPECT_NEAR(rig.synth->noteHz, 110.0f, 0.01f); // the note was tracked
    EXPECT_EQ(offNote, 0);
}

TEST(TurboSynthArpeggiator, FullGateNeverClosesBetweenSteps)
{
    for (const bool sync : { true, false })
    {
        VoiceRig rig;
        rig.settings->synthArpEnabled = true;
        rig.settings->synthArpSync = sync;
        rig.settings->synthArpGate = 1.0f;
        rig.settings->synthArpRateHz = 30.0f;
        // The synced step of 5512.5 samples ends between two samples and the free one of 1470 on a
        // whole sample, so both kinds of boundary are crossed with the gate fully open.
        const auto setup = rig.blockSetup();
        for (int i = 0; i < 44100; ++i)
        {
            bool gateOff = false;
            rig.synth->arpeggiate(setup, i * 2.0 / rate, gateOff);
            ASSERT_FALSE(gateOff) << i;
        }
    }
}

TEST(TurboSynthChords, VoicingsSpreadThePlayedNoteOverTheirVoices)
{
    // The ratios are 2^(n/12): 1.1892 is 3 semitones, 1.2599 is 4, 1.4983 is 7, 1.7818 is 10 and
    // 1.8877 is 11. Modes below the range act like 0 and those above it like 7.
    const struct
    {
        int mode;
        std::vector<float> ratios;
    } cases[] = {
        { -3, { 1.0f } },
        { 0, { 1.0f } },
        { 1, { 1.0f, 1.4983071f, 2.0f } },
        { 2, { 1.0f, 1.2599211f, 1.4983071f } },
        { 3, { 1.0f, 1.1892071f, 1.4983071f } },
        { 4, { 1.0f, 1.2599211f, 1.4983071f, 1.7817974f } },
        { 5, { 1.0f, 1.2599211f, 1.4983071f, 1.8877486f } },
        { 6, { 1.0f, 1.1892071f, 1.4983071f, 1.7817974f } },
        { 7, { 1.0f, 2.0f, 4.0f } },
        { 12, { 1.0f, 2.0f, 4.0f } },
    };
    VoiceRig rig;
    for (const auto& c : cases) // one after another: each voicing silences what it does not use
    {
        SCOPED_TRACE(c.mode);
        rig.settings->synthChordMode = c.mode;
        rig.synth->voiceChord(rig.blockSetup(), 200.0f);
        for (size_t k = 0; k < rig.synth->voices.size(); ++k)
        {
            const auto& voice = rig.synth->voices[k];
            ASSERT_EQ(voice.active, k < c.ratios.size()) << "voice " << k;
            if (voice.active)
            {
                EXPECT_FLOAT_EQ(voice.targetHz / 200.0f, c.ratios[k]) << "voice " << k;
                EXPECT_EQ(voice.currentHz, voice.targetHz) << "no glide: on pitch at once";
            }
        }
    }

    // With glide a voice that comes back glides on from the pitch it had.
    rig.settings->synthGlide = 0.5f;
    rig.settings->synthChordMode = 4;
    rig.synth->voiceChord(rig.blockSetup(), 300.0f);
    // This relies on the order of the table: mode 6 was the last to use voice 3, at 200 * 1.7818 =
    // 356.4 Hz, and the two three-voice modes after it left that pitch alone. The voice therefore
    // starts from there towards 534.5 Hz.
    EXPECT_EQ(rig.synth->voices[3].currentHz, 200.0f * 1.7817974f);
    EXPECT_FLOAT_EQ(rig.synth->voices[3].targetHz, 300.0f * 1.7817974f);
}
