#pragma once

#include "dsp/effects/DelayLine.h"

namespace Kordo::DSP
{
/** The short wobbling delay of "Analog" and "Tape": each channel's coloured sample is written and
    read back a modulated distance behind it; the write index moves after channel 1. */
struct WobbleLine
{
    float process(int channel, float sample, float distance) noexcept;
    /** Zeroes what the lines used since the last clear and the write index. */
    void clear() noexcept;
    /** The wobble reads at most a few milliseconds back: its ring spans only that much of each
        line at this rate, so a clear of a line that ran stays short. */
    void setSampleRate(double sampleRate) noexcept;

    // The longest wobble read ("Tape": 2.5 + 1.5 + 0.4 ms), with room for the interpolation.
    static constexpr double longestReadSeconds = 0.0045;
    /** Samples at the start of each line the ring can reach at any rate up to 768 kHz: what
        has to be mapped before the wobble runs. */
    static constexpr int longestSpan = static_cast<int>(longestReadSeconds * 768000.0) + 5;

    DelayLine::StereoLine lines {};
    int index = 0;
    int span = DelayLine::length;
    int used = 0; // samples at the start of each line written since the last clear
};

/** "Analog": soft saturation of unity gain, a slowly wobbling 0.2 .. 1.8 ms extra delay per
    channel and a dark band limit, applied to every read of the main lines (so inside the feedback
    loop). */
struct AnalogStage
{
    void setSampleRate(double newSampleRate) noexcept;
    /** Clears filter states, smoothed outputs and (when they ran) the wobble lines; LFOs restart. */
    void clear() noexcept;
    /** Channel 0 then channel 1 in every sample; the wobble write index moves after channel 1. */
    float process(int channel, float sample) noexcept;

    DelayLine::BandLimiter band[2];
    float smoothed[2] {};
    float lfoPhase[2] { 0.0f, 0.37f };
    float lfoIncrement = 0.0f;
    double sampleRate = 44100.0;
    WobbleLine wobble {};
};

/** "Tape": head bump, asymmetric saturation, wow and flutter (2.5 ms ± 1.5 ms ± 0.4 ms of extra
    delay) and a band limit, on every read of the main lines. */
struct TapeStage
{
    void setSampleRate(double newSampleRate) noexcept;
    void clear() noexcept;
    float process(int channel, float sample) noexcept;

    DelayLine::BandLimiter band[2];
    float smoothed[2] {};
    float headBump[2] {};
    float wowPhase[2] { 0.0f, 0.25f };
    float flutterPhase[2] { 0.0f, 0.5f };
    float headBumpStep = 0.0f;
    float wowIncrement = 0.0f;
    float flutterIncrement = 0.0f;
    double sampleRate = 44100.0;
    WobbleLine wobble {};
};

/** "Lo-Fi": soft clip, 256-step quantiser symmetric about zero and sample-and-hold at about
    11 kHz, then a narrow band. */
struct LoFiStage
{
    void setSampleRate(double newSampleRate) noexcept;
    /** Clears filter states and held samples; the hold counters run on. */
    void clear() noexcept;
    float process(int channel, float sample) noexcept;

    DelayLine::BandLimiter band[2];
    float held[2] {};
    int holdCounter[2] {};
    int holdPeriod = 4;
    double sampleRate = 44100.0;
};
} // namespace Kordo::DSP
