#pragma once

#include "dsp/effects/PeriodTracker.h"
#include "dsp/effects/SynthOscillator.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cstdint>

struct ParameterSnapshot;

namespace Kordo::DSP
{
/** One voice slot: its oscillators and the frequency it glides along. */
struct SynthVoice
{
    static constexpr float restingHz = 82.4f; // the low E string: where every voice waits

    SynthOscillator osc1, osc2, sub;
    float targetHz = restingHz;
    float currentHz = restingHz;
    float lastOsc2 = 0.0f;
    bool active = false;

    void resetState(bool isFirstVoice) noexcept
    {
        osc1.resetPhases();
        osc2.resetPhases();
        sub.resetPhases();
        targetHz = currentHz = restingHz;
        lastOsc2 = 0.0f;
        active = isFirstVoice;
    }
};

/** Pitch-tracking synthesizer of the node `synth` (stereo). It follows the guitar's pitch with a
    PeriodTracker and plays voices at that pitch; every note, its level and its articulation come
    from the input. It reads its settings from the engine's current snapshot in every block, so it
    has no update function. Plain class with public state: the engine owns it by value and no heap
    memory is touched after prepare(). */
class TurboSynth
{
public:
    /** Message thread: takes the sample rate only (allocates the tracker's analysis buffers). */
    void prepare(const juce::dsp::ProcessSpec& spec);

    /** Audio thread: clears tracking, voices and envelopes; leaves the ramps, the modulation
        phases, the random state and the rate alone. */
    void reset() noexcept;

    /** Renders into left and, when not null and distinct, right, in place. Returns at once with
        the buffers untouched when the synthesizer is switched off or there is no snapshot. */
    void process(float* left, float* right, int numSamples, const ParameterSnapshot* snapshot, float bpm,
                 double ppqPosition) noexcept;

    /** Length in beats of a tempo division, in double precision; outside the table one beat. */
    static double divisionBeats(int index) noexcept;

    /** Hop between two pitch searches for a tracking-rate choice ("Fast" ... "Stable"). */
    static int analysisHop(int trackingRate) noexcept;

    /** The note-acceptance rule of the pitch search: whether a detected (already snapped)
        frequency replaces the current note. threshold is the gate threshold, linear. */
    static bool acceptsPitch(float hz, float confidence, float noteHz, float level, float threshold,
                             bool onset) noexcept;

    /** A frequency within 35 cents of an equal-tempered note becomes that note. */
    static float snapToNote(float hz) noexcept;

    /** The constants of one block, taken from the snapshot at its start. */
    struct BlockSetup;

    /** What the modulation sources hand the voices in one sample. */
    struct Modulation
    {
        float lfoValue = 0.0f;
        float pitchOffset = 0.0f; // semitones
        float chaos = 0.0f;
        float pwmOffset = 0.0f;
    };

    /** The voices' sum in one sample: the two filter inputs, the sub sum and the voice count. */
    struct VoiceMix
    {
        float left = 0.0f;
        float right = 0.0f;
        float subSum = 0.0f;
        int count = 0;
    };

    // The pitch and voice stages of one sample, in the order process() runs them. Public so that
    // each can be driven on its own; TurboSynthBlockSetup.h defines BlockSetup.

    /** Block start: the oscillators' waveforms and ratios, the free arpeggio step length. */
    void setUpVoices(BlockSetup& setup) noexcept;

    /** The played frequency of this sample; gateOff is set between the sounding parts of steps. */
    float arpeggiate(const BlockSetup& setup, double ppqAtSample, bool& gateOff) noexcept;

    /** Spreads the played frequency over the voices of the chord and silences the others. */
    void voiceChord(const BlockSetup& setup, float playedHz) noexcept;

    /** Renders every active voice once and sums them into the filter inputs. */
    VoiceMix renderVoices(const BlockSetup& setup, const Modulation& modulation, float velocity) noexcept;

    std::uint32_t rng = 123456789u; // shared by every random source, never reseeded
    double sampleRate = 44100.0;
    PeriodTracker tracker;
    std::array<SynthVoice, 8> voices {};
    float targetHz = SynthVoice::restingHz;
    float noteHz = SynthVoice::restingHz;
    float ampEnvelope = 0.0f;
    float peakFollower = 0.0f;
    float swellLevel = 0.0f;
    float levelFollower = 0.0f;
    float lfoPhase = 0.0f;
    float chaosTime = 0.0f;
    float onsetLevel = 0.0f;
    float inputLowPass = 0.0f;
    int analysisCounter = 0;
    bool firstBlock = true;
    bool gateOpen = false;
    float gateEnvelope = 0.0f;
    int arpSampleCounter = 0;
    int arpStep = 0;
    int arpLastIndex = -1;
    float arpRandomSemitones = 0.0f;
    float pitchEnvelope = 0.0f;
    float lfoDelayRemainingMs = 0.0f;
    int transientCounter = 0;

    /** The twelve settings that would click when they jump; 20 ms linear ramps. */
    enum Smoothed
    {
        mixRamp,
        driveRamp,
        cutoffRamp,
        resonanceRamp,
        osc1LevelRamp,
        osc2LevelRamp,
        subLevelRamp,
        dryLevelRamp,
        osc1DetuneRamp,
        osc2DetuneRamp,
        osc1PwmRamp,
        osc2PwmRamp,
        numSmoothed
    };
    std::array<juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>, numSmoothed> smoothers;

    float envDepth = 0.0f;
    float followerAmount = 0.0f;
    float lfoDepth = 0.0f;
    int lfoDestination = 0;
    float sampleHoldValue = 0.0f;
    float vibratoPhase = 0.0f;

private:
    /** Uniform in [-1, 1] from the shared xorshift state. */
    float nextRandom() noexcept;

    void resetVoices() noexcept;
    void resetFollowers() noexcept;
    void detectNote(const BlockSetup& setup, bool onset) noexcept;
    float amplitude(const BlockSetup& setup, bool gateOff) noexcept;
    float transientClick(const BlockSetup& setup) noexcept;
};
} // namespace Kordo::DSP
