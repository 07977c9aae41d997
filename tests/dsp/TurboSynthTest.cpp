#include "dsp/effects/TurboSynth.h"
#include "core/ParameterSnapshot.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using Kordo::DSP::TurboSynth;

namespace
{
constexpr double pi = 3.141592653589793;

/** A sine whose frequency and level can change without a phase jump, as a player bending or
    sliding into a note would. */
struct Tone
{
    double rate = 44100.0;
    double phase = 0.0;

    std::vector<float> next(int numSamples, double hz, float amplitude)
    {
        std::vector<float> out(static_cast<size_t>(numSamples));
        for (auto& v : out)
        {
            v = static_cast<float>(amplitude * std::sin(phase));
            phase += 2.0 * pi * hz / rate;
        }
        return out;
    }
};

struct SynthRig
{
    explicit SynthRig(double rate = 44100.0) : sampleRate(rate)
    {
        settings->synthEnabled = true;
        synth->prepare({ rate, 512, 2 });
    }

    /** Processes a mono block in place (as a one-channel node would) and returns it. */
    std::vector<float> run(std::vector<float> left)
    {
        synth->process(left.data(), nullptr, static_cast<int>(left.size()), settings.get(), 120.0f, 0.0);
        return left;
    }

    /** Processes sample by sample, calling watch(i) after each one. */
    template <typename Watch>
    void runEachSample(const std::vector<float>& input, Watch&& watch)
    {
        for (size_t i = 0; i < input.size(); ++i)
        {
            float v = input[i];
            synth->process(&v, nullptr, 1, settings.get(), 120.0f, 0.0);
            watch(i, v);
        }
    }

    double sampleRate;
    std::unique_ptr<ParameterSnapshot> settings = std::make_unique<ParameterSnapshot>();
    std::unique_ptr<TurboSynth> synth = std::make_unique<TurboSynth>();
};

float peakOf(const std::vector<float>& v, size_t from = 0)
{
    float peak = 0.0f;
    for (size_t i = from; i < v.size(); ++i)
        peak = std::max(peak, std::abs(v[i]));
    return peak;
}

const float minus20dB = std::pow(10.0f, -1.0f);
} // namespace

TEST(TurboSynth, SwitchedOffLeavesBothChannelsBitIdentical)
{
    SynthRig rig;
    rig.settings->synthEnabled = false;
    Tone tone;
    auto left = tone.next(1024, 110.0, 0.5f);
    left[7] = std::numeric_limits<float>::quiet_NaN(); // untouched means untouched, even this
    auto right = tone.next(1024, 220.0, 0.5f);
    const auto leftIn = left, rightIn = right;
    rig.synth->process(left.data(), right.data(), 1024, rig.settings.get(), 120.0f, 0.0);
    EXPECT_EQ(0, std::memcmp(left.data(), leftIn.data(), left.size() * sizeof(float)));
    EXPECT_EQ(0, std::memcmp(right.data(), rightIn.data(), right.size() * sizeof(float)));
}

TEST(TurboSynth, MixAtZeroLeavesOnlyTheDryGuitar)
{
    for (const bool dryOn : { false, true })
    {
        SCOPED_TRACE(dryOn ? "dry on" : "dry off");
        SynthRig rig;
        rig.settings->synthMix = 0.0f;
        rig.settings->synthDryEnabled = dryOn;
        Tone tone;
        for (int block = 0; block < 20; ++block) // long enough for notes to be tracked and gated in
        {
            auto left = tone.next(512, 110.0, 0.5f);
            auto right = left;
            const auto input = left;
            rig.synth->process(left.data(), right.data(), 512, rig.settings.get(), 120.0f, 0.0);
            for (size_t i = 0; i < input.size(); ++i)
            {
                const float expected = dryOn ? input[i] * 0.5f : 0.0f;
                ASSERT_EQ(left[i], expected) << "block " << block << " sample " << i;
                ASSERT_EQ(right[i], expected) << "block " << block << " sample " << i;
            }
        }
    }
}

// Centred voices give both channels the same synthesizer; the right channel then takes the left's
// output, but only where its own dry guitar is the same too. A right input that differs in a few
// samples (and in a whole block) must keep its own dry share there, and elsewhere be the samples of
// a render with identical channels.
TEST(TurboSynth, RightChannelKeepsItsOwnDryGuitarWhereItDiffers)
{
    SynthRig twin, apart;
    for (auto* rig : { &twin, &apart })
    {
        rig->settings->synthChordMode = 4;
        rig->settings->synthMix = 0.7f;
    }
    Tone tone;
    for (int block = 0; block < 24; ++block)
    {
        const auto input = tone.next(100, 110.0, 0.5f);
        auto rightInput = input;
        if (block % 3 == 1)
            rightInput[static_cast<size_t>(block)] += 0.25f;
        if (block == 20)
            for (auto& x : rightInput)
                x = -x;
        auto twinLeft = input, twinRight = input, left = input, right = rightInput;
        twin.synth->process(twinLeft.data(), twinRight.data(), 100, twin.settings.get(), 120.0f, 0.0);
        apart.synth->process(left.data(), right.data(), 100, apart.settings.get(), 120.0f, 0.0);
        ASSERT_EQ(0, std::memcmp(twinLeft.data(), twinRight.data(), twinLeft.size() * sizeof(float)));
        ASSERT_EQ(0, std::memcmp(left.data(), twinLeft.data(), left.size() * sizeof(float))) << "block " << block;
        for (size_t i = 0; i < input.size(); ++i)
        {
            if (rightInput[i] == input[i])
                ASSERT_EQ(right[i], twinRight[i]) << "block " << block << " sample " << i;
            else
                ASSERT_NEAR(right[i] - twinRight[i], 0.5f * (rightInput[i] - input[i]), 1.0e-6f)
                    << "block " << block << " sample " << i;
        }
    }
}

TEST(TurboSynth, SteadyNoteIsTrackedWithinOneFrameAndSnappedOnlyWhenClose)
{
    const struct
    {
        double inputHz;
        float lowest, highest; // accepted target
    } cases[] = {
        { 110.0, 110.0f, 110.0f },
        { 109.7, 110.0f, 110.0f }, // 5 cents flat: snapped
        { 113.0, 112.5f, 113.5f }, // 46 cents sharp: played as it is, not pulled to A or A#
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.inputHz);
        SynthRig rig;
        rig.settings->synthDryEnabled = false;
        Tone tone;
        // The tracker needs a full frame of 2 * 1470 samples; one more hop runs the search.
        const auto out = rig.run(tone.next(2940 + 90, c.inputHz, minus20dB));
        EXPECT_GE(rig.synth->voices[0].targetHz, c.lowest);
        EXPECT_LE(rig.synth->voices[0].targetHz, c.highest);
        EXPECT_EQ(rig.synth->voices[0].currentHz, rig.synth->voices[0].targetHz) << "no glide: the voice jumps";
        EXPECT_TRUE(rig.synth->gateOpen);
        EXPECT_GT(peakOf(out, 2000), 0.05f) << "the voice sounds once the gate is open";
    }
}

TEST(TurboSynth, NoteAcceptanceRules)
{
    const float thr = 0.01f;
    const struct
    {
        const char* what;
        float hz, confidence, noteHz, level;
        bool onset, accepted;
    } cases[] = {
        { "plain note change", 147.0f, 0.75f, 110.0f, 2.0f * thr, false, true },
        { "weak confidence, big jump", 400.0f, 0.65f, 110.0f, 2.0f * thr, false, false },
        { "weak confidence, small move", 130.0f, 0.65f, 110.0f, 2.0f * thr, false, true },
        { "quiet note needs more confidence", 130.0f, 0.78f, 110.0f, 0.95f * thr, false, true },
        { "quiet note, too unsure", 130.0f, 0.74f, 110.0f, 0.95f * thr, false, false },
        { "below 30 Hz", 29.0f, 1.0f, 110.0f, 2.0f * thr, true, false },
        { "below the guitar's range, picked and sure", 65.0f, 1.0f, 110.0f, 3.0f * thr, true, false },
        { "a chord's common period", 41.2f, 0.95f, 82.41f, 3.0f * thr, false, false },
        { "drop D", 73.42f, 0.9f, 110.0f, 2.0f * thr, true, true },
        { "1800 Hz and above", 1800.0f, 1.0f, 880.0f, 2.0f * thr, true, false },
        { "level under the floor", 110.0f, 1.0f, 110.0f, 0.09f * thr, true, false },
        { "halving, sure and loud", 82.41f, 0.82f, 164.81f, 1.5f * thr, false, true },
        { "halving, not sure enough", 82.41f, 0.81f, 164.81f, 3.0f * thr, false, false },
        { "halving, not loud enough", 82.41f, 0.95f, 164.81f, 1.45f * thr, false, false },
        { "halving on a new pick", 82.41f, 0.75f, 164.81f, 1.2f * thr, true, true },
        { "a third of the note, quiet", 110.0f, 0.9f, 330.0f, 1.2f * thr, false, false },
        { "a quarter of the note, loud and sure", 82.41f, 0.95f, 329.63f, 1.6f * thr, false, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TurboSynth::acceptsPitch(c.hz, c.confidence, c.noteHz, c.level, thr, c.onset), c.accepted)
            << c.what;
}

TEST(TurboSynth, NoteSnapping)
{
    EXPECT_FLOAT_EQ(TurboSynth::snapToNote(109.7f), 110.0f);
    EXPECT_FLOAT_EQ(TurboSynth::snapToNote(440.0f * std::pow(2.0f, 0.34f / 12.0f)), 440.0f);
    EXPECT_FLOAT_EQ(TurboSynth::snapToNote(113.0f), 113.0f);
    EXPECT_FLOAT_EQ(TurboSynth::snapToNote(1990.0f), 1975.5334f); // B6, the top of the snapped range
    EXPECT_FLOAT_EQ(TurboSynth::snapToNote(2005.0f), 2005.0f);
    EXPECT_FLOAT_EQ(TurboSynth::snapToNote(0.0f), 0.0f); // "nothing found" stays nothing
}

TEST(TurboSynth, PitchHalvingWithoutPickNeedsALoudSureNote)
{
    // Sliding down an octave with no new pick: a loud clean note is believed.
    SynthRig rig;
    Tone tone;
    rig.run(tone.next(6000, 220.0, 0.3f));
    ASSERT_FLOAT_EQ(rig.synth->noteHz, 220.0f);
    rig.run(tone.next(8000, 110.0, 0.3f));
    EXPECT_FLOAT_EQ(rig.synth->noteHz, 110.0f);
}

TEST(TurboSynth, GateOpensAboveThresholdAndClosesBelowAThirdOfIt)
{
    // -45 dB: opens above 0.005623, closes below 0.001873. A steady level lets the follower
    // settle on it exactly.
    SynthRig rig;
    const struct
    {
        float level;
        bool open;
    } steps[] = { { 0.004f, false }, { 0.0058f, true }, { 0.004f, true }, { 0.0019f, true },
                  { 0.0018f, false }, { 0.004f, false }, { 0.0058f, true } };
    for (const auto& step : steps)
    {
        rig.run(std::vector<float>(4000, step.level));
        EXPECT_EQ(rig.synth->gateOpen, step.open) << step.level;
    }
}

TEST(TurboSynth, SilenceKeepsTheSynthesizerSilentAndTheVoicesWhereTheyWere)
{
    SynthRig rig;
    rig.settings->synthDryEnabled = false;
    EXPECT_EQ(peakOf(rig.run(std::vector<float>(20000, 0.0f))), 0.0f);
    EXPECT_EQ(rig.synth->voices[0].targetHz, 82.4f);

    Tone tone;
    rig.run(tone.next(6000, 110.0, minus20dB));
    ASSERT_EQ(rig.synth->voices[0].targetHz, 110.0f);
    const auto tail = rig.run(std::vector<float>(20000, 0.0f));
    EXPECT_EQ(rig.synth->voices[0].targetHz, 110.0f);
    EXPECT_FALSE(rig.synth->gateOpen);
    EXPECT_LT(peakOf(tail, 10000), 1.0e-6f) << "the closed gate silences the voice";
}

TEST(TurboSynth, AnalysisHopFollowsTheTrackingRate)
{
    const std::pair<int, int> rates[] = { { -1, 60 }, { 0, 60 }, { 1, 90 }, { 2, 120 }, { 3, 180 }, { 9, 180 } };
    for (const auto& [rate, hop] : rates)
    {
        SynthRig rig;
        rig.settings->synthTrackingRate = rate;
        rig.run(std::vector<float>(1000, 0.0f)); // no onset: only the hop restarts the count
        EXPECT_EQ(rig.synth->analysisCounter, 1000 % hop) << "rate " << rate;
    }
}

TEST(TurboSynth, GlideStartsNewNotesOnPitchAndGlidesWithinANote)
{
    SynthRig rig;
    rig.settings->synthGlide = 1.0f;
    Tone tone;
    rig.run(tone.next(6000, 110.0, minus20dB));
    ASSERT_EQ(rig.synth->noteHz, 110.0f);

    // A pick restarts the voice right on the note, wherever the glide had taken it; without a
    // pick the voice keeps gliding from where it was.
    for (const bool picked : { false, true })
    {
        SCOPED_TRACE(picked ? "picked" : "held");
        rig.synth->voices[0].currentHz = 100.0f;
        bool retuned = false;
        long tick = -1;
        // The tracker answers the tick's search within one of its chunks.
        const long answered = rig.synth->tracker.getChunkLength();
        rig.runEachSample(tone.next(400, 110.0, picked ? 0.5f : minus20dB), [&](size_t i, float)
        {
            const auto& voice = rig.synth->voices[0];
            if (tick < 0 && rig.synth->analysisCounter == 0)
                tick = static_cast<long>(i);
            if (! retuned && tick >= 0 && static_cast<long>(i) == tick + answered)
            {
                retuned = true;
                EXPECT_EQ(voice.currentHz == 110.0f, picked) << voice.currentHz;
            }
        });
        ASSERT_TRUE(retuned);
        rig.run(tone.next(6000, 110.0, minus20dB));
    }

    // A slide up to A3 within the note: the voice glides with a time constant of about 290 samples.
    const float from = 110.0f;
    ASSERT_EQ(rig.synth->voices[0].currentHz, from);
    long changedAt = -1;
    long reachedAt = -1;
    rig.runEachSample(tone.next(8000, 220.0, 0.3f), [&](size_t i, float)
    {
        const auto& voice = rig.synth->voices[0];
        if (changedAt < 0 && voice.targetHz != from)
        {
            changedAt = static_cast<long>(i);
            EXPECT_LT(voice.currentHz, from + 0.5f) << "no jump within a note";
        }
        if (changedAt >= 0 && reachedAt < 0
            && voice.targetHz - voice.currentHz <= (voice.targetHz - from) / std::exp(1.0f))
            reachedAt = static_cast<long>(i);
    });
    ASSERT_GE(changedAt, 0);
    ASSERT_GE(reachedAt, 0);
    EXPECT_EQ(rig.synth->voices[0].targetHz, 220.0f);
    EXPECT_NEAR(static_cast<double>(reachedAt - changedAt), 290.0, 5.0);
}

TEST(TurboSynth, OutputStaysWithinTwoAndFinite)
{
    SynthRig rig;
    auto& s = *rig.settings;
    s.synthDrive = 1.0f;
    s.synthResonance = 0.99f;
    s.synthMix = 1.0f;
    s.synthDryLevel = 1.0f;
    s.synthOsc1Level = s.synthOsc2Level = s.synthSubLevel = 1.0f;
    s.synthTransientType = 2;
    s.synthTransientLevel = 1.0f;
    s.synthMode = 1;

    Tone tone;
    float peak = 0.0f;
    for (int block = 0; block < 40; ++block)
    {
        auto left = tone.next(512, 82.4, 1.9f);
        auto right = left;
        if (block % 4 == 1) // picks hit hard, and broken input arrives now and then
            for (size_t i = 0; i < left.size(); i += 37)
            {
                left[i] = i % 2 == 0 ? 1.0e30f : std::numeric_limits<float>::infinity();
                right[i] = std::numeric_limits<float>::quiet_NaN();
            }
        rig.synth->process(left.data(), right.data(), 512, rig.settings.get(), 120.0f, 0.0);
        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << "block " << block;
            peak = std::max({ peak, std::abs(left[i]), std::abs(right[i]) });
        }
    }
    EXPECT_LE(peak, 2.0f);
    EXPECT_EQ(peak, 2.0f) << "the loud input does reach the clamp";
}

TEST(TurboSynth, LadderNeitherWhistlesOverALeadNoteNorRingsAfterIt)
{
    // A second of 110 Hz through the default 24 dB ladder with the envelope opening the cutoff
    // as far as it goes, then silence. A ladder at the edge of self-oscillation would sing a
    // line of its own high above the note and keep singing after the note has stopped.
    struct Case
    {
        float cutoff, resonance;
    };
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const Case c : { Case { 8000.0f, 0.5f }, Case { 12000.0f, 0.5f }, Case { 12000.0f, 0.9f },
                              Case { 4000.0f, 0.95f }, Case { 15000.0f, 0.95f } })
        {
            SCOPED_TRACE(::testing::Message() << rate << " Hz, cutoff " << c.cutoff << ", resonance " << c.resonance);
            SynthRig rig(rate);
            rig.settings->synthDryEnabled = false;
            rig.settings->synthCutoff = c.cutoff;
            rig.settings->synthResonance = c.resonance;
            Tone tone { rate };
            const auto second = static_cast<size_t>(rate);
            auto out = tone.next(static_cast<int>(second), 110.0, 0.5f);
            out.resize(3 * second, 0.0f);
            for (size_t start = 0; start < out.size(); start += 512)
                rig.synth->process(out.data() + start, nullptr, static_cast<int>(std::min<size_t>(512, out.size() - start)),
                                   rig.settings.get(), 120.0f, 0.0);

            // The note's power above 10 kHz, from half a second of it (a sawtooth's harmonics up
            // there carry about 1 % of its power).
            constexpr int order = 14;
            constexpr int size = 1 << order;
            juce::dsp::FFT fft(order);
            std::vector<float> bins(2 * size, 0.0f);
            for (int i = 0; i < size; ++i)
                bins[static_cast<size_t>(i)] = out[second / 2 + static_cast<size_t>(i)]
                                             * static_cast<float>(0.5 - 0.5 * std::cos(2.0 * pi * i / size));
            fft.performFrequencyOnlyForwardTransform(bins.data());
            double total = 0.0, high = 0.0;
            for (int b = 1; b <= size / 2; ++b)
            {
                const double power = static_cast<double>(bins[static_cast<size_t>(b)]) * bins[static_cast<size_t>(b)];
                total += power;
                if (b * rate / size > 10000.0)
                    high += power;
            }
            ASSERT_GT(total, 0.0);
            EXPECT_LT(high / total, 0.05);

            // Two seconds after the note: nothing left.
            EXPECT_LT(peakOf(out, 2 * second), 1.0e-4f);
        }
}

TEST(TurboSynth, ModulatedSettingsBeyondTheirRangesKeepItPlaying)
{
    // The modulation matrix delivers these destinations with ranges wider than the knobs'.
    SynthRig rig;
    auto& s = *rig.settings;
    s.synthDryEnabled = false;
    s.synthAttackSwell = 2000.0f;
    s.synthGlide = 1000.0f;
    s.synthEnvAttack = 1000.0f;
    s.synthEnvRelease = 5000.0f;
    Tone tone;
    const auto out = rig.run(tone.next(44100, 110.0, 0.3f));
    EXPECT_TRUE(std::isfinite(rig.synth->swellLevel));
    EXPECT_GT(peakOf(out, 40000), 0.01f) << "the slowest swell has faded in after a second";
}

TEST(TurboSynth, SmoothedSettingsSnapOnTheFirstBlockAndRampLater)
{
    SynthRig rig;
    auto& s = *rig.settings;
    s.synthMix = 0.0f; // the dry guitar alone shows the ramp
    s.synthDryLevel = 0.2f;
    const std::vector<float> dc(2000, 1.0f);

    auto out = rig.run(dc);
    EXPECT_EQ(out[0], 0.2f) << "the first block after prepare starts at the setting";

    s.synthDryLevel = 0.8f;
    out = rig.run(dc);
    const float step = 0.6f / 882.0f;
    for (size_t i = 0; i < 882; ++i)
        ASSERT_NEAR(out[i], 0.2f + step * static_cast<float>(i + 1), 1.0e-4f) << i;
    EXPECT_EQ(out[881], 0.8f) << "20 ms at 44.1 kHz";
    EXPECT_EQ(out[1999], 0.8f);

    // The ramp of the synthesizer's own level: no sample moves further than the tone itself can.
    s.synthMix = 1.0f;
    s.synthDryEnabled = false;
    Tone tone;
    const auto steady = rig.run(tone.next(6000, 110.0, minus20dB));
    float ownStep = 0.0f;
    for (size_t i = 4001; i < steady.size(); ++i)
        ownStep = std::max(ownStep, std::abs(steady[i] - steady[i - 1]));
    ASSERT_GT(ownStep, 0.001f);
    s.synthMix = 0.0f;
    float previous = steady.back();
    const auto fading = rig.run(tone.next(882, 110.0, minus20dB));
    for (const float v : fading)
    {
        ASSERT_LE(std::abs(v - previous), ownStep);
        previous = v;
    }
    EXPECT_EQ(fading.back(), 0.0f);

    // reset() leaves the ramps, and the next block snaps them again.
    s.synthMix = 0.0f;
    s.synthDryEnabled = true;
    s.synthDryLevel = 0.3f;
    rig.synth->reset();
    EXPECT_EQ(rig.run(dc)[0], 0.3f);
}

TEST(TurboSynth, DivisionTableIsTheSharedOneWidened)
{
    EXPECT_EQ(TurboSynth::divisionBeats(3), static_cast<double>(1.333f));
    EXPECT_EQ(TurboSynth::divisionBeats(12), static_cast<double>(0.166f));
    EXPECT_EQ(TurboSynth::divisionBeats(0), 4.0);
    EXPECT_EQ(TurboSynth::divisionBeats(14), 1.0);
    EXPECT_EQ(TurboSynth::divisionBeats(-1), 1.0);
}
