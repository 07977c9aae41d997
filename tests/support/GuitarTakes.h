#pragma once

// Three eight-second takes of a played guitar, recorded DI, that the factory set is levelled on:
// different players, guitars, tempos, voicings and touch, each with what a player gives a rig:
// picked attacks, fundamentals from the low E (82 Hz) to the high E's 22nd and 24th frets (1175
// and 1319 Hz), notes left to ring, palm-muted or choked ones, a single-note lead with bends or
// slides and vibrato, chords left to decay, and rests where the hands damp the strings and only
// the pickup's hum and the interface's hiss remain.
//   - "humbucker": a bridge humbucker picked hard at 118 bpm, peaks at -6 dBFS;
//   - "single coil": a neck single coil picked lightly at 92 bpm, peaks at -12 dBFS, with the hum
//     a single coil catches;
//   - "p90": a bridge P-90 at 140 bpm with the widest touch, from slurred notes and a whispered
//     tremolo to a chord struck as hard as it goes, recorded hot: peaks at -3 dBFS. A riff on the
//     low strings, choked double stops, a legato line held with a wide vibrato.

#include "support/GuitarPerformance.h"

#include <string>
#include <vector>

namespace varn::test
{
struct GuitarTake
{
    std::string name;
    std::vector<float> samples;
};

/** Bridge humbucker, hard pick, 118 bpm: arpeggio, chugs, a ringing chord, a lead up to 1319 Hz. */
inline std::vector<float> humbuckerTake(double rate, double seconds)
{
    constexpr int x = GuitarScore::muted;
    const double beat = 60.0 / 118.0;
    GuitarScore score(11);
    score.setPickPosition(0.13);

    // Clean arpeggio, Am then Fmaj7, each note left to ring.
    double t = 0.2;
    const int am[] = { 1, 3, 2, 4, 3, 5 }, amFrets[] = { 0, 2, 2, 1, 2, 0 };
    for (int i = 0; i < 6; ++i)
        score.pick(t + 0.5 * beat * i, am[i], amFrets[i], 0.45f);
    score.pick(t + 3.0 * beat, 2, 3, 0.5f);
    score.pick(t + 3.5 * beat, 4, 1, 0.45f);
    t += 4.0 * beat;
    score.damp(t);

    // Palm-muted E5 chugs in sixteenths, then an open F5 and G5 left to ring to the rest.
    t += 0.3;
    for (int i = 0; i < 10; ++i)
        score.strum(t + 0.25 * beat * i, { 0, 2, 2, x, x, x }, i % 4 == 0 ? 1.0f : 0.8f, 0.008, true, true);
    score.strum(t + 2.5 * beat, { 1, 3, 3, x, x, x }, 0.95f, 0.01);
    score.strum(t + 3.0 * beat, { 3, 5, 5, x, x, x }, 0.95f, 0.01);
    t += 3.5 * beat;
    score.damp(t);

    // An open G chord struck once and left to decay.
    t += 0.25;
    score.strum(t, { 3, 2, 0, 0, 0, 3 }, 0.9f, 0.03);
    t += 1.5;
    score.damp(t);

    // Single-note lead: a bend up a whole tone, then a climb to the 24th fret held with vibrato.
    t += 0.3;
    score.pick(t, 4, 15, 0.7f);
    score.pick(t + 0.25 * beat, 5, 12, 0.75f);
    score.pick(t + 0.5 * beat, 5, 15, 0.7f);
    auto& bend = score.pick(t + 0.75 * beat, 4, 17, 0.8f);
    bend.bendSemitones = 2.0;
    bend.bendStart = 0.06;
    bend.bendTime = 0.12;
    bend.vibratoSemitones = 0.25;
    bend.vibratoStart = 0.3;
    score.pick(t + 1.75 * beat, 5, 17, 0.7f);
    score.pick(t + 2.0 * beat, 5, 19, 0.75f);
    auto& top = score.pick(t + 2.25 * beat, 5, 24, 0.85f);
    top.vibratoSemitones = 0.35;
    top.vibratoStart = 0.15;
    top.vibratoRate = 5.8;

    // Pickup place and body modes, coil resonance and Q, peak, mains and hum: a humbucker barely hums.
    const GuitarDi di { { 0.07, { 207.0, 415.0 } }, 2800.0, 2.2, -6.0, 60.0, -90.0 };
    return recordGuitarDi(score, di, rate, seconds, 11);
}

/** Neck single coil, light pick, 92 bpm: a ringing chord, a lead up to 1175 Hz, an arpeggio, chugs. */
inline std::vector<float> singleCoilTake(double rate, double seconds)
{
    constexpr int x = GuitarScore::muted;
    const double beat = 60.0 / 92.0;
    GuitarScore score(29);
    score.setPickPosition(0.2);

    // Cadd9 struck slowly and left to ring, a lighter up stroke between.
    double t = 0.3;
    score.strum(t, { x, 3, 2, 0, 3, 3 }, 0.7f, 0.04);
    score.strum(t + 1.5 * beat, { x, 3, 2, 0, 3, 3 }, 0.4f, 0.03, false);
    t += 3.0 * beat;
    score.damp(t);

    // Lead: a whole-tone bend on the G string, a half-tone one on the B, and a high held note.
    t += 0.3;
    score.pick(t, 3, 7, 0.55f);
    auto& bendG = score.pick(t + 0.5 * beat, 3, 9, 0.65f);
    bendG.bendSemitones = 2.0;
    bendG.bendStart = 0.08;
    bendG.bendTime = 0.16;
    score.pick(t + 1.25 * beat, 4, 10, 0.5f);
    auto& bendB = score.pick(t + 1.5 * beat, 4, 8, 0.6f);
    bendB.bendSemitones = 1.0;
    bendB.bendStart = 0.05;
    bendB.bendTime = 0.1;
    score.pick(t + 2.0 * beat, 5, 12, 0.6f);
    auto& high = score.pick(t + 2.25 * beat, 5, 22, 0.7f);
    high.vibratoSemitones = 0.3;
    high.vibratoStart = 0.12;
    high.vibratoRate = 5.2;
    t += 3.25 * beat;
    score.damp(t);

    // Dsus2 arpeggio, left to ring.
    t += 0.25;
    const int strings[] = { 2, 3, 4, 5, 4, 3 }, frets[] = { 0, 2, 3, 0, 3, 2 };
    for (int i = 0; i < 6; ++i)
        score.pick(t + 0.5 * beat * i, strings[i], frets[i], 0.4f);
    t += 3.0 * beat;

    // Palm-muted E5 chugs and a last open A5.
    for (int i = 0; i < 5; ++i)
        score.strum(t + 0.25 * beat * i, { 0, 2, 2, x, x, x }, i % 2 == 0 ? 0.75f : 0.6f, 0.01, true, true);
    score.strum(t + 1.25 * beat, { x, 0, 2, 2, x, x }, 0.8f, 0.012);

    // Pickup place and body modes, coil resonance and Q, peak, mains and hum: a single coil hums.
    const GuitarDi di { { 0.24, { 196.0, 330.0 } }, 4200.0, 3.0, -12.0, 50.0, -72.0 };
    return recordGuitarDi(score, di, rate, seconds, 29);
}

/** Bridge P-90, the widest touch, 140 bpm, recorded hot (peaks at -3 dBFS): a low riff, choked
    double stops, a crescendo, a legato line held with a wide vibrato, a last chord left to ring. */
inline std::vector<float> p90Take(double rate, double seconds)
{
    const double beat = 60.0 / 140.0;
    GuitarScore score(47);
    score.setPickPosition(0.11);

    // A riff in eighths on the low strings, the open E between fretted notes on the A string,
    // accents on the beats; its last note slides up a whole tone.
    double t = 0.15;
    const int riffStrings[] = { 0, 1, 0, 1, 0, 1, 0, 1 }, riffFrets[] = { 0, 2, 0, 3, 0, 5, 0, 5 };
    for (int i = 0; i < 8; ++i)
    {
        auto& note = score.pick(t + 0.5 * beat * i, riffStrings[i], riffFrets[i], i % 2 == 0 ? 0.9f : 0.55f);
        if (i == 7)
        {
            note.bendSemitones = 2.0;
            note.bendStart = 0.05;
            note.bendTime = 0.08;
        }
    }
    t += 4.0 * beat;
    score.damp(t);

    // Staccato double stops, syncopated, each choked at once; then the hands rest.
    t += 0.1;
    for (double at : { 0.0, 0.75, 1.5 })
    {
        score.pick(t + at * beat, 3, 7, 0.85f);
        score.pick(t + at * beat + 0.004, 4, 8, 0.85f);
        score.damp(t + at * beat + 0.12);
    }
    t += 2.0 * beat + 0.3;

    // Tremolo picking on one note in sixteenths, swelling from a whisper to a hard pick.
    for (int i = 0; i < 12; ++i)
        score.pick(t + 0.25 * beat * i, 2, 9, 0.15f + 0.85f * static_cast<float>(i) / 11.0f);
    t += 3.0 * beat;
    score.damp(t);

    // A legato line up the B and high E strings: slurred notes sound at a fraction of a pick's
    // level; the last is held with a wide, slow vibrato.
    t += 0.08;
    const int legatoStrings[] = { 4, 4, 4, 5, 5, 5 }, legatoFrets[] = { 12, 14, 15, 12, 15, 17 };
    for (int i = 0; i < 6; ++i)
        score.pick(t + 0.5 * beat * i, legatoStrings[i], legatoFrets[i], i == 0 || i == 3 ? 0.7f : 0.45f);
    auto& held = score.pick(t + 3.0 * beat, 4, 17, 0.75f);
    held.vibratoSemitones = 0.5;
    held.vibratoStart = 0.25;
    held.vibratoRate = 4.0;
    t += 3.0 * beat + 1.1;
    score.damp(t);

    // An open E major struck hard, an up stroke after it, left to ring to the end.
    t += 0.1;
    score.strum(t, { 0, 2, 2, 1, 0, 0 }, 1.0f, 0.02);
    score.strum(t + 0.5 * beat, { 0, 2, 2, 1, 0, 0 }, 0.6f, 0.015, false);

    // Pickup place and body modes, coil resonance and Q, peak, mains and hum: a P-90 hums less
    // than a Strat's coil, more than a humbucker.
    const GuitarDi di { { 0.09, { 180.0, 392.0 } }, 2500.0, 1.8, -3.0, 60.0, -80.0 };
    return recordGuitarDi(score, di, rate, seconds, 47);
}

/** The three takes, `seconds` long each (eight hold every part of them). */
inline std::vector<GuitarTake> guitarTakes(double rate, double seconds = 8.0)
{
    return { { "humbucker", humbuckerTake(rate, seconds) },
             { "single coil", singleCoilTake(rate, seconds) },
             { "p90", p90Take(rate, seconds) } };
}
} // namespace varn::test
