#pragma once

#include "dsp/effects/PeriodTracker.h"
#include "dsp/effects/SynthOscillator.h"
#include "dsp/effects/TurboSynthVoiceLanes.h"
#include "engine/MultiModeSvf.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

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

    /** Off the audio thread, after prepare and before the module first runs: maps the memory of
        its tracker now (see ZeroedBuffer); the engine does this when it is switched
        on. */
    void mapMemory() const noexcept;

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

    /** The lowest note the synthesizer plays: under the guitar's low E, with room for drop D. */
    static constexpr float lowestNoteHz = 70.0f;

    /** How long a note sounds on after the last search that found it. */
    static constexpr double noteHoldSeconds = 0.08;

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

    // The same render with the chord's voices side by side in vector lanes, to the same samples.
    // process() loads the lanes at a block's start, renders from them and stores them back at its
    // end; between those calls the voices' oscillators are out of date.

    /** Whether the block's settings let the lanes render it (hard sync restarts voice by voice). */
    bool voicesFitLanes(const BlockSetup& setup) const noexcept;

    /** Takes the sounding voices' oscillators and pans into the lanes (after setUpVoices). */
    void loadVoiceLanes(const BlockSetup& setup) noexcept;

    /** renderVoices() on the lanes. */
    VoiceMix renderVoiceLanes(const BlockSetup& setup, const Modulation& modulation, float velocity) noexcept;

    /** What the lanes' render of one sample reads besides the lanes themselves. Taken in the
        sample's turn (the ramps, the noise and the glide move there), so that the oscillators can
        then run over a whole chunk at once with their phases held in registers. */
    struct LaneInput;
    inline void laneInput(const BlockSetup& setup, const Modulation& modulation, float velocity, LaneInput& in) noexcept;

    /** renderVoiceLanes() of the samples of a chunk (at most 64) whose `sounding` is set, from
        their inputs, in sample order; mixes of the other samples are left as they are. With
        `steady`, every sample shares the values of its `shared` and the inputs' own are not read. */
    void renderVoiceLaneChunk(const BlockSetup& setup, const LaneInput* inputs, const bool* sounding, int length,
                              VoiceMix* mixes, const LaneInput* steady = nullptr) noexcept;

    /** Writes the lanes back into the sounding voices. */
    void storeVoiceLanes() noexcept;

    // The modulation sources and the filter, in the order process() runs them.

    /** Once per sample, whether or not the voices sound: the LFO and vibrato phases move on. */
    void advanceLfo(const ParameterSnapshot& settings, double ppqAtSample) noexcept;

    /** The free phases' steps per sample, from the rates in the snapshot; constant over a block. */
    struct LfoSteps
    {
        float lfo = 0.0f;
        float vibrato = 0.0f;
    };
    LfoSteps lfoSteps(const ParameterSnapshot& settings) const noexcept;

    /** advanceLfo() with the steps worked out beforehand. */
    void advanceLfo(const ParameterSnapshot& settings, double ppqAtSample, LfoSteps steps) noexcept;

    /** advanceLfo() of an LFO that does not follow the song (TurboSynthBlockSetup.h); the LFO's
        waveform choice is left as it is. */
    inline void advanceFreeLfo(LfoSteps steps) noexcept;

    /** Once per sample while the voices run: LFO value, pitch offset, chaos and PWM offset.
        lfoHeard false (an LFO depth of 0, which scales every use of its value) skips the LFO's
        waveform and gives a value of 0. */
    Modulation modulate(const ParameterSnapshot& settings, bool lfoHeard = true) noexcept;

    /** Whether modulate() gives the same values in every sample of a block and moves no state:
        no LFO heard, no vibrato, no pitch envelope depth, no chaos and no drift. */
    static bool modulationStandsStill(const ParameterSnapshot& settings, bool lfoHeard) noexcept;

    /** The filter's cutoff (Hz, 20 ... 18000) and resonance (0 ... 0.99) of one sample. */
    struct CutoffAndResonance
    {
        float cutoff = 2000.0f;
        float resonance = 0.5f;
    };

    /** Advances the cutoff and resonance ramps and applies the envelopes, the input level, the
        velocity and the LFO. amp is this sample's amplitude. */
    CutoffAndResonance cutoffAndResonance(const ParameterSnapshot& settings, float amp, float velocity,
                                          float lfoValue) noexcept;

    /** What cutoffAndResonance() reads in each sample of a chunk, the ramps' values included. */
    struct FilterSources
    {
        const float* cutoff;    // the cutoff ramp's value
        const float* resonance; // the resonance ramp's value
        const float* envelope;  // the amplitude envelope
        const float* amp;       // the sample's amplitude
        const float* follower;  // the level follower
        const float* velocity;
        const float* lfo; // the LFO's value
    };

    /** cutoffAndResonance() after its ramps: the cutoffs and resonances of count samples from
        their sources, in vector lanes, to the same values. The results overlap no source. */
    void shapeFilterChunk(const ParameterSnapshot& settings, const FilterSources& sources, float* cutoff,
                          float* resonance, int count) const noexcept;

    /** The ladder's one-pole gain G = g / (1 + g), g = tan(pi fc / rate), with the cutoff held
        below 0.49 of the rate; the tangent from a series within 2e-8 of the library's. */
    static float ladderStageGain(double cutoffHz, double rate) noexcept;

    /** The ladder's saturation: tanh within 4e-7 (absolute); NaN in gives NaN out. */
    static float ladderSaturation(float x) noexcept;

    /** Filters one sample of channel 0 (left) or 1 (right); channel 0 is called first. */
    float processFilter(const ParameterSnapshot& settings, int channel, float x, float cutoff,
                        float resonance) noexcept;

    /** processFilter() over a chunk of at most 64 samples, in place: left, and right unless it is
        null; samples that are not sounding are left alone. The same samples and states as channel
        0 then channel 1 sample by sample. */
    void filterChunk(const ParameterSnapshot& settings, float* left, float* right, const bool* sounding,
                     const float* cutoff, const float* resonance, int count) noexcept;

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
    // The request the tracker's next answer belongs to: whether it came with a pick, and the input
    // level then.
    bool requestOnset = false;
    float requestLevel = 0.0f;
    // Samples the current note still sounds without another search finding it.
    int noteHoldRemaining = 0;
    int noteHoldSamples = 0;

    /** A voice's four pan gains: osc1 and osc2, left and right. */
    struct VoicePan
    {
        float osc1Left = 1.0f;
        float osc1Right = 1.0f;
        float osc2Left = 1.0f;
        float osc2Right = 1.0f;
    };
    // A voice's pans hang on the spread, its slot and how many voices sound before it, so they
    // are worked out only when the spread moves; [slot][voices before it]. NaN marks it empty.
    std::array<std::array<VoicePan, 8>, 8> voicePans {};
    float voicePanSpread = std::numeric_limits<float>::quiet_NaN();
    // The chord's equal-power scale by its voice count, 1 / sqrt(count).
    std::array<float, 9> chordScales {};
    VoiceLanes voiceLanes;

    /** A block constant kept while the setting and the rate it is made from stand still: an
        exponential per block is a fair share of a short block's work. */
    struct HeldCoefficient
    {
        float setting = 0.0f;
        double rate = 0.0;
        float value = 0.0f;
        bool valid = false;
    };
    enum HeldCoefficients
    {
        heldAmpRise,
        heldAmpFall,
        heldPitchEnvDecay,
        heldGateRise,
        heldGateFall,
        heldThreshold,
        numHeld
    };
    std::array<HeldCoefficient, numHeld> heldCoefficients {};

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
    int lfoWave = 0;
    float sampleHoldValue = 0.0f;
    float vibratoPhase = 0.0f;

    // The filter section: per channel (0 left, 1 right) a four-pole ladder, a state-variable
    // section for the comb, 12 dB and morph paths, three formant sections and an output
    // high-pass. Each design is kept until the cutoff or resonance moves past its tolerance;
    // -1 marks a cache as empty.
    std::array<std::array<float, 4>, 2> ladderStages {};
    std::array<MultiModeSvf, 2> highPassFilters {};
    double highPassHz = -1.0;
    std::array<std::array<MultiModeSvf, 3>, 2> formantFilters {};
    std::array<MultiModeSvf, 2> mainFilters {};
    float ladderCutoff = -1.0f;
    float ladderG = 0.0f;
    float ladderG4 = 0.0f;
    float svfCutoff = -1.0f;
    float svfResonance = -1.0f;
    int svfDesign = -1; // 6 comb, 50 morph, else the state-variable response
    float formantCutoff = -1.0f;
    float formantResonance = -1.0f;
    std::array<float, 3> formantGains {};

private:
    /** Uniform in [-1, 1] from the shared xorshift state. */
    float nextRandom() noexcept;

    void resetVoices() noexcept;
    void updateVoicePans(float spread) noexcept;

    /** What every voice of one sample shares: widths, pitch ratios, amounts and levels. */
    struct SharedVoiceValues
    {
        float pw1, pw2, ratio1, ratio2, chaos1, chaos2, fm, ringEnv, noise, osc1Level, osc2Level, subLevel;
        bool ringing, crossModulates, pmMovesFrequency, pmMovesWidth;
    };

public:
    struct LaneInput
    {
        SharedVoiceValues shared;
        float currentHz[4]; // the first four voices' pitches after this sample's glide step
        float envelope;     // the amplitude envelope the poly modulation may read
        float velocity;
    };

private:
    std::array<LaneInput, 64> laneInputs {}; // one chunk's, OutputChunk::length in TurboSynth.cpp
    // Both defined in TurboSynthVoiceMix.h, with laneInput().
    inline SharedVoiceValues sharedVoiceValues(const BlockSetup& setup, const Modulation& modulation,
                                               float velocity) noexcept;
    /** Whether sharedVoiceValues() gives the same values in every sample of a block and moves no
        ramp and draws no noise; then a block takes them once. */
    static inline bool sharedVoiceValuesStandStill(const BlockSetup& setup, bool modulationStandsStill) noexcept;
    /** laneInput() with the shared values of a block whose shared values stand still. */
    inline void laneInput(const BlockSetup& setup, const SharedVoiceValues& shared, float velocity,
                          LaneInput& in) noexcept;
    /** laneInput() without the shared values, for a chunk rendered with them held apart. */
    inline void laneVoiceInput(const BlockSetup& setup, float velocity, LaneInput& in) noexcept;
    /** The voice sum's normalisation, noise, sub routing and wavefolder. */
    inline void finishVoiceMix(VoiceMix& mix, const BlockSetup& setup, float noise, float velocity) const noexcept;
    void resetFollowers() noexcept;
    /** Asks the tracker for a search at an analysis tick: around the last lag within a note, over
        every lag on a fresh pick. */
    void requestNote(const BlockSetup& setup, bool onset) noexcept;
    /** The tracker's answer to the last request, when it came with this sample: whether it
        became the note. */
    bool takeNote(const BlockSetup& setup) noexcept;
    float amplitude(const BlockSetup& setup, bool gateOff) noexcept;
    /** The note gate's envelope of this sample (the first part of amplitude()). */
    float gateLevel(const BlockSetup& setup, bool gateOff) noexcept;
    /** The auto-swell on this sample's amplitude (the last part of amplitude()). */
    float applySwell(const BlockSetup& setup, float amp) noexcept;
    float transientClick(const BlockSetup& setup) noexcept;
    void resetFilters() noexcept;
    void designMainFilter(int key, int response, float cutoff, float resonance, float k) noexcept;
    float ladder(const ParameterSnapshot& settings, int channel, float x, float cutoff, float resonance) noexcept;
    float formant(int channel, float x, float cutoff, float resonance) noexcept;
    float stateVariable(const ParameterSnapshot& settings, int channel, float x, float cutoff,
                        float resonance) noexcept;
    float highPass(const ParameterSnapshot& settings, int channel, float y) noexcept;
    /** filterChunk() for the four-pole ladder (at most 64 samples). */
    void ladderChunk(const ParameterSnapshot& settings, float* left, float* right, const bool* sounding,
                     const float* cutoff, const float* resonance, int count) noexcept;
};
} // namespace Kordo::DSP
