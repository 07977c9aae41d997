#pragma once

#include <cstdint>
#include <vector>

namespace Kordo::DSP
{
/** Micro-pitch doubler of the node `micro_pitch` (stereo): two slightly detuned copies of the
    mono sum, the lower one added to the left channel and the higher one to the right. Each copy
    is a delay line whose delay ramps along a sawtooth of 200 samples at 44.1 kHz (the same time
    at every rate; the ramp is the detune), read by two heads half a sawtooth apart that crossfade
    around each one's wrap, with a small random jitter of the read position; no pitch detection.
    The engine prepares it (rate, 50 ms buffers, noise seed) and writes its settings at every
    block, without smoothing; it has no prepare or update function of its own. */
class MicroPitchDoubler
{
public:
    /** Clears both buffers and the modulation; settings and noise state stay. */
    void reset() noexcept;

    /** Both channels in place; both are needed (a null channel leaves the block untouched). Off or
        at a mix below 0.001 the block passes bit for bit and nothing advances, so switching on
        again first plays the history of before. */
    void process(float* left, float* right, int numSamples) noexcept;

    double sampleRate = 44100.0;
    bool enabled = false;
    float cents = 7.0f;  // detune of each copy, 1 .. 15
    float jitter = 0.5f; // read-position jitter, 0 .. 1
    float mix = 0.5f;    // 0 .. 1
    std::vector<float> bufferA;
    std::vector<float> bufferB;
    int writeIndex = 0;
    float phaseA = 0.0f; // sawtooth phases in samples, 0 .. 200 x rate / 44.1 kHz
    float phaseB = 0.0f;
    std::uint32_t randomState = 12345u;
};
} // namespace Kordo::DSP
