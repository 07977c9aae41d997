#pragma once

#include "dsp/effects/DelayLine.h"
#include "dsp/effects/OctaveShifter.h"

#include <array>

namespace Kordo::DSP
{
/** The wet pair a voice hands back to the delay frame, before its cut filters. */
struct WetPair
{
    float left = 0.0f;
    float right = 0.0f;
};

/** "Ping-Pong": two lines fed by each other's echo, both at the left delay; the right input enters
    at 0.15 so a mono guitar bounces from the left. */
struct PingPongVoice
{
    WetPair process(int writeIndex, float inLeft, float inRight, float delay, float feedback) noexcept;
    void clear() noexcept;

    DelayLine::StereoLine lines {};
    int linesUsed = 0; // samples at the start of each line written since the last clear
};

/** "Crystal": crossed echoes with an octave-up, diffused and brightened shimmer mixed into the
    output and (at 0.4) into the feedback. */
struct CrystalVoice
{
    static constexpr int numAllPasses = 8;
    static constexpr int longestAllPass = 673;

    /** A Schroeder all-pass of fixed length; with length 0 (before prepare) it passes its input. */
    struct AllPass
    {
        std::array<float, longestAllPass> buffer {};
        int length = 0;
        int index = 0;
        float gain = 0.6f;

        float process(float x) noexcept;
        /** n samples in place, as process one at a time. */
        void processChunk(float* x, int n) noexcept;
    };

    /** Message thread: stores the rate, sets the all-pass lengths, prepares the octave shifters and
        clears everything. */
    void prepare(double newSampleRate) noexcept;
    /** Recomputes the rate's coefficients. The octave shifters are prepared again only when the rate
        differs from theirs: clearing them at every settings update would silence the shimmer. */
    void setSampleRate(double newSampleRate) noexcept;
    /** Clears what the lines used, the filters and, when the lines ran, the shifters and all-pass
        contents (they run only with the lines); all-pass indices stay. */
    void clear() noexcept;
    WetPair process(int writeIndex, float inLeft, float inRight, float delayLeft, float delayRight,
                    float feedback, float shimmer) noexcept;

    static constexpr int chunkLength = OctaveShifter::chunkLength;
    using Chunk = std::array<float, chunkLength>;

    /** n (at most chunkLength) samples of process from slot writeIndex on, the same output, for a
        chunk whose every delay is at least n samples: no read meets a slot the chunk writes, so
        the reads, shifters and all-passes each run over the whole chunk. */
    void processChunk(int writeIndex, const float* inLeft, const float* inRight, const float* delayLeft,
                      const float* delayRight, float feedback, float shimmer, float* wetLeft, float* wetRight,
                      int n) noexcept;

    /** From the reads and their diffused octaves on: the output, and the feedback written at slot w. */
    WetPair mixAndFeedBack(int w, float readLeft, float readRight, float diffusedLeft, float diffusedRight,
                           float inLeft, float inRight, float feedback, float shimmer) noexcept;

    DelayLine::StereoLine lines {};
    OctaveShifter shifterLeft {};
    OctaveShifter shifterRight {};
    DelayLine::BandLimiter feedbackRight {};
    DelayLine::BandLimiter feedbackLeft {};
    std::array<AllPass, numAllPasses> allPasses {}; // left chain, then right chain
    double sampleRate = 44100.0;
    float lowPassCoefficient = 0.0f; // exp(-2 pi 5000 / sr)
    float brightness = 0.7f;
    float lowPassLeft = 0.0f;
    float lowPassRight = 0.0f;
    int linesUsed = 0; // samples at the start of each line written since the last clear
};

/** "Reverse": two Hann-windowed read heads half a window apart, each moving backwards through the
    line at normal speed. */
struct ReverseVoice
{
    /** The window stays short enough that its farthest read (two windows back) lies inside the line. */
    static constexpr float longestWindow = 95999.0f;

    WetPair process(int writeIndex, float inLeft, float inRight, float window, float feedback) noexcept;
    void clear() noexcept;

    static constexpr int chunkLength = 64;
    using Chunk = std::array<float, chunkLength>;

    /** n (at most chunkLength) samples of process from slot writeIndex on, the same output: the
        heads' positions advance over the chunk first and their windows run in vector lanes, while
        the reads and writes stay one sample at a time, as a head may read the slot written just
        before. */
    void processChunk(int writeIndex, const float* inLeft, const float* inRight, const float* window,
                      float feedback, float* wetLeft, float* wetRight, int n) noexcept;

    DelayLine::StereoLine lines {};
    float counter = 0.0f;
    int linesUsed = 0; // samples at the start of each line written since the last clear

private:
    struct Heads
    {
        float first, second, window; // both heads' places in the window, and its length (samples)
    };

    /** Moves the heads one sample on through a window of `window` samples. */
    Heads advance(float window) noexcept;

    /** Both heads' reads weighted by their windows; the feedback written at slot w. */
    WetPair readAndFeedBack(int w, const Heads& heads, float gainFirst, float gainSecond, float inLeft, float inRight,
                            float feedback) noexcept;
};

/** "Multi-Tap": taps at the delay and at three quarters of it, strong on the full delay on the left
    and on the short one on the right. */
struct MultiTapVoice
{
    /** Both taps (0.8 + 0.4) feed back: above this feedback the loop would gain more than the
        module's largest feedback of 0.985 and the repeats would grow without end. */
    static constexpr float largestFeedback = 0.985f / 1.2f;

    WetPair process(int writeIndex, float inLeft, float inRight, float delayLeft, float delayRight,
                    float feedback) noexcept;
    void clear() noexcept;

    DelayLine::StereoLine lines {};
    int linesUsed = 0; // samples at the start of each line written since the last clear
};
} // namespace Kordo::DSP
