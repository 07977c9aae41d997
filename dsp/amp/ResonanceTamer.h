#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>

namespace Kordo::DSP
{
/** Suppresses harsh resonances in the presence region: listens to a narrow band at the target
    frequency (2 .. 5 kHz) and, when that band gets loud, cuts it dynamically by up to the depth
    (at most 18 dB). In place, on one channel or a stereo pair; the node "resonance_tamer" wraps
    it as a stereo node, so every stereo image made before it (the binaural cabinet, the stereo
    effects) reaches the output. */
class ResonanceTamer
{
public:
    static constexpr float defaultFrequency = 3500.0f;
    static constexpr float bandQ = 2.5f;

    /** Designs both filters at 3500 Hz for the rate and clears the follower. The user's
        frequency returns with the next updateParameters. */
    void prepare(int blockSize, double newSampleRate);

    /** Called every block on the audio thread. The filters move only when the frequency changes
        by more than 10 Hz, and never allocate. */
    void updateParameters(bool enabledSwitch, float sensitivityParam, float frequencyHz, float depthDb) noexcept;

    /** Clears both filters and the follower. */
    void reset() noexcept;

    /** Tames numSamples of one channel in place; nothing happens while disabled. */
    void process(float* samples, int numSamples) noexcept { process(samples, nullptr, numSamples); }

    /** Tames a stereo pair in place (right may be null for one channel). One detector listens to
        the pair's mid signal and one cut, the same for both channels, follows it: cutting the
        sides differently would move the image whenever a resonance rang. */
    void process(float* left, float* right, int numSamples) noexcept;

    bool isEnabled() const noexcept { return enabled; }
    float getFrequency() const noexcept { return frequency; }
    float getSensitivity() const noexcept { return sensitivity; }
    float getDepthDb() const noexcept { return depth; }
    float getEnvelope() const noexcept { return envelope; }

private:
    double designRate() const noexcept { return sampleRate > 0.0 ? sampleRate : 44100.0; }
    /** The target frequency as the filters see it: below Nyquist even at very low rates. */
    float designFrequency(float f) const noexcept { return std::min(f, static_cast<float>(0.45 * designRate())); }

    double sampleRate = 44100.0;
    bool enabled = false;
    float frequency = defaultFrequency;
    float sensitivity = 1.0f;
    float depth = 0.0f;
    juce::dsp::IIR::Filter<float> bandDetector;
    juce::dsp::StateVariableTPTFilter<float> cutFilter;
    float envelope = 0.0f;
    float attackCoeff = 0.0f;
    float releaseCoeff = 0.0f;
};
} // namespace Kordo::DSP
