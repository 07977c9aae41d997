#pragma once

#include "core/ParameterSnapshot.h"
#include "dsp/effects/DelayStages.h"
#include "dsp/effects/DelayVoices.h"
#include "dsp/effects/WetCutFilter.h"
#include "engine/MultiModeSvf.h"

#include <array>

namespace Kordo::DSP
{
/** Stereo delay of the nodes `delay` and `delay2` (two instances) with eight characters. Every
    sample line is a member of the object (the engine holds it by value), so nothing is allocated
    after construction. */
class StereoDelay
{
public:
    static constexpr int lineLength = DelayLine::length; // per channel
    static constexpr int maxDelaySamples = 182000;

    enum Type
    {
        digital = 0,
        analog = 1,
        tape = 2,
        pingPong = 3,
        crystal = 4,
        reverse = 5,
        loFi = 6,
        multiTap = 7
    };

    /** Message thread: stores the rate everywhere, prepares the shimmer voice, sets the mix ramp to
        20 ms at rest on its target and clears every line. */
    void prepare(double newSampleRate);

    /** Clears what the lines were written since their last clear and the running state; settings, mix ramp,
        "Lo-Fi" hold counters and cut filters stay. */
    void reset() noexcept;

    /** The same reset spread over several calls, so no single audio block pays for all of the
        line memory: beginClear drops the running state at once; each clearStep clears units (the
        main lines, then each character's lines, each only as far as it was written since its
        last clear) while budget (in samples, taken off it) is left, a unit larger than the rest of
        it in slices, and returns true once none is left. process must not run until then. */
    void beginClear() noexcept;

    /** Puts the mix ramp at rest on its target: after a reset of the whole engine, whatever mix
        modulation was ramping towards before must not carry over. */
    void settleMixRamp() noexcept
    {
        mixCurrent = mixTarget;
        mixRampSteps = 0;
    }
    bool clearStep(int& budgetSamples) noexcept;

    /** The memory a character writes, as groups of lines, one bit each (the main lines serve
        "Digital", "Analog", "Tape" and "Lo-Fi"; "Analog" and "Tape" add their wobble lines; the
        other characters have lines of their own). Each group is mapped once (mapLines) before
        anything that writes it runs; a group already in use must not be mapped again while the
        audio thread writes it. */
    enum LineGroup : unsigned
    {
        mainLineGroup = 1u << 0,
        analogWobbleGroup = 1u << 1,
        tapeWobbleGroup = 1u << 2,
        pingPongGroup = 1u << 3,
        crystalGroup = 1u << 4,
        reverseGroup = 1u << 5,
        multiTapGroup = 1u << 6
    };
    static unsigned linesOf(int character) noexcept;

    /** Off the audio thread: maps the memory of the given groups of lines now (see
        ZeroedStorage::mapNow), so that their first use does not fault on the audio thread page
        by page. */
    void mapLines(unsigned groups) const noexcept;
    bool isClearing() const noexcept { return nextUnitToClear < numClearUnits; }

    /** One delay's settings, whichever block of the record they come from. */
    struct Settings
    {
        int type = digital;
        float timeMs = 500.0f;
        float feedback = 0.5f;
        float mix = 0.3f;
        float shimmer = 0.5f;
        float modDepth = 0.0f;
        float modRate = 1.0f;
        float lowCut = 200.0f;
        float highCut = 12000.0f;
        float ducking = 0.0f;
        bool crystalOffset = true;
    };

    /** Where one delay's settings sit in the record: the rig has two delays, each with its own
        block of fields. The time is read as set, without its tempo sync. */
    struct SnapshotView
    {
        int ParameterSnapshot::*type;
        float ParameterSnapshot::*timeMs;
        bool ParameterSnapshot::*sync;
        int ParameterSnapshot::*syncDivision;
        float ParameterSnapshot::*feedback;
        float ParameterSnapshot::*mix;
        float ParameterSnapshot::*shimmer;
        float ParameterSnapshot::*modDepth;
        float ParameterSnapshot::*modRate;
        float ParameterSnapshot::*lowCut;
        float ParameterSnapshot::*highCut;
        float ParameterSnapshot::*ducking;
        bool ParameterSnapshot::*crystalOffset;

        Settings read(const ParameterSnapshot& s) const noexcept
        {
            return { s.*type, s.*timeMs, s.*feedback, s.*mix, s.*shimmer, s.*modDepth, s.*modRate, s.*lowCut,
                     s.*highCut, s.*ducking, s.*crystalOffset };
        }
    };
    static const SnapshotView firstDelay, secondDelay;

    /** How long (seconds) the delay's output takes to fall 90 dB below its input's level once the
        input stops, with these settings (the time already tempo-synced): the first repeat, then
        as many trips round the loop as its gain needs for 90 dB. Not shorter than the delay
        rings; 0 with the mix off, and above 30 s where the loop does not decay. */
    static double decaySeconds(const Settings& settings) noexcept;

    /** Not the enable, sync or diffusion fields: the engine handles those. */
    void updateParameters(const Settings& settings, double newSampleRate) noexcept;

    /** The first delay's block of the record, its time as set. */
    void updateParameters(const ParameterSnapshot& snapshot, double newSampleRate) noexcept
    {
        updateParameters(firstDelay.read(snapshot), newSampleRate);
    }

    /** In place; right may be null (then the left input feeds both roads and only left is written).
        With the mix at rest below 0.001 the block is left alone and nothing moves. */
    void process(float* left, float* right, int numSamples) noexcept;

    int writeIndex = 0;
    int baseDelayLeft = 1;
    int baseDelayRight = 1;
    int type = digital;
    float feedback = 0.0f;
    float shimmer = 0.5f;
    float mixCurrent = 0.0f;
    float mixTarget = 0.0f;
    int mixRampSteps = 0;
    float mixRampIncrement = 0.0f;
    int mixRampLength = 0;
    float modulationDepth = 0.0f;
    float modulationPhase = 0.0f;
    float modulationIncrement = 0.0f;
    float duckingEnvelope = 0.0f;
    float duckingAmount = 0.0f;
    bool crystalStagger = true;
    double sampleRate = 44100.0;

    // Units of a spread clear: the main lines, then each character's stage or voice.
    static constexpr int numClearUnits = 8;
    int nextUnitToClear = numClearUnits;

    DelayLine::StereoLine mainLines {};
    int mainLinesUsed = 0; // samples at the start of each line written since the last clear
    // Default-initialised where an empty brace would let the compiler clear the whole stage or
    // voice, lines included (every field has its own initialiser): a new instance's lines stay
    // unmapped until they run.
    AnalogStage analogStage;
    TapeStage tapeStage;
    PingPongVoice pingPongVoice {};
    CrystalVoice crystalVoice;
    ReverseVoice reverseVoice {};
    LoFiStage loFiStage {};
    MultiTapVoice multiTapVoice {};

    // Zero coefficients until the first update: the wet path is silent until then.
    MultiModeSvf highCutLeft;
    MultiModeSvf highCutRight;
    MultiModeSvf lowCutLeft;
    MultiModeSvf lowCutRight;
    CutCorners cutCorners;

private:
    /** What the frame works out for one sample before the character: the modulated delays and
        the mix and wet gain in force. */
    struct FrameStep
    {
        float delayLeft;
        float delayRight;
        float mix;
        float wetGain;
    };
    /** Moves the ducking follower, the modulation and the mix ramp on by one sample. */
    FrameStep frameStep(float inLeft, float inRight) noexcept;

    void clearCutFilters() noexcept;
    template <typename Road>
    void run(float* left, float* right, int numSamples, Road&& road) noexcept;
    /** A chunk's frames and its voice's wet output, for the characters that run a chunk at a time. */
    struct FrameChunk
    {
        static constexpr int length = 64;
        using Samples = std::array<float, length>;
        Samples inLeft, inRight, delaysLeft, delaysRight, mixes, wetGains, wetLeft, wetRight;
    };
    /** The frame, the voice (`voice(chunk, n)` fills the wet output) and the cuts each hold their
        own state, so each runs over a chunk in turn. */
    template <typename Voice>
    void runInChunks(float* left, float* right, int numSamples, Voice&& voice) noexcept;
    /** "Crystal" a chunk at a time where every delay of the chunk reaches back past its start. */
    void runCrystal(float* left, float* right, int numSamples) noexcept;
    void runReverse(float* left, float* right, int numSamples) noexcept;
    WetPair plainRoad(float inLeft, float inRight, float delayLeft, float delayRight) noexcept;
    WetPair cut(WetPair wet) noexcept;
    void setStageRates(double newSampleRate) noexcept;

    // Ducking follower steps for the attack (2 ms) and release (280 ms) time constants.
    float duckAttackStep = 0.0f;
    float duckReleaseStep = 0.0f;
    double stageRate = 0.0; // the rate the stages' coefficients were last worked out for
};
} // namespace Kordo::DSP
