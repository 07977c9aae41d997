#pragma once

// One picked note of a steel guitar string, as a digital waveguide. The shape the string has when
// the pick lets go (a triangle with its apex where the pick was, rounded by the pick's width, a
// little rough from the pick's edge) circulates in a loop one period long; each trip loses a little
// level and more treble, as a real string does into the bridge and the air, so low notes ring for
// seconds and high harmonics die first. A second, slightly detuned loop is the string's other
// plane of vibration: the two beat and decay at different rates, as real strings do. The loop
// length follows the player's bends and vibrato through a fractional-delay read, so the pitch is
// exact at any note (a whole-sample loop would play the top frets out of tune, which the pitch
// trackers hear). The magnetic pickup senses the string at its own place along it, which notches
// the harmonics that have a node there.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace varn::test
{
struct PickedNote
{
    double start = 0.0;          // seconds
    double stop = 1.0;           // seconds: a finger, the palm or the next note on the string damps it
    double frequency = 110.0;    // Hz, before any bend
    float velocity = 0.7f;       // how hard the pick hits, 0 to 1
    bool palmMuted = false;      // the palm rests on the strings at the bridge
    double ringSeconds = 3.0;    // time for the fundamental to fall by 60 dB while it rings
    double pickPosition = 0.15;  // where the pick hits, as a share of the string from the bridge
    double bendSemitones = 0.0;  // a bend up, reached `bendTime` seconds after `bendStart`
    double bendStart = 0.0;      // seconds after the note's start
    double bendTime = 0.15;
    double vibratoSemitones = 0.0; // a finger vibrato's depth either side, from `vibratoStart`
    double vibratoStart = 0.0;     // seconds after the note's start
    double vibratoRate = 5.5;      // Hz
};

/** Where the pickup sits and what the body adds to every note. */
struct StringPickup
{
    double position = 0.1;                 // share of the string from the bridge
    std::vector<double> bodyModesHz {};    // body and neck resonances: notes near them die sooner
};

class PickedStringRenderer
{
public:
    PickedStringRenderer(double sampleRate, std::uint32_t seed) : rate(sampleRate), state(seed == 0 ? 1u : seed) {}

    /** Adds the note's string signal (displacement at the pickup, before the pickup's own filter)
        to `out`, which starts at time 0. */
    void render(const PickedNote& note, const StringPickup& pickup, std::vector<float>& out)
    {
        const double ring = note.palmMuted ? note.ringSeconds : note.ringSeconds * deadSpotFactor(note.frequency, pickup);
        // The plane across the fretboard is sensed best; the other rings longer, weaker.
        Loop across(*this, note, 1.0, ring, 0.8);
        Loop along(*this, note, 1.00025, ring * 1.6, 0.25);

        const auto first = static_cast<long>(note.start * rate);
        const double lastSample = static_cast<double>(out.size());
        const auto damped = static_cast<long>(std::min(note.stop * rate, lastSample)); // a note may ring past the end
        const long tail = static_cast<long>(0.25 * rate);
        const long end = std::min(static_cast<long>(out.size()), damped + tail);
        for (long n = std::max(0L, first); n < end; ++n)
        {
            const double t = static_cast<double>(n - first) / rate;
            const double ratio = std::pow(2.0, pitchOffset(note, t) / 12.0);
            const bool stopped = n >= damped;
            const double value = across.step(ratio, stopped, pickup.position) + along.step(ratio, stopped, pickup.position);
            out[static_cast<size_t>(n)] += static_cast<float>(value);
        }
    }

private:
    static constexpr double twoPi = 6.283185307179586;

    float nextNoise() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(state) / 2147483648.0f - 1.0f;
    }

    /** Notes at a body or neck resonance lose their energy into it and ring shorter. */
    static double deadSpotFactor(double frequency, const StringPickup& pickup)
    {
        double factor = 1.0;
        for (double mode : pickup.bodyModesHz)
        {
            const double distance = (frequency - mode) / (0.05 * mode);
            factor *= 1.0 - 0.45 * std::exp(-distance * distance);
        }
        return factor;
    }

    static double pitchOffset(const PickedNote& note, double t)
    {
        double semitones = 0.0;
        if (note.bendSemitones != 0.0 && t > note.bendStart)
        {
            const double x = std::min(1.0, (t - note.bendStart) / note.bendTime);
            semitones += note.bendSemitones * x * x * (3.0 - 2.0 * x);
        }
        if (note.vibratoSemitones != 0.0 && t > note.vibratoStart)
        {
            const double tv = t - note.vibratoStart;
            const double swell = std::min(1.0, tv / 0.3); // the finger finds its width
            semitones += note.vibratoSemitones * swell * std::sin(twoPi * note.vibratoRate * tv);
        }
        return semitones;
    }

    struct Loop
    {
        Loop(PickedStringRenderer& owner, const PickedNote& note, double detune, double ringSeconds, double weight)
            : rate(owner.rate), frequency(note.frequency * detune)
        {
            // Palm and finger damping take the treble first: a darker loop filter.
            smoothing = note.palmMuted ? 0.6 : 0.12 + 0.1 * std::min(1.0, 110.0 / note.frequency);
            const double period = rate / frequency;
            size_t size = 64;
            while (static_cast<double>(size) < period * 1.25 + 8.0)
                size *= 2;
            line.assign(size, 0.0);
            mask = size - 1;
            gain = tripGain(ringSeconds);
            dampedGain = tripGain(note.palmMuted ? 0.04 : 0.06);

            // The string's shape when the pick lets go, one period of it, newest sample last.
            const auto length = static_cast<size_t>(std::ceil(period));
            const double apex = std::clamp(note.pickPosition, 0.03, 0.5);
            std::vector<double> shape(length);
            double mean = 0.0;
            for (size_t k = 0; k < length; ++k)
            {
                const double u = static_cast<double>(k) / period;
                shape[k] = u < apex ? u / apex : (1.0 - u) / (1.0 - apex);
                shape[k] += 0.04 * owner.nextNoise(); // the pick's edge
                mean += shape[k];
            }
            mean /= static_cast<double>(length);
            // A soft pick is wide and rounds the apex off; a hard one is narrow and bright; the
            // palm on the strings softens even a hard pick's corner.
            const double contact = 0.0003 + 0.0012 * (1.0 - note.velocity) + (note.palmMuted ? 0.0015 : 0.0);
            const auto width = static_cast<size_t>(std::max(1.0, rate * contact));
            const double amplitude = weight * note.velocity;
            for (size_t k = 0; k < length; ++k)
            {
                double sum = 0.0;
                for (size_t j = 0; j < width; ++j)
                    sum += shape[(k + j) % length];
                line[k & mask] = amplitude * (sum / static_cast<double>(width) - mean);
            }
            write = length & mask;
        }

        double tripGain(double ringSeconds) const
        {
            const double w = twoPi * frequency / rate;
            const double response = (1.0 - smoothing)
                                  / std::sqrt(1.0 - 2.0 * smoothing * std::cos(w) + smoothing * smoothing);
            return std::pow(10.0, -3.0 / (ringSeconds * frequency)) / response;
        }

        /** The line's value `delay` samples back (at least 2), four-point Lagrange. */
        double read(double delay) const
        {
            const auto whole = static_cast<size_t>(delay);
            const double f = delay - static_cast<double>(whole);
            const double a = line[(write - whole + 1) & mask], b = line[(write - whole) & mask];
            const double c = line[(write - whole - 1) & mask], d = line[(write - whole - 2) & mask];
            return -f * (f - 1.0) * (f - 2.0) / 6.0 * a + (f + 1.0) * (f - 1.0) * (f - 2.0) / 2.0 * b
                 - (f + 1.0) * f * (f - 2.0) / 2.0 * c + (f + 1.0) * f * (f - 1.0) / 6.0 * d;
        }

        /** One sample: the loop's output as the pickup at `pickupPosition` senses it. */
        double step(double ratio, bool stopped, double pickupPosition)
        {
            const double period = rate / (frequency * ratio);
            // The loop filter delays the fundamental a little; the line is that much shorter.
            const double w = twoPi * frequency * ratio / rate;
            const double filterDelay = std::atan2(smoothing * std::sin(w), 1.0 - smoothing * std::cos(w)) / w;
            const double delayed = read(std::max(2.0, period - filterDelay));
            if (stopped && ! damping)
            {
                damping = true;
                smoothing = 0.5;
            }
            filter = (1.0 - smoothing) * delayed + smoothing * filter;
            const double value = (damping ? dampedGain : gain) * filter;
            line[write] = value;
            write = (write + 1) & mask;
            // Travelling waves meet at the pickup: the wave now, less the one from its reflection.
            return value - read(std::max(2.0, pickupPosition * period));
        }

        double rate, frequency, smoothing = 0.2, gain = 1.0, dampedGain = 0.0, filter = 0.0;
        bool damping = false;
        std::vector<double> line;
        size_t mask = 0, write = 0;
    };

    double rate;
    std::uint32_t state;
};
} // namespace varn::test
