// Every interval the shifter offers must be the pitch a listener hears: frames of the output are
// periodic at the shifted note, not at the note played (an unshifted copy leaking through) nor
// at an octave of the target, across the guitar's range and on picked notes.
#include "dsp/effects/PitchShifterPedal.h"
#include "PedalSignalKit.h"
#include "PeriodicityKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using Kordo::DSP::PitchShifterPedal;

namespace
{
std::vector<float> shifted(const std::vector<float>& input, double rate, int semitones)
{
    auto shifter = std::make_unique<PitchShifterPedal>();
    shifter->prepare(rate);
    shifter->updateParameters(0, semitones, 1.0f);
    shifter->reset();
    return pedal_kit::runMono([&](float* s, int n) { shifter->process(s, n); }, input, 128);
}

double shiftedHz(double hz, int semitones)
{
    return hz * std::pow(2.0, semitones / 12.0);
}
} // namespace

TEST(PitchShifterInterval, EveryIntervalReachesItsTargetFromLowEToHighE)
{
    struct Case
    {
        double rate;
        std::vector<int> intervals;
    };
    std::vector<int> all;
    for (int semitones = -24; semitones <= 24; ++semitones)
        all.push_back(semitones);
    for (const auto& c : { Case { 48000.0, all }, Case { 44100.0, { -24, -12, 12, 19, 24 } },
                           Case { 96000.0, { -24, -12, 12, 19, 24 } } })
        for (double note : { 82.41, 164.81, 329.63, 659.26 }) // E2 ... E5
        {
            // Steady tones: the last 0.6 s, once the tracker and the head have settled.
            const auto tone = pedal_kit::harmonicTone(note, c.rate, static_cast<int>(1.1 * c.rate), 0.4f);
            for (int semitones : c.intervals)
            {
                const auto out = shifted(tone, c.rate, semitones);
                EXPECT_GE(pedal_kit::shareOnPitch(out, static_cast<size_t>(0.5 * c.rate), out.size(), c.rate,
                                                  shiftedHz(note, semitones), note),
                          0.95)
                    << note << " Hz shifted by " << semitones << " at " << c.rate;
            }
        }
}

TEST(PitchShifterInterval, PickedLeadNotesLandOnTheInterval)
{
    // A line of plucked notes from the low E up, each picked afresh (the pick's steps arm the
    // shifter's transient hold). Frames from 120 ms after each pick on, once the tracker holds a
    // full window of the new note.
    const double rate = 48000.0;
    const double notes[] = { 82.41, 164.81, 220.0, 293.66, 392.0, 493.88, 659.26 };
    const int noteLength = static_cast<int>(0.4 * rate);
    std::vector<float> lead;
    for (double hz : notes)
    {
        const auto n = pedal_kit::pluckedNote(hz, rate, noteLength, 0.5f, static_cast<unsigned>(hz));
        lead.insert(lead.end(), n.begin(), n.end());
    }
    for (int semitones : { -24, -12, 7, 12, 19, 24 })
    {
        const auto out = shifted(lead, rate, semitones);
        for (size_t k = 0; k < std::size(notes); ++k)
            EXPECT_GE(pedal_kit::shareOnPitch(out, k * noteLength + static_cast<size_t>(0.12 * rate),
                                              (k + 1) * noteLength, rate, shiftedHz(notes[k], semitones), notes[k]),
                      0.9)
                << notes[k] << " Hz shifted by " << semitones;
    }
}
