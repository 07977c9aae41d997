#pragma once

#include "ui/shell/TimerWhileShowing.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace Kordo::UI
{
/** The compressor's static transfer curve for its current topology, threshold, ratio and makeup,
    drawn from -60 dB to +6 dB on both axes. While on screen it polls the four parameters 30 times
    a second and repaints only when one of them has moved, so at rest it costs four look-ups and
    no drawing. */
class CompressorGraphComponent : public juce::Component, private juce::Timer
{
public:
    explicit CompressorGraphComponent(juce::AudioProcessorValueTreeState& state);
    ~CompressorGraphComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** Output level in dB of the static curve of `mode` (0 opto, 1 FET, 2 VCA, anything else
        tape) for an input level in dB. */
    static float computeOutputLevel(int mode, float input, float threshold, float ratio, float makeupGain);

    /** The settings line of the display: threshold in whole dB, ratio with one decimal. */
    static juce::String settingsText(float threshold, float ratio);

    // The values the curve is drawn with; copies of the parameters from the last poll.
    int mode = 1;
    float threshold = -18.0f;
    float ratio = 4.0f;
    float makeupGain = 0.0f;

private:
    void timerCallback() override;

    // The polled parameters, looked up by name once rather than on every tick (null: not in the
    // state, the default is drawn).
    const std::atomic<float>* const modeValue;
    const std::atomic<float>* const thresholdValue;
    const std::atomic<float>* const ratioValue;
    const std::atomic<float>* const makeupValue;
    TimerWhileShowing polling { *this, *this, 1000 / 30, [this] { timerCallback(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CompressorGraphComponent)
};
} // namespace Kordo::UI
