#pragma once

// A played guitar part as a DI recording of it sounds: a score of picked notes (strums, arpeggios,
// palm-muted chugs, bent and vibrato notes, the hands damping the strings before a rest) played
// on picked-string waveguides, then what a passive magnetic pickup, its cable and an audio
// interface make of it. The pickup senses the string's velocity (treble rises with frequency)
// until the resonance of its coil with the cable's capacitance, above which it falls steeply; the
// interface cuts below the audio band, adds its own hiss and the hum the pickup catches, and its
// gain sets how loud the hardest pick peaks. Deterministic: the same score, pickup and seed give
// the same samples on every platform.

#include "support/PickedStringNote.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace varn::test
{
/** The pickup, cable and interface between the strings and the recording. */
struct GuitarDi
{
    StringPickup pickup;
    double resonanceHz = 3000.0; // the coil with the cable's capacitance
    double resonanceQ = 2.0;
    double peakDbfs = -6.0;      // the interface's gain: where the loudest pick peaks
    double mainsHz = 50.0;
    double humDbfs = -80.0;      // peak level of the hum's fundamental
    double hissDbfs = -95.0;     // RMS of the interface's own noise
};

/** What the player plays, in standard tuning; strings count from the low E (0) to the high E (5). */
class GuitarScore
{
public:
    static constexpr std::array<double, 6> openStrings { 82.41, 110.0, 146.83, 196.0, 246.94, 329.63 };
    static constexpr int muted = -1; // a string a chord shape leaves out

    explicit GuitarScore(std::uint32_t seed) : state(seed == 0 ? 1u : seed) {}

    /** A picked note; a player's timing and touch wander a little from note to note. */
    PickedNote& pick(double time, int string, double fret, float velocity, bool palmMuted = false)
    {
        PickedNote note;
        note.start = std::max(0.0, time + 0.006 * nextNoise());
        note.stop = std::numeric_limits<double>::max();
        note.frequency = openStrings[static_cast<size_t>(string)] * std::pow(2.0, fret / 12.0);
        note.velocity = std::clamp(velocity * (1.0f + 0.12f * nextNoise()), 0.05f, 1.0f);
        note.palmMuted = palmMuted;
        // Wound low strings ring longest; the palm stops a note within a quarter of a second.
        note.ringSeconds = palmMuted ? 0.25 + 0.05 * nextNoise() : 4.2 * std::pow(82.41 / note.frequency, 0.35);
        note.pickPosition = pickPosition + 0.02 * nextNoise();
        notes.push_back(note);
        strings.push_back(string);
        return notes.back();
    }

    /** One stroke across a chord shape (frets per string, `muted` for a string left out), low to
        high for a down stroke; `spread` is the time the pick takes across the strings. */
    void strum(double time, const std::array<int, 6>& frets, float velocity, double spread, bool down = true,
               bool palmMuted = false)
    {
        int played = 0;
        for (int k = 0; k < 6; ++k)
        {
            const int string = down ? k : 5 - k;
            if (frets[static_cast<size_t>(string)] == muted)
                continue;
            pick(time + spread * played / 5.0, string, frets[static_cast<size_t>(string)], velocity, palmMuted);
            ++played;
        }
    }

    /** The hands rest on every string: whatever rings stops. */
    void damp(double time) { damps.push_back(time); }

    void setPickPosition(double share) { pickPosition = share; }

    /** The notes with their stops: the next note on the same string or the next damping. */
    std::vector<PickedNote> playedNotes() const
    {
        std::vector<PickedNote> played = notes;
        for (size_t i = 0; i < played.size(); ++i)
        {
            auto& note = played[i];
            for (size_t j = 0; j < played.size(); ++j)
                if (j != i && strings[j] == strings[i] && notes[j].start > note.start)
                    note.stop = std::min(note.stop, notes[j].start);
            for (double time : damps)
                if (time > note.start)
                    note.stop = std::min(note.stop, time);
        }
        return played;
    }

private:
    float nextNoise() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(state) / 2147483648.0f - 1.0f;
    }

    std::vector<PickedNote> notes;
    std::vector<int> strings;
    std::vector<double> damps;
    double pickPosition = 0.16;
    std::uint32_t state;
};

/** The DI recording of `score` through `di`, `seconds` long. */
inline std::vector<float> recordGuitarDi(const GuitarScore& score, const GuitarDi& di, double rate, double seconds,
                                         std::uint32_t seed)
{
    const auto length = static_cast<size_t>(std::max(0.0, seconds * rate));
    std::vector<float> strings(length, 0.0f);
    PickedStringRenderer renderer(rate, seed);
    for (const auto& note : score.playedNotes())
        renderer.render(note, di.pickup, strings);

    // The coil senses the string's velocity; its resonance with the cable closes the top
    // (a second-order low-pass); the interface's input coupling removes what is below 20 Hz.
    std::vector<double> signal(length);
    const double w = 2.0 * 3.141592653589793 * di.resonanceHz / rate;
    const double alpha = std::sin(w) / (2.0 * di.resonanceQ), cosw = std::cos(w), a0 = 1.0 + alpha;
    const double b0 = (1.0 - cosw) / 2.0 / a0, b1 = (1.0 - cosw) / a0, b2 = b0;
    const double a1 = -2.0 * cosw / a0, a2 = (1.0 - alpha) / a0;
    const double coupling = std::exp(-2.0 * 3.141592653589793 * 20.0 / rate);
    double previous = 0.0, x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0, highIn = 0.0, highOut = 0.0;
    double peak = 0.0;
    for (size_t n = 0; n < length; ++n)
    {
        const double velocity = strings[n] - previous;
        previous = strings[n];
        const double y = b0 * velocity + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = velocity, y2 = y1, y1 = y;
        highOut = coupling * (highOut + y - highIn);
        highIn = y;
        signal[n] = highOut;
        peak = std::max(peak, std::abs(highOut));
    }

    // The interface's gain, then the hum (the mains and its odd harmonics, as a coil catches it)
    // and the interface's hiss at their own levels.
    std::vector<float> out(length);
    const double gain = peak > 0.0 ? std::pow(10.0, di.peakDbfs / 20.0) / peak : 0.0;
    const double hum = std::pow(10.0, di.humDbfs / 20.0);
    const double hiss = std::pow(10.0, di.hissDbfs / 20.0) * std::sqrt(3.0); // uniform noise's RMS is 1/sqrt(3)
    std::uint32_t noise = seed * 2654435761u + 1u;
    for (size_t n = 0; n < length; ++n)
    {
        const double t = static_cast<double>(n) / rate;
        double buzz = 0.0;
        for (int harmonic = 1; harmonic <= 9; harmonic += 2)
            buzz += std::sin(2.0 * 3.141592653589793 * di.mainsHz * harmonic * t) / (harmonic * harmonic);
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        const double white = static_cast<double>(noise) / 2147483648.0 - 1.0;
        out[n] = static_cast<float>(gain * signal[n] + hum * buzz + hiss * white);
    }
    return out;
}
} // namespace varn::test
