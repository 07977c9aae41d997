/*
 * Checks that TurboSynth's lane render gives exactly the samples and voice state of its
 * one-voice-at-a-time render. Rigs built from the same settings get the same pitches, modulation
 * and velocities, and their outputs are compared with exact equality, not a tolerance. A lane rig
 * loads its voices into the lanes at the start of each block, renders sample by sample or a chunk
 * at a time, and stores them back before the voices are read. One test covers the case that lanes
 * do not take, and the last covers a chunk whose shared values are handed over once instead of per
 * sample.
 */
#include "dsp/effects/TurboSynth.h"
#include "dsp/effects/TurboSynthBlockSetup.h"
#include "dsp/effects/TurboSynthVoiceMix.h"
#include "core/ParameterSnapshot.h"
#include "tests/dsp/SynthVoiceSetup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <utility>

using Kordo::DSP::SynthOscillator;
using Kordo::DSP::TurboSynth;

namespace
{
// The longest run between two block setups is 200 samples, well inside the 512 that the rig
// prepares the synthesizer for at this rate.
constexpr double laneRate = 48000.0;

/** A synthesizer driven by blocks as process() drives its voices, one voice at a time or in
    lanes. */
struct LaneRig
{
    // The settings are filled in first because the level ramps below read them, and the ramps are
    // set after prepare() so that nothing prepare() does to them can undo these values. The levels
    // start at rest on their targets, so the oscillators are heard at full level from the first
    // sample.
    explicit LaneRig(const std::function<void(ParameterSnapshot&)>& configure)
    {
        settings->synthEnabled = true;
        configure(*settings);
        synth->prepare({ laneRate, 512, 2 });
        synth->smoothers[TurboSynth::osc1LevelRamp].setCurrentAndTargetValue(1.0f);
        synth->smoothers[TurboSynth::osc2LevelRamp].setCurrentAndTargetValue(settings->synthOsc2Level);
        synth->smoothers[TurboSynth::subLevelRamp].setCurrentAndTargetValue(settings->synthSubLevel);
        // Ramps on their way: the detunes and widths move inside the blocks.
        synth->smoothers[TurboSynth::osc1DetuneRamp].setTargetValue(0.4f);
        synth->smoothers[TurboSynth::osc2PwmRamp].setTargetValue(-0.7f);
    }

    // Renders one sample by either path from identical inputs. The modulation is worked out in its
    // own statement because modulationOf() also sets the amp envelope and the chord's pitches in
    // the synthesizer, and both must be in place before the render starts.
    TurboSynth::VoiceMix sample(const TurboSynth::BlockSetup& setup, int i, float playedHz, bool inLanes)
    {
        const TurboSynth::Modulation modulation = modulationOf(setup, i, playedHz);
        return inLanes ? synth->renderVoiceLanes(setup, modulation, velocityOf(i))
                       : synth->renderVoices(setup, modulation, velocityOf(i));
    }

    /** sample() in lanes, with the render left for the chunk. */
    void laneInput(const TurboSynth::BlockSetup& setup, int i, float playedHz, TurboSynth::LaneInput& in)
    {
        // The modulation argument is evaluated before the call is entered, so the envelope and
        // pitches it sets are already those of sample i when the input is filled.
        synth->laneInput(setup, modulationOf(setup, i, playedHz), velocityOf(i), in);
    }

    // Everything here depends only on i and the pitch, so rigs that are asked for the same i get
    // the same values whichever way they render. It also changes the synthesizer: it sets the
    // envelope, which swings between 0 and 1, and passes the pitch to voiceChord(). It must
    // therefore be called once per heard sample, in order, on every rig being compared.
    TurboSynth::Modulation modulationOf(const TurboSynth::BlockSetup& setup, int i, float playedHz)
    {
        synth->ampEnvelope = 0.5f + 0.5f * std::sin(0.01f * static_cast<float>(i));
        TurboSynth::Modulation modulation;
        modulation.lfoValue = std::sin(0.003f * static_cast<float>(i));
        modulation.pitchOffset = 0.7f * modulation.lfoValue;
        modulation.chaos = 0.02f * std::sin(0.05f * static_cast<float>(i));
        modulation.pwmOffset = 0.3f * modulation.lfoValue;
        synth->voiceChord(setup, playedHz);
        return modulation;
    }

    // Swings slowly between 0.10 and 1.0, so the velocity moves within a block but never reaches
    // zero.
    static float velocityOf(int i) { return 0.55f + 0.45f * std::sin(0.002f * static_cast<float>(i)); }

    // Each rig builds the setup from its own synthesizer and settings, so a setup belongs to the
    // rig it came from and to the block it was made for.
    TurboSynth::BlockSetup blockSetup() { return setUpSynthVoices(*synth, *settings); }

    std::unique_ptr<ParameterSnapshot> settings = std::make_unique<ParameterSnapshot>();
    std::unique_ptr<TurboSynth> synth = std::make_unique<TurboSynth>();
};

// Exact equality on purpose: a phase that differs in its last bit would be carried into the next
// block and grow there, so a tolerance would hide the start of a drift.
void expectSameOscillator(const SynthOscillator& a, const SynthOscillator& b)
{
    EXPECT_EQ(a.phase, b.phase);
    EXPECT_EQ(a.phase2, b.phase2);
    EXPECT_EQ(a.phase3, b.phase3);
    EXPECT_EQ(a.frequency, b.frequency);
    EXPECT_EQ(a.increment, b.increment);
    EXPECT_EQ(a.inverseIncrement2, b.inverseIncrement2);
}
} // namespace

// Each case runs four blocks of 200 samples on three rigs. The samples are compared as they are
// rendered and the oscillators after every block, so a mismatch is reported near the place where
// it arises.
TEST(TurboSynthVoiceLanes, LanesRenderTheSameSamplesAsOneVoiceAtATime)
{
    const struct
    {
        const char* name;
        // The pitch of the first two blocks; the last two play 1.5 times it, so 110 Hz becomes 165
        // Hz.
        float hz;
        // Called once for each of the three rigs, so it must write the same settings every time.
        std::function<void(ParameterSnapshot&)> configure;
    } cases[] = {
        { "four-voice supersaw chord", 110.0f,
          [](ParameterSnapshot& s)
          {
              s.synthChordMode = 4;
              s.synthOsc1Wave = s.synthOsc2Wave = SynthOscillator::supersaw;
              s.synthOsc2Level = 0.5f;
          } },
        { "every modulation of the voices", 196.0f,
          [](ParameterSnapshot& s)
          {
              s.synthChordMode = 6;
              s.synthOsc1Wave = SynthOscillator::square;
              s.synthOsc2Wave = SynthOscillator::saw;
              s.synthSubWave = SynthOscillator::triangle;
              s.synthOsc2Level = 0.8f;
              s.synthSubLevel = 0.6f;
              s.synthSubHarmonic = 0.7f;
              s.synthGlide = 0.6f;
              s.synthFmDepth = 0.4f;
              s.synthVelocityToFM = 0.3f;
              s.synthOscCrossMod = 0.5f;
              s.synthRingMod = 0.4f;
              s.synthRingModEnvDepth = -0.5f;
              s.synthPolyModSource = 3;
              s.synthPolyModDest = 1;
              s.synthPolyModAmount = 0.8f;
              s.synthVoicePanSpread = 0.7f;
              s.synthNoiseLevel = 0.2f;
              s.synthWavefold = 0.3f;
          } },
        { "poly modulation of the frequency, single voice", 330.0f,
          [](ParameterSnapshot& s)
          {
              s.synthOsc1Wave = SynthOscillator::doubleSaw;
              s.synthOsc2Wave = SynthOscillator::trapezoid;
              s.synthSubWave = SynthOscillator::sine;
              s.synthOsc2Level = 0.7f;
              s.synthSubLevel = 0.3f;
              s.synthPolyModSource = 1;
              s.synthPolyModDest = 3;
              s.synthPolyModAmount = 0.6f;
          } },
        { "a chord far above the sample rate", 3000.0f,
          [](ParameterSnapshot& s)
          {
              s.synthChordMode = 7;
              s.synthOctave = 2;
              s.synthOsc1Interval = 12;
              s.synthOsc1Wave = SynthOscillator::ramp;
              s.synthOsc2Wave = SynthOscillator::pulse;
              s.synthSubWave = SynthOscillator::supersaw;
              s.synthOsc2Level = 0.5f;
              s.synthSubLevel = 1.0f;
              s.synthVoicePanSpread = 1.0f;
          } },
        // Both oscillators on one waveform run as one set of eight lanes unless FM ties osc2 to osc1.
        { "alike pulses, poly modulation of osc1's width", 220.0f,
          [](ParameterSnapshot& s)
          {
              s.synthChordMode = 4;
              s.synthOsc1Wave = s.synthOsc2Wave = SynthOscillator::pulse;
              s.synthOsc2PWM = 0.6f;
              s.synthOsc2Level = 0.6f;
              s.synthPolyModSource = 3;
              s.synthPolyModDest = 1;
              s.synthPolyModAmount = 0.9f;
              s.synthOscCrossMod = 0.3f;
          } },
        { "alike saws, osc2 held at its ceiling, osc1 far above it", 5000.0f,
          [](ParameterSnapshot& s)
          {
              s.synthChordMode = 4;
              s.synthOctave = 2;
              s.synthOsc2Octave = 2;
              s.synthOsc2Interval = 11;
              s.synthOsc1Interval = 12;
              s.synthOsc1Wave = s.synthOsc2Wave = SynthOscillator::saw;
              s.synthOsc2Level = 0.8f;
              s.synthPolyModSource = 1;
              s.synthPolyModAmount = 0.7f;
              s.synthVoicePanSpread = 0.4f;
          } },
        { "alike sines with FM from the velocity", 98.0f,
          [](ParameterSnapshot& s)
          {
              s.synthChordMode = 3;
              s.synthOsc1Wave = s.synthOsc2Wave = SynthOscillator::sine;
              s.synthOsc2Level = 0.9f;
              s.synthVelocityToFM = 0.5f;
          } },
        { "noise and a sub around the filter over three voices", 175.0f,
          [](ParameterSnapshot& s)
          {
              s.synthChordMode = 2;
              s.synthOsc1Wave = SynthOscillator::saw;
              s.synthOsc2Wave = SynthOscillator::square;
              s.synthOsc2Level = 0.7f;
              s.synthSubLevel = 0.5f;
              s.synthSubBypassFilter = true;
              s.synthNoiseLevel = 0.3f;
          } },
        { "an unknown waveform is silent in both", 150.0f,
          [](ParameterSnapshot& s)
          {
              s.synthChordMode = 2;
              s.synthOsc1Wave = 9;
              s.synthOsc2Wave = SynthOscillator::triangle;
              // The second oscillator sounds at full level, so the comparison still has a signal
              // in it beside the silent waveform.
              s.synthOsc2Level = 1.0f;
          } },
    };

    // Every case three ways: one voice at a time, in lanes sample by sample, and in lanes a chunk
    // at a time (as process() runs them), where a few samples in each chunk are not heard and so
    // neither render nor move the oscillators.
    constexpr int chunkLength = 64;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LaneRig plain(c.configure), lanes(c.configure), chunked(c.configure);
        // Lanes may only be loaded when the setup fits them, so a case that does not fit stops the
        // test here instead of comparing renders that mean nothing.
        ASSERT_TRUE(lanes.synth->voicesFitLanes(lanes.blockSetup()));
        // Runs on through chunks and blocks, 0 to 799, so that the modulation continues smoothly
        // across their borders instead of starting over.
        int i = 0;
        for (int block = 0; block < 4; ++block)
        {
            // A new note in the third block: the voices glide or jump there.
            const float hz = block < 2 ? c.hz : 1.5f * c.hz;
            const auto plainSetup = plain.blockSetup();
            const auto laneSetup = lanes.blockSetup();
            const auto chunkSetup = chunked.blockSetup();
            // The lanes take over the voices' state here, and until storeVoiceLanes() the state
            // that moves on is the lanes' own. The plain rig works on its voices directly and
            // needs neither step.
            lanes.synth->loadVoiceLanes(laneSetup);
            chunked.synth->loadVoiceLanes(chunkSetup);
            for (int start = 0; start < 200; start += chunkLength)
            {
                // The 200 samples do not divide evenly: the chunks are 64, 64, 64 and 8 long, so a
                // short last chunk is covered as well.
                const int length = std::min(chunkLength, 200 - start);
                TurboSynth::LaneInput inputs[chunkLength];
                bool sounding[chunkLength];
                TurboSynth::VoiceMix expected[chunkLength], mixes[chunkLength];
                for (int j = 0; j < length; ++j, ++i)
                {
                    // Samples 4, 13, 22 and so on are skipped. The plain and lane rigs are simply
                    // not called for them, while the chunked rig learns of them through this
                    // array.
                    sounding[j] = i % 9 != 4;
                    if (! sounding[j])
                        continue;
                    expected[j] = plain.sample(plainSetup, i, hz, false);
                    const auto b = lanes.sample(laneSetup, i, hz, true);
                    ASSERT_EQ(expected[j].count, b.count) << "sample " << i;
                    ASSERT_EQ(expected[j].left, b.left) << "sample " << i;
                    ASSERT_EQ(expected[j].right, b.right) << "sample " << i;
                    ASSERT_EQ(expected[j].subSum, b.subSum) << "sample " << i;
                    // Only gathers the input; the render follows once the whole chunk is filled.
                    // By then the synthesizer's envelope and pitches are those of the last heard
                    // sample, so whatever changes per sample has to travel in the input.
                    chunked.laneInput(chunkSetup, i, hz, inputs[j]);
                }
                chunked.synth->renderVoiceLaneChunk(chunkSetup, inputs, sounding, length, mixes);
                for (int j = 0; j < length; ++j)
                {
                    if (! sounding[j])
                        continue;
                    // The loop above has already moved i past the chunk. In the second chunk i is
                    // 128 and the length 64, so j = 0 names sample 64.
                    const int at = i - length + j;
                    ASSERT_EQ(expected[j].count, mixes[j].count) << "chunked sample " << at;
                    ASSERT_EQ(expected[j].left, mixes[j].left) << "chunked sample " << at;
                    ASSERT_EQ(expected[j].right, mixes[j].right) << "chunked sample " << at;
                    ASSERT_EQ(expected[j].subSum, mixes[j].subSum) << "chunked sample " << at;
                }
            }
            // Must come before the comparison below, which reads the voices, and before the next
            // block's load, which starts from them.
            lanes.synth->storeVoiceLanes();
            chunked.synth->storeVoiceLanes();
            for (size_t v = 0; v < plain.synth->voices.size(); ++v)
            {
                SCOPED_TRACE(testing::Message() << "voice " << v << " after block " << block);
                const auto& a = plain.synth->voices[v];
                for (const auto* rig : { &lanes, &chunked })
                {
                    const auto& b = rig->synth->voices[v];
                    EXPECT_EQ(a.currentHz, b.currentHz);
                    EXPECT_EQ(a.lastOsc2, b.lastOsc2);
                    expectSameOscillator(a.osc1, b.osc1);
                    expectSameOscillator(a.osc2, b.osc2);
                    expectSameOscillator(a.sub, b.sub);
                }
            }
        }
    }
}

// Asks only whether the voices fit the lanes and renders nothing; the rig's other settings keep
// their defaults.
TEST(TurboSynthVoiceLanes, HardSyncRendersOneVoiceAtATime)
{
    LaneRig rig([](ParameterSnapshot& s) { s.synthHardSync = true; });
    EXPECT_FALSE(rig.synth->voicesFitLanes(rig.blockSetup()));
}

// Two lane rigs get the same pitches and velocity; one reads the shared values from each sample's
// input, the other from a single copy passed as the last argument. The outputs must agree exactly.
TEST(TurboSynthVoiceLanes, HeldSharedValuesRenderAsTheOnesInEachInput)
{
    // A block whose shared values stand still hands the chunk render one copy of them; each
    // sample's own then goes unread (here it is poisoned), and the samples must not move. The
    // pitch jumps and comes back within a chunk, or glides, so that the frequencies the held
    // render keeps from one sample to the next must be set again where the pitches move.
    constexpr int supersaw = SynthOscillator::supersaw, pulse = SynthOscillator::pulse;
    // Both waveforms run with and without glide: at 0 the pitch may jump, at 0.3 it moves over
    // many samples.
    const std::pair<int, float> wavesAndGlides[] = { { supersaw, 0.0f }, { supersaw, 0.3f }, { pulse, 0.0f }, { pulse, 0.3f } };
    for (const auto& waveAndGlide : wavesAndGlides)
    {
        const int wave = waveAndGlide.first;
        const float glide = waveAndGlide.second;
        const auto configure = [wave, glide](ParameterSnapshot& s)
        {
            s.synthGlide = glide;
            s.synthChordMode = 4;
            s.synthOsc1Wave = s.synthOsc2Wave = wave;
            s.synthOsc2Level = 0.5f;
            s.synthSubLevel = glide > 0.0f ? 0.4f : 0.0f; // a silent sub as well as a heard one
        };
        LaneRig copied(configure), held(configure);
        // The constructor left these two ramps moving, which would make the shared values differ
        // from sample to sample, so they are brought to rest before the first setup is taken.
        for (auto* rig : { &copied, &held })
        {
            // Ramps at rest, as in a block whose shared values stand still.
            rig->synth->smoothers[TurboSynth::osc1DetuneRamp].setCurrentAndTargetValue(0.4f);
            rig->synth->smoothers[TurboSynth::osc2PwmRamp].setCurrentAndTargetValue(-0.7f);
        }
        // The same modulation serves every sample. Going through modulationOf() instead would move
        // the envelope and the offsets, and one copy could no longer stand for the whole chunk.
        const TurboSynth::Modulation still {};
        constexpr int chunkLength = 64;
        for (int block = 0; block < 3; ++block)
        {
            const auto copiedSetup = copied.blockSetup();
            const auto heldSetup = held.blockSetup();
            copied.synth->loadVoiceLanes(copiedSetup);
            held.synth->loadVoiceLanes(heldSetup);
            TurboSynth::LaneInput copiedInputs[chunkLength], heldInputs[chunkLength];
            bool sounding[chunkLength];
            for (int j = 0; j < chunkLength; ++j)
            {
                sounding[j] = j % 11 != 3;
                // In the first block samples 0 to 19 play 110 Hz, 20 to 44 play 165 Hz and 45 to
                // 63 play 110 Hz again. The next blocks start from 220 and 330 Hz, so the pitch
                // also changes between blocks.
                const float hz = 110.0f * static_cast<float>(block + 1) * (j >= 20 && j < 45 ? 1.5f : 1.0f);
                // laneInput() is given no pitch, so voiceChord() has to set the sample's pitches
                // in the synthesizer first.
                copied.synth->voiceChord(copiedSetup, hz);
                held.synth->voiceChord(heldSetup, hz);
                copied.synth->laneInput(copiedSetup, still, 0.7f, copiedInputs[j]);
                held.synth->laneInput(heldSetup, still, 0.7f, heldInputs[j]);
            }
            // A copy, not a reference, taken before the loop below overwrites the inputs. Any
            // sample would do, since the shared values are equal throughout the chunk.
            const TurboSynth::LaneInput steady = heldInputs[0];
            for (auto& in : heldInputs)
            {
                auto& v = in.shared;
                // A NaN spreads through arithmetic and compares unequal even to itself, so an
                // output built from one of these values fails the checks below. The parts of the
                // input outside the shared values stay as they were, because the held render still
                // needs each sample's pitches.
                v.pw1 = v.pw2 = v.ratio1 = v.ratio2 = v.chaos1 = v.chaos2 = v.fm = v.ringEnv = v.noise = v.osc1Level =
                    v.osc2Level = v.subLevel = std::numeric_limits<float>::quiet_NaN();
                // A flag cannot hold a NaN, so each is set to true instead.
                v.ringing = v.crossModulates = v.pmMovesFrequency = v.pmMovesWidth = true;
            }
            TurboSynth::VoiceMix expected[chunkLength], mixes[chunkLength];
            copied.synth->renderVoiceLaneChunk(copiedSetup, copiedInputs, sounding, chunkLength, expected);
            // The extra argument is the only difference between the two calls: with it the shared
            // values come from the one copy.
            held.synth->renderVoiceLaneChunk(heldSetup, heldInputs, sounding, chunkLength, mixes, &steady);
            for (int j = 0; j < chunkLength; ++j)
            {
                if (! sounding[j])
                    continue;
                ASSERT_EQ(expected[j].left, mixes[j].left) << "wave " << wave << ", glide " << glide << ", sample " << j;
                ASSERT_EQ(expected[j].right, mixes[j].right) << "wave " << wave << ", glide " << glide << ", sample " << j;
                ASSERT_EQ(expected[j].subSum, mixes[j].subSum) << "wave " << wave << ", glide " << glide << ", sample " << j;
            }
            // Both rigs store before their oscillators are compared, and the next block loads from
            // what is stored here, so a difference in state would carry on into its samples.
            copied.synth->storeVoiceLanes();
            held.synth->storeVoiceLanes();
            for (size_t v = 0; v < 4; ++v)
            {
                expectSameOscillator(copied.synth->voices[v].osc1, held.synth->voices[v].osc1);
                expectSameOscillator(copied.synth->voices[v].osc2, held.synth->voices[v].osc2);
            }
        }
    }
}
