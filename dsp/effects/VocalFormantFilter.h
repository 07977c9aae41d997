#pragma once

namespace Kordo::DSP
{
/** Vowel filter of the node `vocal_formant` (mono). The engine writes enabled, vowel,
    sensitivity, LFO rate and mix at the start of every block; its node does not prepare it, the
    engine does. */
class VocalFormantFilter
{
public:
    /** Stores the rate and the 5 ms / 80 ms envelope coefficients, clears both band-passes, the
        envelope and the LFO. */
    void prepare(double newSampleRate, int maximumBlockSize);

    /** Clears both filters, the envelope and the LFO. */
    void reset() noexcept;

    /** One channel in place: two band-passes on the formants of a vowel position that the
        playing level and a slow LFO move from the base vowel toward U. Disabled or at a mix below
        0.001 the block, the envelope and the LFO stay untouched. */
    void process(float* samples, int numSamples) noexcept;

    double sampleRate = 44100.0;
    bool enabled = false;
    float vowel = 0.0f;       // 0 A, 1 E, 2 I, 3 O, 4 U (fractional positions blend)
    float sensitivity = 0.5f; // 0 .. 1
    float lfoRate = 1.0f;     // Hz, 0.1 .. 10
    float mix = 0.5f;         // 0 .. 1
    float envelope = 0.0f;
    float attackCoef = 0.0f;
    float releaseCoef = 0.0f;
    float lfoPhase = 0.0f;    // cycles, 0 .. 1
    float radiansPerHz = 0.0f; // pi / rate: tan of cutoff x this is the band-pass's warped gain

    /** A topology-preserving state-variable band-pass (resonance 4) whose cut-off moves every
        sample. */
    struct BandPass
    {
        float cutoff = 1000.0f;
        float s1 = 0.0f;
        float s2 = 0.0f;

        float getCutoffFrequency() const noexcept { return cutoff; }
        void reset() noexcept { s1 = s2 = 0.0f; }
    };
    BandPass formant1;
    BandPass formant2;
};
} // namespace Kordo::DSP
