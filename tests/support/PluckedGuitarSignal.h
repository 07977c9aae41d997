#pragma once

// A deterministic, guitar-like mono test signal: Karplus-Strong plucked strings played as strummed
// chords, single notes and palm-muted chugs on the low strings, at a DI level (peaks near
// -6 dBFS). Sine tones leave the dynamics, the pitch trackers and the gate idle; this keeps every
// module of the rig busy the way a player does. The same seed always gives the same samples, so
// two builds process exactly the same audio.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace varn::test
{
class PluckedGuitarSignal
{
public:
    static std::vector<float> make(double sampleRate, double seconds, std::uint32_t seed = 7)
    {
        PluckedGuitarSignal maker(sampleRate, seed);
        return maker.render(static_cast<int>(seconds * sampleRate));
    }

private:
    PluckedGuitarSignal(double rate, std::uint32_t seed) : sampleRate(rate), state(seed == 0 ? 1u : seed) {}

    // Standard tuning, low E to high E.
    static constexpr double openStrings[6] = { 82.41, 110.0, 146.83, 196.0, 246.94, 329.63 };

    struct Pluck
    {
        int start;
        double frequency;
        float amplitude;
        bool palmMuted;
    };

    float nextNoise() noexcept
    {
        // xorshift32: tiny, and the same sequence on every platform and standard library.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(state) / 2147483648.0f - 1.0f;
    }

    static double fretted(int stringIndex, int fret) { return openStrings[stringIndex] * std::pow(2.0, fret / 12.0); }

    std::vector<Pluck> score(int length)
    {
        std::vector<Pluck> plucks;
        // A progression of open and barre shapes (frets per string, -1 muted), two bars each:
        // strum, a short run of single notes, four chugs on the low strings.
        static const int shapes[4][6] = { { 0, 2, 2, 1, 0, 0 },    // E major
                                          { -1, 0, 2, 2, 2, 0 },   // A major
                                          { 3, 2, 0, 0, 0, 3 },    // G major
                                          { -1, -1, 0, 2, 3, 2 } }; // D major
        const double beat = 0.5; // 120 bpm
        int bar = 0;
        for (double t = 0.05; static_cast<int>(t * sampleRate) < length; t += 4.0 * beat, ++bar)
        {
            const auto& shape = shapes[bar % 4];
            const float strength = 0.6f + 0.4f * std::abs(nextNoise());
            for (int s = 0; s < 6; ++s)
                if (shape[s] >= 0)
                    plucks.push_back({ at(t + 0.012 * s), fretted(s, shape[s]), strength, false });

            for (int n = 0; n < 4; ++n)
            {
                const int stringIndex = 2 + (n + bar) % 4;
                const int fret = 2 + ((n * 3 + bar) % 8);
                plucks.push_back({ at(t + beat * (1.0 + 0.5 * n)), fretted(stringIndex, fret), 0.5f, false });
            }

            for (int n = 0; n < 4; ++n)
            {
                const double when = t + beat * 3.0 + 0.125 * n;
                plucks.push_back({ at(when), fretted(0, bar % 2 == 0 ? 0 : 3), 0.9f, true });
                plucks.push_back({ at(when + 0.004), fretted(1, bar % 2 == 0 ? 2 : 5), 0.7f, true });
            }
        }
        return plucks;
    }

    int at(double seconds) const { return static_cast<int>(seconds * sampleRate); }

    void addPluck(std::vector<float>& out, const Pluck& pluck)
    {
        const int period = std::max(2, static_cast<int>(std::lround(sampleRate / pluck.frequency)));
        std::vector<float> line(static_cast<size_t>(period));
        // A pick attack: noise, softened once so the first cycle is not harsh white noise.
        float previous = 0.0f;
        for (auto& sample : line)
        {
            const float noise = nextNoise();
            sample = pluck.amplitude * 0.5f * (noise + previous);
            previous = noise;
        }

        // Open strings ring for seconds; the palm rests on muted ones and stops them in a tenth.
        const double ringSeconds = pluck.palmMuted ? 0.12 : 2.5;
        const float decay = static_cast<float>(std::pow(0.001, 1.0 / (ringSeconds * pluck.frequency)));
        const float brightness = pluck.palmMuted ? 0.2f : 0.5f; // share of the un-averaged sample
        const int length = static_cast<int>((ringSeconds + 0.05) * sampleRate);

        size_t index = 0;
        for (int i = 0; i < length && pluck.start + i < static_cast<int>(out.size()); ++i)
        {
            const size_t next = index + 1 == line.size() ? 0 : index + 1;
            const float current = line[index];
            out[static_cast<size_t>(pluck.start + i)] += current;
            const float averaged = 0.5f * (current + line[next]);
            line[index] = decay * (brightness * current + (1.0f - brightness) * averaged);
            index = next;
        }
    }

    std::vector<float> render(int length)
    {
        std::vector<float> out(static_cast<size_t>(std::max(0, length)), 0.0f);
        for (const auto& pluck : score(length))
            addPluck(out, pluck);

        float peak = 0.0f;
        for (float sample : out)
            peak = std::max(peak, std::abs(sample));
        if (peak > 0.0f)
            for (auto& sample : out)
                sample *= 0.5f / peak;
        return out;
    }

    double sampleRate;
    std::uint32_t state;
};
} // namespace varn::test
