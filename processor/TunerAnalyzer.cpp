/*
 * Finds the pitch of the latest audio and publishes it as frequency, note and cents. Audio enters
 * a ring through pushSamples, which calls analyse when enough samples have gathered. analyse
 * copies a thinned window out of the ring, tests its level, has computeAutocorrelation fill the
 * lag table, refines the best peak and stores the result in atomics that the display reads.
 * prepare must run before audio at a new rate, since the interval and the decimation both follow
 * from it.
 */
#include "processor/TunerAnalyzer.h"

#include <algorithm>
#include <cmath>

namespace
{
const char* const noteLetters[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
} // namespace

juce::String TunerReading::noteName() const
{
    return TunerAnalyzer::getNoteName(noteNameNumber.load(std::memory_order_relaxed));
}

juce::String TunerAnalyzer::getNoteName(int note)
{
    // Must come before the lookup: % of a negative note would index ahead of the table.
    if (note < 0)
        return "---";
    return juce::String(noteLetters[note % 12]) + juce::String(note / 12 - 1);
}

void TunerAnalyzer::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    // 50 ms in whole samples: 2400 at 48000 Hz, 2205 at 44100 Hz.
    analysisInterval = static_cast<int>(sampleRate * 0.05);
    writeIndex = 0;
    ring.fill(0.0f);
    smoothedFrequency = 0.0f;

    reading.frequency.store(0.0f, std::memory_order_relaxed);
    reading.midiNote.store(-1, std::memory_order_relaxed);
    reading.cents.store(0.0f, std::memory_order_relaxed);
    reading.noteNameNumber.store(-1, std::memory_order_relaxed);
    reading.detected.store(false, std::memory_order_relaxed);

    // Common rates land at 22050 or 24000 Hz after decimation. The factor may not exceed 16,
    // because 16 * 2048 samples fill the ring exactly.
    if (sampleRate > 192000.0)
        decimation = 16;
    else if (sampleRate > 96000.0)
        decimation = 8;
    else if (sampleRate > 48000.0)
        decimation = 4;
    else
        decimation = 2;
    // The count toward the next analysis deliberately runs on across preparation.
}

void TunerAnalyzer::computeAutocorrelation(int firstLag, int lastLag) noexcept
{
    fft.forward(window.data(), spectrumRe.data(), spectrumIm.data());
    for (size_t k = 0; k < spectrumRe.size(); ++k)
    {
        // Squared magnitude with a zero imaginary part drops the phase, so the inverse yields sums
        // by lag.
        spectrumRe[k] = spectrumRe[k] * spectrumRe[k] + spectrumIm[k] * spectrumIm[k];
        spectrumIm[k] = 0.0f;
    }
    fft.inverse(spectrumRe.data(), spectrumIm.data(), lagSums.data());
    // A common factor moves no peak, but the 1e-6 flatness test in analyse is absolute and depends
    // on it.
    const float scale = 1.0f / static_cast<float>(fftSize);
    for (int lag = firstLag; lag <= lastLag; ++lag)
        correlation[static_cast<size_t>(lag)] = lagSums[static_cast<size_t>(lag)] * scale;
}

void TunerAnalyzer::analyse() noexcept
{
    // The window ends just before writeIndex. With writeIndex 100 and decimation 2, start is 28772
    // and the last sample taken is at 98. Adding ringSize keeps the value from going negative
    // before the mask.
    const int start = (writeIndex - decimation * windowSize + ringSize) & (ringSize - 1);
    float sumSquares = 0.0f;
    for (int i = 0; i < windowSize; ++i)
    {
        const float x = ring[static_cast<size_t>((start + i * decimation) & (ringSize - 1))];
        window[static_cast<size_t>(i)] = x;
        sumSquares += x * x;
    }

    if (std::sqrt(sumSquares / static_cast<float>(windowSize)) < 0.005f)
    {
        // Quiet input: the name goes blank, the last frequency, note and cents stay for the display.
        reading.detected.store(false, std::memory_order_relaxed);
        reading.noteNameNumber.store(-1, std::memory_order_relaxed);
        return;
    }

    const double analysisRate = sampleRate / decimation;
    // At 24000 Hz the lags run from 16 to 800.
    const int minLag = static_cast<int>(analysisRate / 1500.0);
    const int maxLag = std::min(static_cast<int>(analysisRate / 30.0), maxLagLimit);

    // A candidate lag looks at both neighbours; lag 0 has no left neighbour, so searching starts
    // at 1 (a rate that low can never pass the range test below anyway).
    const int firstCandidate = std::max(minLag, 1);
    float best = -1e10f;
    int bestLag = -1;
    if (maxLag >= firstCandidate)
    {
        // One extra lag on each side gives every candidate both neighbours; maxLag + 1 is at most
        // 1025, the table's last index.
        computeAutocorrelation(firstCandidate - 1, maxLag + 1);
        for (int lag = firstCandidate; lag <= maxLag; ++lag)
        {
            const float r = correlation[static_cast<size_t>(lag)];
            const bool isPeak = r > correlation[static_cast<size_t>(lag + 1)]
                             && r > correlation[static_cast<size_t>(lag - 1)];
            // On a tie the shorter lag stays.
            if (isPeak && r > best)
            {
                best = r;
                bestLag = lag;
            }
        }
    }

    // A bestLag still at -1 fails the first test too.
    if (bestLag <= minLag || bestLag >= maxLag || best <= 0.0f)
    {
        // No usable period: only the flag drops, the name keeps showing the last note.
        reading.detected.store(false, std::memory_order_relaxed);
        return;
    }

    // A parabola through the three points places the peak between lags: 0.8, 1.0, 0.9 give d =
    // -0.3 and an offset of 0.17.
    const float y0 = correlation[static_cast<size_t>(bestLag - 1)];
    const float y1 = best;
    const float y2 = correlation[static_cast<size_t>(bestLag + 1)];
    const float d = y0 - 2.0f * y1 + y2;
    const float offset = std::abs(d) > 1e-6f ? (y0 - y2) / (2.0f * d) : 0.0f;
    const float f = static_cast<float>(analysisRate / (static_cast<double>(bestLag) + offset));

    // This exit leaves the whole reading as it was, detected included.
    if (! std::isfinite(f) || f > 5000.0f || f < 20.0f)
        return;

    // Each analysis moves a fifth of the way: from 440, a new 450 gives 442.
    smoothedFrequency = smoothedFrequency * 0.8f + f * 0.2f;
    const float frequency = smoothedFrequency;
    // 440 Hz is note 69 and an octave is 12 steps, so 442 Hz gives 69.08: note 69, about 8 cents
    // sharp.
    const float n = 12.0f * std::log2(frequency / 440.0f) + 69.0f;
    const int note = static_cast<int>(std::round(n)); // halves away from zero
    const float cents = (n - static_cast<float>(note)) * 100.0f;

    // Relaxed stores carry no order, so a reader may see fields from two neighbouring analyses.
    reading.frequency.store(frequency, std::memory_order_relaxed);
    reading.midiNote.store(note, std::memory_order_relaxed);
    reading.cents.store(cents, std::memory_order_relaxed);
    reading.noteNameNumber.store(note, std::memory_order_relaxed);
    reading.detected.store(true, std::memory_order_relaxed);
}
