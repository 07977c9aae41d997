#pragma once

#include "core/ParameterSnapshot.h"
#include "dsp/effects/ReverbSpaces.h"
#include "dsp/effects/WetCutFilter.h"
#include "engine/MultiModeSvf.h"
#include "engine/ZeroedStorage.h"

#include <array>

namespace Kordo::DSP
{
/** Stereo reverb of the nodes `reverb` and `reverb2` (two instances) with seven spaces. Its
    tanks, lines and grain buffer are members of the object, so nothing is allocated after
    construction. */
class StereoReverb
{
public:
    static constexpr int preDelayLength = 96000;

    /** Message thread: stores the rate in the module and every space, prepares the shimmer
        shifter and the cloud smoothing, sets the mix ramp to 20 ms at rest, then clears like
        reset. */
    void prepare(double newSampleRate) noexcept;

    /** Clears the pre-delay, the ducking, the LFO and every tank; settings, mix and cut filters
        stay. */
    void reset() noexcept;

    /** The same reset spread over several calls and limited to the spaces that ran (bit t of
        spaceMask for type t, the pre-delay always): beginClear drops the running state at once;
        each clearStep clears pieces (a tank buffer of a space, or a slice of the pre-delay)
        while budget (in samples) is left, takes their cost off it (the last piece may take it
        below 0) and returns true once none is left. process must not run until then. */
    void beginClear(unsigned spaceMask) noexcept;
    bool clearStep(int& budgetSamples) noexcept;
    bool isClearing() const noexcept { return spacesToClear != 0; }

    /** The memory a space writes, as groups of lines, one bit each: bit t the tanks of space t
        (a type outside the seven runs "Plate"), preDelayLines the pre-delay every space shares.
        Each group is mapped once (mapLines) before anything that writes it runs; a group
        already in use must not be mapped again while the audio thread writes it. */
    static constexpr unsigned preDelayLines = 1u << 7;
    static unsigned linesOf(int space) noexcept;

    /** Off the audio thread: maps the memory of the given groups of lines now (see
        ZeroedStorage::mapNow), so that their first use does not fault on the audio thread page
        by page. */
    void mapLines(unsigned groups) const noexcept;

    /** Puts the mix ramp at rest on its target: after a reset of the whole engine, whatever mix
        modulation was ramping towards before must not carry over. */
    void settleMixRamp() noexcept
    {
        mixCurrent = mixTarget;
        mixRampSteps = 0;
    }
    static constexpr int numSpaces = 7;

    /** One reverb's settings, whichever block of the record they come from. */
    struct Settings
    {
        int type = 0;
        float mix = 0.2f;
        float size = 0.5f;
        float damp = 0.5f;
        float preDelayMs = 0.0f;
        float lowCut = 200.0f;
        float highCut = 12000.0f;
        float ducking = 0.0f;
        float modDepth = 0.0f;
        float modRate = 1.0f;
        float shimmer = 0.5f;
    };

    /** Where one reverb's settings sit in the record: the rig has two reverbs, each with its own
        block of fields. The pre-delay is read as set, without its tempo sync. */
    struct SnapshotView
    {
        int ParameterSnapshot::*type;
        float ParameterSnapshot::*mix;
        float ParameterSnapshot::*size;
        float ParameterSnapshot::*damp;
        float ParameterSnapshot::*preDelayMs;
        bool ParameterSnapshot::*preDelaySync;
        int ParameterSnapshot::*preDelaySyncDivision;
        float ParameterSnapshot::*lowCut;
        float ParameterSnapshot::*highCut;
        float ParameterSnapshot::*ducking;
        float ParameterSnapshot::*modDepth;
        float ParameterSnapshot::*modRate;
        float ParameterSnapshot::*shimmer;

        Settings read(const ParameterSnapshot& s) const noexcept
        {
            return { s.*type,   s.*mix,     s.*size,     s.*damp,    s.*preDelayMs, s.*lowCut,
                     s.*highCut, s.*ducking, s.*modDepth, s.*modRate, s.*shimmer };
        }
    };
    static const SnapshotView firstReverb, secondReverb;

    /** How long (seconds) the reverb's output takes to fall 90 dB below its input's level once the
        input stops, with these settings (the pre-delay already tempo-synced): the pre-delay, then
        the space's tank going round at its gain, at the pace its lines die away together, until
        90 dB are gone. Never shorter than the space rings; 0 with the mix off. */
    static double decaySeconds(const Settings& settings) noexcept;

    /** Not the enable or sync fields: the engine handles those. */
    void updateParameters(const Settings& settings, double newSampleRate) noexcept;

    /** The first reverb's block of the record, its pre-delay as set. */
    void updateParameters(const ParameterSnapshot& snapshot, double newSampleRate) noexcept
    {
        updateParameters(firstReverb.read(snapshot), newSampleRate);
    }

    /** In place; right may be null (the right input is then taken equal to the left). Pre-delay,
        the selected space, the cuts, ducking and the dry/wet mix, one sample at a time. A mix
        target below 0.001 with no ramp running leaves the block and the state untouched. */
    void process(float* left, float* right, int numSamples) noexcept;

    Engine::ZeroedArray<float, preDelayLength> preDelayLeft;
    Engine::ZeroedArray<float, preDelayLength> preDelayRight;
    int preDelayWriteIndex = 0;
    int preDelay = 0;
    int type = 1;
    float size = 1.0f;
    float sizeFactor = 1.0f;
    float damp = 0.5f;
    float duckingEnvelope = 0.0f;
    float duckingAmount = 0.0f;
    float mixCurrent = 0.0f;
    float mixTarget = 0.0f;
    int mixRampSteps = 0;
    float mixRampIncrement = 0.0f;
    int mixRampLength = 0;
    float lfoPhase = 0.0f;
    float lfoIncrement = 0.0f;
    float modulationDepth = 0.0f;
    float decayCeiling = 0.92f;
    float decay = 0.92f;
    float damping = 0.2f;
    double sampleRate = 44100.0;
    float timeScale = 1.0f; // the rate over 44.1 kHz, at which the spaces' lengths are given
    // Ducking follower steps: 0.5 % and 0.05 % of the way per sample at 44.1 kHz (about 4.5 ms
    // and 45 ms), the same times at any rate.
    float duckAttackStep = 0.005f;
    float duckReleaseStep = 0.0005f;
    SpringSpace spring {};
    PlateSpace plate {};
    RoomSpace room {};
    HallSpace hall {};
    // The spaces holding an octave shifter or many tanks are default-initialised (every field
    // has its own initialiser): an empty brace here lets the compiler clear the whole space,
    // tanks included, before construction, which maps every page of a new instance's tanks.
    CrystalSpace crystal;
    CloudSpace cloud;
    NonLinearSpace nonLinear {};
    float shimmer = 0.5f;
    int preDelayUsed = 0; // samples at the start of each pre-delay line written since its last clear

    // Spaces still to clear in a spread reset, bit numSpaces for the pre-delay, and the pieces
    // of the first of them already cleared.
    unsigned spacesToClear = 0;
    int clearCursor = 0;

    // Zero coefficients until the first update: the wet path is silent until then.
    MultiModeSvf highCutLeft;
    MultiModeSvf highCutRight;
    MultiModeSvf lowCutLeft;
    MultiModeSvf lowCutRight;
    CutCorners cutCorners;

private:
    /** Stores the rate and what follows from it alone. */
    void setRate(double newSampleRate) noexcept;
    void clearPreDelay() noexcept;
    void clearCutFilters() noexcept;
    /** n samples (at most a tank chunk) into the pre-delay lines from the write index on, and m the
        mean of both lines' reads preDelay samples back, as one sample at a time; returns the
        write index after them. */
    int runPreDelay(const float* inLeft, const float* inRight, float* m, int n) noexcept;
    template <typename Space>
    void run(float* left, float* right, int numSamples, Space& space) noexcept;
};
} // namespace Kordo::DSP
