#pragma once

#include "dsp/effects/PeriodTracker.h"
#include "dsp/effects/SpliceVoice.h"
#include "engine/ZeroedBuffer.h"
#include "engine/MultiModeSvf.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace Kordo::DSP
{
/** Pitch shifter of the node `pitch` (mono): a read head drifts through a 2 s input history at
    the speed ratio 2^(semitones / 12) and splices by whole detected periods, so the jumps land on
    period boundaries. Owned by value by the engine; settings arrive through updateParameters, the
    ratio and the mix move on 5 ms linear ramps. */
class PitchShifterPedal
{
public:
    /** Message thread: sizes the 2 s input history (allocates), designs the wet filters and puts
        both ramps at rest on ratio 1 and full mix. */
    void prepare(double newSampleRate);

    /** Audio thread: clears the history and the filters and puts the ramps at rest on the stored
        settings. No allocation. */
    void reset() noexcept;

    /** Off the audio thread, after prepare and before the module first runs: maps the memory of
        its history and tracker now (see ZeroedBuffer); the engine does this when it is switched
        on. */
    void mapMemory() const noexcept;

    /** Stores the three settings; ratio 2^(semitones / 12) and mix become ramp targets. An
        unchanged target leaves a running ramp alone; before prepare the values jump. */
    void updateParameters(int type, int newSemitones, float newMix) noexcept;

    /** The tracker searches every this many of its chunks (about 2.7 ms at any rate). */
    static constexpr int searchChunks = 4;

    /** One channel in place, with the stored settings. At 0 semitones, or a mix below 0.001, the
        block passes bit for bit (the wet path stops at once, it does not fade). */
    void process(float* samples, int numSamples) noexcept;

    /** Delay window of the head in samples, and the confidence a period needs to be taken, for
        the detected pitch (0 = none). */
    struct SpliceWindow
    {
        float lo, hi, minimumConfidence;
    };
    static SpliceWindow spliceWindowFor(float pitchHz, double sampleRate) noexcept;

    /** Period to splice by, asked for when a splice starts on input sample x: a confident
        detection in 30...1200 Hz with signal present becomes periodSamples; until one was
        accepted, the period of 90 Hz. */
    int choosePeriod(float x, float pitchHz, float confidence, float minimumConfidence) noexcept;

    /** Bell boost of the wet path for large downward shifts, in dB. */
    static float brightBellDb(int semitones) noexcept;

    static float ratioForSemitones(int semitones) noexcept;

    Engine::ZeroedBuffer<float> delayBuffer; // unmapped until mapMemory (see PeriodTracker)
    bool delayWritten = false; // samples written since the buffer was last all zero
    int bufferSize = 0;
    int writePos = 0;
    double sampleRate = 44100.0;
    SpliceVoice voice;
    float lastInput = 0.0f;
    int transientHold = 0;
    int periodSamples = 0;
    int mode = 0;
    int semitones = 0;
    float mix = 1.0f;
    MultiModeSvf wetHighPass;
    MultiModeSvf wetLowPass;
    MultiModeSvf brightBell;
    PeriodTracker tracker;
    float detectedHz = 0.0f; // the tracker's last answer (0 = none)
    float detectedConfidence = 0.0f;
    juce::SmoothedValue<double> ratio { 1.0 };
    juce::SmoothedValue<float> mixSmoothed { 1.0f };

    /** One chunk's wet samples waiting for the wet filters: where the head reads them, what it
        reads, where each goes and at what gain. */
    static constexpr int filterChunkLength = SpliceVoice::PlannedReads::capacity;
    SpliceVoice::PlannedReads wetRead {};
    std::array<float, filterChunkLength> wetChunk {};
    std::array<float, filterChunkLength> wetGain {};
    std::array<int, filterChunkLength> wetIndex {};
    std::array<int, filterChunkLength> holdChunk {};

    /** Plans every sample through the head's plan() even while ratio and mix rest; the same
        output either way (for comparison). */
    bool sampleBySample = false;

private:
    /** Samples whose pitch is the last answer of the tracker, which has heard them already. */
    void processStretch(float* samples, int numSamples) noexcept;
    /** Reads the first count planned wet samples and runs them through the wet filters. */
    void filterWet(int count) noexcept;
    /** holdChunk[from ... n - 1]: the transient hold after each input sample, from the hold and
        the input before from. */
    void stepHolds(const float* chunk, int from, int n, int hold, float last, int holdLength) noexcept;
    /** A chunk while ratio and mix rest and the wet path runs. */
    void runSteadyChunk(float* chunk, int n, float pitchHz, float confidence, const SpliceWindow& window,
                        int holdLength) noexcept;
};
} // namespace Kordo::DSP
