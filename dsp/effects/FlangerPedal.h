#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace Kordo::DSP
{
/** Flanger of the node `flanger` (stereo). The engine writes its settings directly. */
class FlangerPedal
{
public:
    /** Stores the rate, sizes a delay line per channel of the spec for a 50 ms maximum
        (allocates), clears them and restarts the LFO. */
    void prepare(const juce::dsp::ProcessSpec& spec);

    /** Clears the delay line on every channel and restarts the LFO. */
    void reset() noexcept;

    /** Every channel of the context in place: a short delay swept by a sine, heard only through
        its feedback (the wet signal is what enters the delay line). Disabled, it leaves the audio
        and the LFO untouched. */
    void process(const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    /** One ring per channel, a power of two long so that a read wraps with a mask. */
    std::vector<std::vector<float>> lines;
    int writeIndex = 0;
    int ringMask = 0;
    float maxDelaySamples = 0.0f;
    double sampleRate = 44100.0;
    float lfoPhase = 0.0f; // radians, 0 .. 2 pi
    bool enabled = false;
    float rate = 0.5f;     // Hz
    float depth = 0.5f;    // 0 .. 1
    float feedback = 0.3f; // 0 .. 0.95
    float mix = 0.5f;      // 0 .. 1
    int preparedChannels = 0; // channels the delay line holds; a wider block leaves the rest dry
};
} // namespace Kordo::DSP
