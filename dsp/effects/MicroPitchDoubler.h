#pragma once

#include <cstdint>
#include <vector>

namespace Kordo::DSP
{
/** Micro-pitch doubler of the node `micro_pitch` (stereo): two slightly detuned copies of the
    mono sum. The engine prepares it (rate, 50 ms buffers, noise seed) and writes its settings
    at every block; it has no prepare or update function of its own. */
class MicroPitchDoubler
{
public:
    /** Clears both buffers and the modulation; settings and noise state stay. */
    void reset() noexcept;

    /** Both channels in place (right may be null on a one-channel node). The doubling arrives with
        the effects issue; until then the block passes unchanged. */
    void process(float* left, float* right, int numSamples) noexcept;

    double sampleRate = 44100.0;
    bool enabled = false;
    float cents = 7.0f;  // detune of each copy, 1 .. 15
    float jitter = 0.5f; // read-position jitter, 0 .. 1
    float mix = 0.5f;    // 0 .. 1
    std::vector<float> bufferA;
    std::vector<float> bufferB;
    int writeIndex = 0;
    float phaseA = 0.0f;
    float phaseB = 0.0f;
    std::uint32_t randomState = 12345u;
};
} // namespace Kordo::DSP
