#pragma once

// Measures of a cabinet response the way an ear and a measuring microphone read it: smoothed
// magnitude relative to 1 kHz, notches against the octave trend, loudness on guitar after the
// loader's energy normalisation, and the spectral distance between two responses. Plain C++ so
// the same figures can be computed from the generator's output without the plug-in.
#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace varn::cabinetmeasures
{
constexpr double sampleRate = 48000.0;
constexpr int fftOrder = 14;
constexpr int fftLength = 1 << fftOrder;

/** Power spectrum (bins 0 .. fftLength / 2) of a signal zero-padded to fftLength. */
inline std::vector<double> powerSpectrum(const std::vector<double>& signal)
{
    std::vector<std::complex<double>> a(fftLength);
    for (size_t i = 0; i < signal.size() && i < a.size(); ++i)
        a[i] = signal[i];
    for (size_t i = 1, j = 0; i < a.size(); ++i)
    {
        size_t bit = a.size() >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= a.size(); len <<= 1)
    {
        const double angle = -2.0 * 3.14159265358979323846 / static_cast<double>(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < a.size(); i += len)
        {
            std::complex<double> w(1.0, 0.0);
            for (size_t k = 0; k < len / 2; ++k, w *= step)
            {
                const auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
    std::vector<double> power(fftLength / 2 + 1);
    for (size_t k = 0; k < power.size(); ++k)
        power[k] = std::norm(a[k]) + 1.0e-24;
    return power;
}

inline double binFrequency(size_t k)
{
    return static_cast<double>(k) * sampleRate / fftLength;
}

/** Mean power over the 1/fraction-octave band centred on f, in dB. */
inline double smoothedDb(const std::vector<double>& power, double f, double fraction)
{
    const double half = std::pow(2.0, 0.5 / fraction);
    const auto first = static_cast<size_t>(std::ceil(f / half / binFrequency(1)));
    const auto last = std::max(first, static_cast<size_t>(std::floor(f * half / binFrequency(1))));
    double sum = 0.0;
    for (size_t k = first; k <= last && k < power.size(); ++k)
        sum += power[k];
    return 10.0 * std::log10(sum / static_cast<double>(last - first + 1));
}

/** Third-octave level at f relative to the third-octave level at 1 kHz. */
inline double relativeToOneKilohertzDb(const std::vector<double>& power, double f)
{
    return smoothedDb(power, f, 3.0) - smoothedDb(power, 1000.0, 3.0);
}

/** Notches 6 dB or deeper at twelfth-octave resolution below the octave-smoothed curve between
    two frequencies: each run of the grid that stays below counts once. */
inline int countNotches(const std::vector<double>& power, double lowHz, double highHz, double depthDb = 6.0)
{
    int notches = 0;
    bool inside = false;
    for (double f = lowHz; f <= highHz; f *= std::pow(2.0, 1.0 / 96.0))
    {
        const bool below = smoothedDb(power, f, 12.0) - smoothedDb(power, f, 1.0) <= -depthDb;
        if (below && ! inside)
            ++notches;
        inside = below;
    }
    return notches;
}

/** Sixth-octave levels on a 24-per-octave grid from 100 Hz to 8 kHz. */
inline std::vector<double> sixthOctaveCurve(const std::vector<double>& power)
{
    std::vector<double> curve;
    for (double f = 100.0; f <= 8000.0; f *= std::pow(2.0, 1.0 / 24.0))
        curve.push_back(smoothedDb(power, f, 6.0));
    return curve;
}

/** Mean absolute difference of two curves in dB. */
inline double meanAbsoluteDifferenceDb(const std::vector<double>& a, const std::vector<double>& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        sum += std::abs(a[i] - b[i]);
    return sum / static_cast<double>(std::min(a.size(), b.size()));
}

inline double energy(const std::vector<double>& signal)
{
    double sum = 0.0;
    for (double s : signal)
        sum += s * s;
    return sum;
}

/** The K-weighting of loudness meters (a +4 dB shelf above about 1.5 kHz for the head, a
    high-pass below about 40 Hz) as a power factor at 48 kHz. */
inline double kWeightingPower(double f)
{
    const double w = 2.0 * 3.14159265358979323846 * f / sampleRate;
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
    const auto shelf = (1.53512485958697 - 2.69169618940638 * z1 + 1.19839281085285 * z2)
                       / (1.0 - 1.69065929318241 * z1 + 0.73248077421585 * z2);
    const auto highPass = (1.0 - 2.0 * z1 + z2) / (1.0 - 1.99004745483398 * z1 + 0.99007225036621 * z2);
    return std::norm(shelf * highPass);
}

/** K-weighted level in dB of a signal of the given power spectrum through the response, after
    the loader's normalisation of the response's louder channel to a fixed energy. */
inline double loudnessDb(const std::vector<double>& signalPower, const std::vector<double>& responsePower,
                         double louderChannelEnergy)
{
    double sum = 0.0;
    for (size_t k = 1; k < signalPower.size() && k < responsePower.size(); ++k)
        sum += signalPower[k] * responsePower[k] * kWeightingPower(binFrequency(k));
    return 10.0 * std::log10(sum / louderChannelEnergy);
}

/** Power spectrum of a signal, averaged over half-overlapping Hann-windowed frames. */
inline std::vector<double> averagePowerSpectrum(const std::vector<float>& signal)
{
    std::vector<double> average(fftLength / 2 + 1, 0.0);
    std::vector<double> frame(fftLength);
    int frames = 0;
    for (size_t start = 0; start + fftLength <= signal.size(); start += fftLength / 2, ++frames)
    {
        for (int i = 0; i < fftLength; ++i)
            frame[static_cast<size_t>(i)] = signal[start + static_cast<size_t>(i)]
                                            * (0.5 - 0.5 * std::cos(2.0 * 3.14159265358979323846 * i / fftLength));
        const auto p = powerSpectrum(frame);
        for (size_t k = 0; k < average.size(); ++k)
            average[k] += p[k];
    }
    for (auto& p : average)
        p /= std::max(frames, 1);
    return average;
}
} // namespace varn::cabinetmeasures
