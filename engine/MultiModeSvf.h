#pragma once

namespace Kordo::Engine
{
/** Topology-preserving (trapezoidal) second-order state-variable filter with eight responses.
    A small plain record held by value inside modules; one instance filters one channel. */
struct MultiModeSvf
{
    enum Response
    {
        lowPass = 0,
        highPass = 1,
        bandPass = 2,
        notch = 3,
        bell = 4,
        lowShelf = 5,
        highShelf = 6,
        allPass = 7
    };

    int response = lowPass;
    float g = 0.0f;
    float k = 0.0f;
    float A = 1.0f;
    float a1 = 0.0f;
    float s1 = 0.0f;
    float s2 = 0.0f;
    double sampleRate = 0.0;

    /** The filter eight samples at a time: each output of a group of eight as a sum over the
        group's inputs and the states before it, and the states after it likewise. Worked out from
        the coefficients above by process whenever they have changed since (key below). */
    struct Octave
    {
        float fromInput[8][8] {};     // fromInput[i][j]: weight of input i in output j
        float fromS1[8] {}, fromS2[8] {};
        float toS1[8] {}, toS2[8] {};  // weight of each input in the states' change
        float s1FromS1 = 0.0f, s1FromS2 = 0.0f, s2FromS1 = 0.0f, s2FromS2 = 0.0f;
        int keyResponse = -1;
        float keyG = 0.0f, keyK = 0.0f, keyA = 0.0f;
    };
    Octave octave;

    /** Computes the coefficients. A running filter keeps its output level through a change of
        frequency: its states are rescaled by the ratio of the new and old g. */
    void setup(int newResponse, double frequencyHz, double q, double gainDb, double newSampleRate) noexcept;

    /** Filters count samples in place. A non-finite output becomes 0 and restarts the filter
        from silence. */
    void process(float* samples, int count) noexcept;

    /** True for a bell or shelf at exactly 0 dB, which process leaves untouched. */
    bool passesUnchanged() const noexcept;

    void reset() noexcept { s1 = s2 = 0.0f; }
};
} // namespace Kordo::Engine

using Kordo::Engine::MultiModeSvf;
