#pragma once

#include "processor/ModulationSources.h"
#include "core/ParameterSnapshot.h"

#include <array>

/** The eight-slot modulation matrix: two LFOs, an envelope follower and a gated ADSR, computed
    once per block from the block's input level, the tempo and the host position, each slot adding
    its source times its depth to one destination field of the engine's snapshot.

    Owned by value by the engine; both operations run on the audio thread inside the locked block,
    with a fixed amount of work, no allocation and no per-sample loop. The engine modulates its
    current snapshot in place and restores it after the block, so modulation never accumulates. */
class ModulationMatrix
{
public:
    enum Source : int
    {
        none = 0,
        lfo1Source = 1,
        lfo2Source = 2,
        envelopeFollowerSource = 3,
        adsrSource = 4,
        numSources = 5
    };

    ModulationMatrix() = default;

    /** Audio stopped: new rate; LFOs, envelope, ADSR and the source values start over. The ADSR's
        stored sustain level stays. */
    void prepare(double newSampleRate, int maximumBlockSize) noexcept;

    /** Computes the four sources for one block of numSamples. inputLevel is the block's linear RMS
        input level, bpm the engine's tempo, ppq the block's position in quarter notes. Nothing
        changes while the sample rate is not above 0. */
    void updateSources(const ParameterSnapshot& snapshot, int numSamples, bool isPlaying,
                       float inputLevel, float bpm, double ppq) noexcept;

    /** Adds the slots' modulation to the destination fields of the snapshot, in place, each
        destination limited to the matrix's own range; destinations whose sum is exactly 0 are
        left untouched. */
    void applyToSnapshot(ParameterSnapshot& snapshot) const noexcept;

    /** True when any slot of the snapshot joins a source to a destination, so that
        applyToSnapshot may change it. */
    static bool modulatesAnything(const ParameterSnapshot& snapshot) noexcept;

    /** The value of a source for the current block; 0 for none or an unknown source. An LFO's
        shape is evaluated here, when it is read, from the phase updateSources left: most rigs
        join no slot to an LFO, and its phase book-keeping alone must go on every block. */
    float getSourceValue(int source) const noexcept;

    /** The LFOs' phase state (their output field is not kept: getSourceValue gives the value). */
    const ModulationLfo& getLfo1() const noexcept { return lfo1; }
    const ModulationLfo& getLfo2() const noexcept { return lfo2; }
    const ModulationAdsr& getAdsr() const noexcept { return adsr; }

private:
    // Inline: defined and called in ModulationMatrix.cpp alone, once per block.
    inline void updateEnvelopeFollower(const ParameterSnapshot& snapshot, int numSamples, float levelDb) noexcept;

    struct SmoothingFactor
    {
        int numSamples = 0;
        float timeMs = 0.0f;
        double sampleRate = 0.0;
        float k = 0.0f;
    };

    double sampleRate = 44100.0;
    int blockSize = 512;
    ModulationLfo lfo1 { 0x4c464f31 };
    ModulationLfo lfo2 { 0x4c464f32 };
    float envelopeValue = 0.0f;
    std::array<SmoothingFactor, 2> smoothingMemo {}; // the envelope follower's attack and release factors
    ModulationAdsr adsr;
    std::array<float, numSources> sourceValues {}; // the level-driven sources (LFOs: getSourceValue)
    int lfo1Shape = ModulationLfo::sine, lfo2Shape = ModulationLfo::sine; // the shapes of the last block
    bool lfosAdvanced = false; // false from construction or prepare until the first block: the LFOs read 0
};
