#pragma once

#include "engine/ZeroedStorage.h"

#include <array>

namespace Kordo::DSP
{
/** The one-octave-up grain shifter shared by the delay's "Crystal" character and the reverb's
    "Crystal (Shimmer)" space: two grains half a cycle apart over a 16384-sample history. */
struct OctaveShifter
{
    static constexpr int bufferLength = 16384;

    /** Stores the rate, clears the history and restarts the grains; the grain length is about
        93 ms, limited to 512 .. 16384 samples (4096 when the rate is not positive). */
    void prepare(double newSampleRate) noexcept;

    /** Clears the history and restarts the grains; the grain length stays. */
    void reset() noexcept;

    /** One input sample in, the sample an octave higher out; call once per sample. */
    float process(float input) noexcept;

    /** n samples through process, the same output, with the windows, positions and reads of
        up to chunkLength samples worked out together. */
    void processChunk(const float* input, float* output, int n) noexcept;

    static constexpr int chunkLength = 64;

    Engine::ZeroedArray<float, bufferLength> buffer;
    int writeIndex = 0;
    // Slots at the start of the history written since the last clear (writes start at slot 0
    // after it): a reset clears no further.
    int used = 0;
    float phaseA = 0.0f;
    float phaseB = 0.5f;
    int grainLength = 4096;
    float phaseStep = 1.0f / 4096.0f; // 1 / grain length, worked out with it rather than per sample
    double sampleRate = 0.0; // 0 until prepared

private:
    /** Up to n samples through process, the same output; returns how many. A piece whose reads
        would meet slots it writes after them is cut short before the first such read where
        mayShorten (the cut piece is free of them), or else goes one sample at a time. */
    int processPiece(const float* input, float* output, int n, bool mayShorten) noexcept;
};
} // namespace Kordo::DSP
