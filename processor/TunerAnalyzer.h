#pragma once

#include "engine/SplitFft.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

/** What the tuner display reads while the audio thread keeps writing it. Every field is an atomic
    so that a reader never sees a torn value; the note name is not stored as text at all but
    derived on the reader's side from an atomic note number, because a juce::String shared
    between the audio thread and the interface would be a data race (and its reallocation an
    allocation on the audio thread). */
struct TunerReading
{
    std::atomic<float> frequency { 0.0f };
    std::atomic<int> midiNote { -1 };
    std::atomic<float> cents { 0.0f };
    std::atomic<bool> detected { false };

    /** The note the name shows; -1 shows "---". Usually equals midiNote, but a quiet input clears
        the name while midiNote keeps its last value, and an out-of-range analysis keeps the name
        while clearing detected. */
    std::atomic<int> noteNameNumber { -1 };

    /** The note name as the display shows it ("A4", "---"). Message thread only: it builds a
        string. */
    juce::String noteName() const;
};

/** Finds the pitch of the engine's mono work buffer with a decimated autocorrelation, about every
    50 ms of audio (as often as the display reads it), and publishes it in a TunerReading for the tuner display. Owned by value by the
    engine; pushSamples runs on the audio thread and allocates nothing. */
class TunerAnalyzer
{
public:
    static constexpr int ringSize = 32768;
    static constexpr int windowSize = 2048;
    static constexpr int maxLagLimit = 1024;

    TunerAnalyzer() = default;

    /** Message thread, audio stopped: stores the rate, clears the ring and the reading and picks
        the decimation for the rate. */
    void prepare(double newSampleRate);

    /** Audio thread, once per block. Inline: with the block length known to the caller (a 1-sample
        host block) the ring's write is a single store. */
    void pushSamples(const float* samples, int count) noexcept
    {
        if (samples == nullptr || count <= 0)
            return;

        for (int i = 0; i < count; ++i)
        {
            ring[static_cast<size_t>(writeIndex)] = samples[i];
            writeIndex = (writeIndex + 1) & (ringSize - 1);
        }

        // Tested once per block, so the analysis runs at most once per block however small it is.
        samplesSinceAnalysis += count;
        if (samplesSinceAnalysis >= analysisInterval)
        {
            analyse();
            samplesSinceAnalysis = 0;
        }
    }

    /** "---" for a negative note, else the name and octave: 69 gives "A4", 0 gives "C-1". */
    static juce::String getNoteName(int note);

    const TunerReading& getReading() const noexcept { return reading; }

    int getDecimation() const noexcept { return decimation; }

private:
    // The autocorrelation is the inverse transform of the window's power spectrum. Zero padding
    // to twice the window keeps the circular correlation free of wrapped terms for every lag
    // searched (fewer than fftSize - windowSize), and the transforms cost a fraction of
    // correlating each lag directly.
    static constexpr int fftOrder = 12;
    static constexpr int fftSize = 1 << fftOrder;
    static_assert(fftSize >= windowSize + maxLagLimit + 2);

    void analyse() noexcept;
    void computeAutocorrelation(int firstLag, int lastLag) noexcept;

    double sampleRate = 44100.0;
    int decimation = 4;
    std::array<float, ringSize> ring {};
    Kordo::Engine::RealFft fft { fftOrder };
    std::array<float, fftSize> window {}; // the samples, then zeros
    std::array<float, fftSize / 2 + 1> spectrumRe {}, spectrumIm {};
    std::array<float, fftSize> lagSums {};
    std::array<float, maxLagLimit + 2> correlation {};
    int writeIndex = 0;
    int samplesSinceAnalysis = 0;
    int analysisInterval = static_cast<int>(44100.0 * 0.05); // samples between analyses: 50 ms at the rate
    float smoothedFrequency = 0.0f;
    TunerReading reading;
};
