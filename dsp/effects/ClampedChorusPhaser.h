#pragma once

#include "dsp/effects/ClampedPhaser.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace Kordo::DSP
{
/** The framework's chorus (sine LFO, linearly interpolated modulated delay, linear dry/wet),
    sample for sample, as the engine drives it. Every value handed over is first clamped to the
    range the framework accepts (a synced rate at a fast host tempo, a modulated depth) and
    remembered, so the settings in force can be read back. The feedback is never set and stays 0.

    The framework's LFO calls its sine through a type-erased function for every sample, and its
    delay line is reached through out-of-line calls per sample and channel that recompute the
    same delay split for each channel. Here the sine is called directly and both channels share
    one delay split and one write position, with the framework's arithmetic, so the output is
    the same; the smoothers and the mixer are the framework's own objects. */
class ClampedChorus
{
public:
    ClampedChorus();

    void setRate(float hz);
    void setDepth(float newDepth);
    void setCentreDelay(float ms);
    void setMix(float newMix);

    float getRate() const noexcept { return rate; }
    float getDepth() const noexcept { return depth; }
    float getCentreDelay() const noexcept { return centreDelayMs; }
    float getMix() const noexcept { return mix; }

    /** At most two channels; sizes the delay and the LFO buffer (allocates). */
    void prepare(const juce::dsp::ProcessSpec& spec);
    void reset();

    void process(const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    static constexpr float maxRateHz = 99.99f;        // the framework wants below 100 Hz
    static constexpr float maxCentreDelayMs = 99.99f; // and below 100 ms
    static constexpr int maxChannels = 2;

private:
    void update();
    void renderLfo(float* out, int numSamples) noexcept;
    template <int channels>
    void runDelay(const juce::dsp::AudioBlock<float>& block, const float* delaySamples, int numSamples) noexcept;

    juce::SmoothedValue<float> lfoFrequency { 440.0f };
    float lfoPhase = 0.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> oscVolume;
    std::array<juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>, maxChannels> feedbackVolume;
    // The framework's linear dry/wet mix (its mixer's volumes and ramps), applied in one pass: its
    // mixer scales the wet block, then the dry copy, then adds them, one smoothed value per sample
    // through a call each time while the chorus mix is modulated.
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> dryVolume, wetVolume;
    juce::AudioBuffer<float> dryCopy;
    void mixDryAndWet(const juce::dsp::AudioBlock<float>& block, int numSamples) noexcept;
    juce::AudioBuffer<float> bufferDelayTimes;
    juce::AudioBuffer<float> delayBuffer;
    std::array<float, maxChannels> lastOutput {};
    int totalSize = 4;
    int position = 0; // where the next sample is written; moves backwards like the framework's

    double sampleRate = 44100.0;
    int numChannels = 0;

    static constexpr float oscVolumeMultiplier = 0.5f, maximumDelayModulation = 20.0f;
    // The framework's own defaults, in force until the engine first configures the chorus.
    float rate = 1.0f, depth = 0.25f, centreDelayMs = 7.0f, mix = 0.5f;
    // The framework keeps its own copy of the centre, floored at 1 ms.
    float centreDelay = 7.0f;
};

} // namespace Kordo::DSP
