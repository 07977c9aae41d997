#pragma once

#include "engine/MultiModeSvf.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace Kordo::DSP
{
/** Pitch shifter of the node `pitch` (mono). Owned by value by the engine; settings arrive through
    updateParameters, the ratio and the mix move on 5 ms linear ramps. */
class PitchShifterPedal
{
public:
    /** Message thread: sizes the 2 s input history (allocates), designs the wet filters and puts
        both ramps at rest on ratio 1 and full mix. */
    void prepare(double newSampleRate);

    /** Audio thread: clears the history and the filters and puts the ramps at rest on the stored
        settings. No allocation. */
    void reset() noexcept;

    /** Stores the three settings; ratio 2^(semitones / 12) and mix become ramp targets. An
        unchanged target leaves a running ramp alone; before prepare the values jump. */
    void updateParameters(int type, int newSemitones, float newMix) noexcept;

    /** One channel in place. The shifting itself arrives with the effects issue; until then the
        block passes unchanged. */
    void process(float* samples, int numSamples) noexcept;

    static float ratioForSemitones(int semitones) noexcept;

    std::vector<float> delayBuffer;
    int bufferSize = 0;
    int writePos = 0;
    double sampleRate = 44100.0;
    float lastInput = 0.0f;
    int transientHold = 0;
    int periodSamples = 0;
    int mode = 0;
    int semitones = 0;
    float mix = 1.0f;
    MultiModeSvf wetHighPass;
    MultiModeSvf wetLowPass;
    MultiModeSvf brightBell;
    juce::SmoothedValue<double> ratio { 1.0 };
    juce::SmoothedValue<float> mixSmoothed { 1.0f };
};
} // namespace Kordo::DSP
