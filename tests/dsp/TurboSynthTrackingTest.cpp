// The synthesizer follows single notes and lets chords be: a chord's notes share a period far
// below the guitar's low E, and without a period found now no note keeps sounding.
#include "dsp/effects/TurboSynth.h"
#include "core/ParameterSnapshot.h"
#include "PeriodicityKit.h"
#include "support/GuitarPerformance.h"
#include "support/PluckedGuitarSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using Kordo::DSP::TurboSynth;

namespace
{
struct Rig
{
    Rig(double sampleRate, int trackingRate)
    {
        settings->synthEnabled = true;
        settings->synthTrackingRate = trackingRate;
        synth->prepare({ sampleRate, 512, 2 });
    }

    /** Plays the input in frames of `frame` samples; after each, look(start of the frame). */
    template <typename Look>
    void play(std::vector<float> input, int frame, Look&& look)
    {
        for (size_t start = 0; start + static_cast<size_t>(frame) <= input.size(); start += static_cast<size_t>(frame))
        {
            synth->process(input.data() + start, nullptr, frame, settings.get(), 120.0f, 0.0);
            look(start);
        }
    }

    bool sounding() const { return synth->gateEnvelope > 0.1f; }
    float note() const { return synth->voices[0].currentHz; }

    std::unique_ptr<ParameterSnapshot> settings = std::make_unique<ParameterSnapshot>();
    std::unique_ptr<TurboSynth> synth = std::make_unique<TurboSynth>();
};

double centsBetween(double a, double b)
{
    return std::abs(1200.0 * std::log2(a / b));
}

/** The notes of an open E major chord, strummed low to high 12 ms apart. */
std::vector<float> strum(double sampleRate, int length)
{
    std::vector<float> out(static_cast<size_t>(length), 0.0f);
    const double notes[] = { 82.41, 123.47, 164.81, 207.65, 246.94, 329.63 };
    for (size_t k = 0; k < std::size(notes); ++k)
    {
        const auto offset = static_cast<size_t>(0.012 * sampleRate * static_cast<double>(k));
        const auto n = pedal_kit::pluckedNote(notes[k], sampleRate, length - static_cast<int>(offset), 0.25f,
                                              static_cast<unsigned>(k + 3));
        for (size_t i = 0; i < n.size(); ++i)
            out[offset + i] += n[i];
    }
    return out;
}
} // namespace

// A recorded passage of strummed chords, single-note runs and palm-muted chugs on the low
// strings: in no frame that the guitar plays may the synthesizer sound a note below the guitar's
// range (the chords' common periods), at every tracking rate and at 44.1, 48 and 96 kHz.
TEST(TurboSynthTracking, ChordsAndChugsPlayNoNoteBelowTheGuitar)
{
    for (double sampleRate : { 44100.0, 48000.0, 96000.0 })
        for (int tracking : { 0, 1, 2, 3 })
        {
            SCOPED_TRACE(testing::Message() << sampleRate << " Hz, tracking rate " << tracking);
            Rig rig(sampleRate, tracking);
            const auto passage = varn::test::PluckedGuitarSignal::make(sampleRate, 8.0);
            const int frame = static_cast<int>(0.01 * sampleRate);
            const float threshold = std::pow(10.0f, -45.0f / 20.0f);
            int playing = 0, sounding = 0, below = 0;
            rig.play(passage, frame, [&](size_t start)
            {
                double sum = 0.0;
                for (int i = 0; i < frame; ++i)
                    sum += passage[start + static_cast<size_t>(i)] * passage[start + static_cast<size_t>(i)];
                if (std::sqrt(sum / frame) < threshold)
                    return;
                ++playing;
                sounding += rig.sounding() ? 1 : 0;
                below += rig.sounding() && rig.note() < 70.0f ? 1 : 0;
            });
            EXPECT_EQ(below, 0) << "of " << playing << " playing frames";
            EXPECT_GT(sounding, playing / 4) << "the single notes are still played";
        }
}

// A note held on the A string, then an E major chord over it: once the chord rings, the A is
// no longer heard, and the synthesizer must not hold it on.
TEST(TurboSynthTracking, ANoteLetsGoWhenAChordTakesOver)
{
    const double sampleRate = 48000.0;
    Rig rig(sampleRate, 1);
    auto input = pedal_kit::pluckedNote(440.0, sampleRate, static_cast<int>(0.5 * sampleRate), 0.4f);
    const auto chord = strum(sampleRate, static_cast<int>(1.5 * sampleRate));
    input.insert(input.end(), chord.begin(), chord.end());
    const int frame = 480;
    const auto chordStart = static_cast<size_t>(0.5 * sampleRate);
    bool heardTheNote = false;
    int heldOn = 0;
    rig.play(input, frame, [&](size_t start)
    {
        const bool onA = rig.sounding() && centsBetween(rig.note(), 440.0) < 50.0;
        if (start + static_cast<size_t>(frame) <= chordStart)
            heardTheNote = heardTheNote || onA;
        else if (start >= chordStart + static_cast<size_t>(0.1 * sampleRate))
            heldOn += onA ? 1 : 0;
    });
    EXPECT_TRUE(heardTheNote);
    EXPECT_EQ(heldOn, 0) << "frames of 10 ms still playing the A under the chord";
}

// A picked lead line from the low E to the high E and back: every note is followed, without
// gaps, from 60 ms after its pick.
TEST(TurboSynthTracking, FollowsAPickedLeadLine)
{
    const double notes[] = { 82.41, 110.0, 146.83, 196.0, 246.94, 329.63, 392.0, 493.88,
                             659.26, 440.0, 293.66, 220.0, 164.81, 123.47, 98.0 };
    for (double sampleRate : { 44100.0, 96000.0 })
        for (int tracking : { 0, 3 })
        {
            SCOPED_TRACE(testing::Message() << sampleRate << " Hz, tracking rate " << tracking);
            Rig rig(sampleRate, tracking);
            const int noteLength = static_cast<int>(0.3 * sampleRate);
            const int frame = static_cast<int>(0.01 * sampleRate);
            int frames = 0, onNote = 0;
            for (double hz : notes)
                rig.play(pedal_kit::pluckedNote(hz, sampleRate, noteLength, 0.4f, static_cast<unsigned>(hz)), frame,
                         [&](size_t start)
                         {
                             if (start < static_cast<size_t>(0.06 * sampleRate))
                                 return;
                             ++frames;
                             onNote += rig.sounding() && centsBetween(rig.note(), hz) < 50.0 ? 1 : 0;
                         });
            EXPECT_GE(onNote, frames * 98 / 100) << "of " << frames << " frames";
        }
}

// A note picked once and left to ring out, from the low E to the 22nd fret of the high E, as a DI
// recording gives it: the synthesizer plays the note's own pitch for as long as it sounds, never
// a sub-harmonic, and keeps sounding while the note stays well above the gate. (A quiet note's
// period used to read as a multiple of itself, so a fading note slid down its sub-harmonics.)
TEST(TurboSynthTracking, ANoteRingingOutKeepsItsPitchToTheEnd)
{
    const double sampleRate = 48000.0;
    const int frame = 480;
    for (const auto& [string, fret] : { std::pair { 0, 5 }, std::pair { 3, 9 }, std::pair { 4, 17 },
                                        std::pair { 5, 17 }, std::pair { 5, 22 } })
    {
        varn::test::GuitarScore score(5);
        const double hz = score.pick(0.05, string, fret, 0.8f).frequency;
        SCOPED_TRACE(testing::Message() << hz << " Hz");
        const varn::test::GuitarDi di { { 0.1, {} }, 3000.0, 2.0, -6.0, 60.0, -90.0 };
        const auto note = varn::test::recordGuitarDi(score, di, sampleRate, 2.0, 5);
        Rig rig(sampleRate, 1);
        const float wellAboveTheGate = std::pow(10.0f, -39.0f / 20.0f);
        int sounding = 0, offPitch = 0, loud = 0, loudAndSounding = 0;
        rig.play(note, frame, [&](size_t start)
        {
            double sum = 0.0;
            for (int i = 0; i < frame; ++i)
                sum += note[start + static_cast<size_t>(i)] * note[start + static_cast<size_t>(i)];
            if (start >= static_cast<size_t>(0.1 * sampleRate) && std::sqrt(sum / frame) > wellAboveTheGate)
            {
                ++loud;
                loudAndSounding += rig.sounding() ? 1 : 0;
            }
            if (rig.sounding())
            {
                ++sounding;
                offPitch += centsBetween(rig.note(), hz) > 50.0 ? 1 : 0;
            }
        });
        EXPECT_GT(loud, 20);
        EXPECT_GE(loudAndSounding, loud * 95 / 100) << "of " << loud << " frames well above the gate";
        EXPECT_EQ(offPitch, 0) << "of " << sounding << " sounding frames";
    }
}
