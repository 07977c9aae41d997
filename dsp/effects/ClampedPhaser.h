#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace Kordo::DSP
{
/** The framework's six-stage phaser (LFO every fourth sample, log-mapped sweep, feedback, linear
    dry/wet) as the engine drives it: rate, depth and feedback clamped to the framework's ranges and
    remembered; centre and mix stay its 1300 Hz and 0.5.

    The framework keeps one first-order all-pass object per stage, each taking its own tangent on
    every cutoff update, and updates them again for the second channel: twelve tangents for what
    is one coefficient. Here the six stages share that coefficient, taken once per update with the
    framework's arithmetic, and each stage steps in a form whose chain of dependent operations is
    half as long (the stages and the feedback make every sample wait on the one before), so the
    output is the framework's to within rounding; the LFO, the smoothers and the mixer are the
    framework's own objects. */
class ClampedPhaser
{
public:
    ClampedPhaser();

    void setRate(float hz);
    void setDepth(float newDepth);
    void setFeedback(float newFeedback);

    float getRate() const noexcept { return rate; }
    float getDepth() const noexcept { return depth; }
    float getFeedback() const noexcept { return feedback; }

    /** At most two channels; sizes the LFO buffer for the block (allocates). */
    void prepare(const juce::dsp::ProcessSpec& spec);
    void reset();

    void process(const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    static constexpr int numStages = 6;
    static constexpr int maxChannels = 2;

private:
    void update();
    float allPassCoefficient(float cutoffHz) const noexcept;
    template <int channels>
    void runStages(const juce::dsp::AudioBlock<float>& block, int numSamples) noexcept;

    juce::dsp::Oscillator<float> osc;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> oscVolume;
    std::array<juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>, maxChannels> feedbackVolume;
    juce::dsp::DryWetMixer<float> dryWet;
    juce::AudioBuffer<float> bufferFrequency;
    std::array<float, maxChannels> lastOutput {};
    std::array<std::array<float, numStages>, maxChannels> stageStates {};
    std::vector<float> coefficients; // one per LFO update of the block

    double sampleRate = 44100.0;
    int numChannels = 0;
    int updateCounter = 0;
    static constexpr int maxUpdateCounter = 4;
    float logMin = 0.0f, logMax = 0.0f;

    // The sweep starts from the all-pass objects' own default cutoff until the LFO first moves it.
    float cutoff = 1000.0f;
    float stageCoefficient = 0.0f;
    // The centre is never set, so the framework's normalised centre keeps its initial half.
    static constexpr float normCentreFrequency = 0.5f;
    float rate = 1.0f, depth = 0.5f, feedback = 0.0f, mix = 0.5f;
};
} // namespace Kordo::DSP
