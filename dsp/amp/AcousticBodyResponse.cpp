#include "dsp/amp/AcousticBodyResponse.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Kordo::DSP::AcousticBodyResponse
{
namespace
{
constexpr double pi = 3.141592653589793;

// The body's character: a steady decay of 3.2 dB per 2048 samples, a main air resonance near
// 97 Hz with further modes of top and back, and a diffuse part whose octave-band energy peaks at
// 125 Hz, falls about 10 dB per octave from 250 Hz to 2 kHz and is flat from 4 kHz up.
constexpr double decayDbPer2048 = 3.17;
constexpr double firstSegmentRmsDb = -14.5;
constexpr double firstSample = 0.75;

struct Mode
{
    double hz;
    double amplitude;
};
constexpr std::array<Mode, 5> modes { { { 97.0, 1.0 }, { 194.0, 0.5 }, { 380.0, 0.2 }, { 751.0, 0.07 }, { 1800.0, 0.02 } } };

struct Band
{
    double centreHz;
    double levelDb; // energy of the band's diffuse part relative to the 125 Hz band
};
// The opening click has a flat spectrum whose octave-band energy doubles every octave; the bands
// from 4 kHz up carry just enough diffuse energy that, together with it, they come out flat.
constexpr std::array<Band, 9> bands { { { 63.0, -6.0 }, { 125.0, 0.0 }, { 250.0, -3.0 }, { 500.0, -13.0 },
                                        { 1000.0, -23.0 }, { 2000.0, -33.0 }, { 4000.0, -13.0 },
                                        { 8000.0, -16.0 }, { 16000.0, -19.0 } } };
constexpr int partialsPerBand = 24;
constexpr double diffuseLevel = 0.35; // amplitude of the 125 Hz band's diffuse part against the main mode

// A fixed-seed generator, so the response is the same on every run and every machine.
struct Lcg
{
    std::uint32_t state = 0x2545F491u;
    double next() noexcept
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / static_cast<double>(1u << 24);
    }
};

/** Adds amplitude × sin(w n + phase) to every sample. A rotation per sample in place of a sine
    call: the sines of 221 partials over the whole response were most of what preparing the
    first instance of a process cost. Each run of 1024 samples starts again from the exact sine
    and cosine, so rounding cannot build up (the samples stay within 1e-12 of the sine's). */
void addSine(std::vector<double>& x, double amplitude, double w, double phase)
{
    constexpr size_t run = 1024;
    const double stepCos = std::cos(w), stepSin = std::sin(w);
    for (size_t start = 0; start < x.size(); start += run)
    {
        const double at = w * static_cast<double>(start) + phase;
        double c = std::cos(at), s = std::sin(at);
        const size_t end = std::min(x.size(), start + run);
        for (size_t n = start; n < end; ++n)
        {
            x[n] += amplitude * s;
            const double nextC = c * stepCos - s * stepSin;
            s = s * stepCos + c * stepSin;
            c = nextC;
        }
    }
}

std::vector<double> synthesise()
{
    std::vector<double> x(static_cast<size_t>(numSamples), 0.0);
    const double fs = sampleRate;

    for (const auto& m : modes)
        addSine(x, m.amplitude, 2.0 * pi * m.hz / fs, 0.0);

    Lcg rng;
    for (const auto& b : bands)
    {
        // Equal energy split among partials spread log-uniformly over the octave.
        const double bandAmplitude = diffuseLevel * std::pow(10.0, b.levelDb / 20.0) / std::sqrt(double(partialsPerBand));
        for (int p = 0; p < partialsPerBand; ++p)
        {
            const double hz = b.centreHz * std::pow(2.0, rng.next() - 0.5);
            const double phase = 2.0 * pi * rng.next();
            addSine(x, bandAmplitude, 2.0 * pi * std::min(hz, 0.45 * fs) / fs, phase);
        }
    }

    // Partials close in frequency beat against each other; dividing out the short-term level
    // leaves a decay that is steady rather than lumpy.
    constexpr int halfWindow = 1024;
    std::vector<double> prefix(x.size() + 1, 0.0);
    for (size_t n = 0; n < x.size(); ++n)
        prefix[n + 1] = prefix[n] + x[n] * x[n];
    std::vector<double> level(x.size());
    for (int n = 0; n < numSamples; ++n)
    {
        const int lo = std::max(0, n - halfWindow);
        const int hi = std::min(numSamples, n + halfWindow);
        level[static_cast<size_t>(n)] = std::sqrt((prefix[static_cast<size_t>(hi)] - prefix[static_cast<size_t>(lo)]) / (hi - lo));
    }

    const double decayPerSample = std::pow(10.0, -decayDbPer2048 / 20.0 / 2048.0);
    double envelope = 1.0;
    for (size_t n = 0; n < x.size(); ++n)
    {
        x[n] *= envelope / std::max(level[n], 1.0e-9);
        envelope *= decayPerSample;
    }

    double energy = 0.0;
    for (int n = 0; n < 2048; ++n)
        energy += x[static_cast<size_t>(n)] * x[static_cast<size_t>(n)];
    const double scale = std::pow(10.0, firstSegmentRmsDb / 20.0) / std::sqrt(energy / 2048.0);
    for (auto& v : x)
        v *= scale;

    // The pluck's direct sound: the response opens at three quarters of full scale.
    x[0] = firstSample;
    return x;
}

void putLe(std::vector<unsigned char>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>((value >> (8 * i)) & 0xffu));
}

void putTag(std::vector<unsigned char>& out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(tag[i]));
}

} // namespace

std::vector<unsigned char> buildWavFile()
{
    const auto samples = synthesise();
    const auto dataBytes = static_cast<std::uint32_t>(2 * numSamples);

    std::vector<unsigned char> file;
    file.reserve(totalBytes);
    putTag(file, "RIFF");
    putLe(file, static_cast<std::uint32_t>(totalBytes - 8), 4);
    putTag(file, "WAVE");
    putTag(file, "fmt ");
    putLe(file, 16, 4);                // fmt chunk size
    putLe(file, 1, 2);                 // PCM
    putLe(file, 1, 2);                 // mono
    putLe(file, sampleRate, 4);
    putLe(file, sampleRate * 2, 4);    // bytes per second
    putLe(file, 2, 2);                 // block align
    putLe(file, 16, 2);                // bits per sample
    putTag(file, "data");
    putLe(file, dataBytes, 4);

    for (double v : samples)
    {
        const auto q = static_cast<std::int32_t>(std::lround(std::clamp(v * 32768.0, -32768.0, 32767.0)));
        putLe(file, static_cast<std::uint32_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(q))), 2);
    }
    return file;
}

const unsigned char* getWavData()
{
    static const std::vector<unsigned char> file = buildWavFile();
    return file.data();
}
} // namespace Kordo::DSP::AcousticBodyResponse
