#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cstdint>

struct ParameterSnapshot;

namespace Kordo::DSP
{
/** Pitch-tracking synthesizer of the node `synth` (stereo). It reads its settings from the
    engine's current snapshot in every block, so it has no update function. */
class TurboSynth
{
public:
    /** Message thread: takes the spec's rate (two channels; allocates its analysis buffers). */
    void prepare(const juce::dsp::ProcessSpec& spec);

    /** Audio thread: clears tracking, voices, envelopes and LFO state. */
    void reset() noexcept;

    /** Renders into left and, when not null, right, in place. The synthesis arrives with the
        effects issue; until then the block passes unchanged. */
    void process(float* left, float* right, int numSamples, const ParameterSnapshot* snapshot, float bpm,
                 double ppqPosition) noexcept;

    std::uint32_t rng = 123456789u; // shared by every random source, never reseeded
    double sampleRate = 44100.0;
};
} // namespace Kordo::DSP
