#pragma once

#include "core/SnapshotField.h"
#include "processor/ParameterPush.h"
#include "processor/ParameterSource.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace varn
{
/** Watches every bound parameter and hands the engine's blocks the values set since their last
    take.

    A listener per parameter marks it changed: it runs on whatever thread sets the value (the
    VST3 wrapper sets host automation on the audio thread, between blocks), after the parameter
    state has stored the value, and only sets bits (no lock, no allocation). A take reads the
    marked parameters' values through pointers kept from construction, so a block reads only what
    changed, and a value can never be older than its mark.

    While a rig change is held (beginHeldChange .. endHeldChange: a state restore, a preset load),
    changes are marked apart and wait for the transition fade's silent point (takeHeld). */
class ParameterWatch final : public ParameterSource
{
public:
    /** Message thread. A change of a parameter whose field is in `structural` or `lines` also
        marks that work for the engine's worker (takeWork) and wakes it. */
    ParameterWatch(juce::AudioProcessorValueTreeState& state, const std::vector<SnapshotField>& structural,
                   const std::vector<SnapshotField>& lines);
    ~ParameterWatch() override;

    Taken takeChanged(ParameterSnapshot& snapshot) noexcept override;
    Taken takeHeld(ParameterSnapshot& snapshot) noexcept override;
    void takeEverything(ParameterSnapshot& snapshot) noexcept override;
    Work takeWork() noexcept override;
    bool hasWorkPending() const noexcept override { return workMarks.load(std::memory_order_acquire) != 0; }
    void readNewest(ParameterSnapshot& snapshot) const noexcept override { readAll(snapshot); }
    bool isChangeHeld() const noexcept override { return (holdState.load(std::memory_order_acquire) & holdMask) != 0; }

    /** Any thread: every bound parameter's current value, the marks left as they are. */
    void readAll(ParameterSnapshot& snapshot) const noexcept;

    /** A rig change starts (any thread): values set until its end wait for the fade. Nests. */
    void beginHeldChange() noexcept { holdState.fetch_add(1, std::memory_order_acq_rel); }
    /** The rig change is complete: its values are ready for the fade's silent point once every
        value being set for it has been marked. */
    void endHeldChange() noexcept;
    /** During a rig change: every value counts as set for it, read afresh at its silent point. A
        change cut short by an exception may have stopped a value's listeners before its mark. */
    void holdEverything() noexcept;

    /** Any thread: every watched parameter's value as it stands, for countChangedSince. */
    std::vector<float> readValues() const;
    /** How many watched parameters stand at another value than in `before` (readValues): a value
        set again as it stood changes nothing, though setting it may tell the listeners. */
    int countChangedSince(const std::vector<float>& before) const noexcept;

    /** Ends a hold whose values may glide in as any value set now (a change too small to fade
        for): true when it is the only hold, no value is on its way into it and no earlier one's
        values still wait for a silent point; its values then go to the blocks' next take. False,
        changing nothing, otherwise: the caller ends it with endHeldChange and fades. */
    bool releaseHeldChange() noexcept;

    /** Any thread: asks the worker for a structural pass without a value (an impulse response
        unloaded). */
    void markStructureWork() noexcept { markWork(structureBit); }

    /** Tests only: runs in a mark that has joined a rig change's hold, before it records its value
        as held, on the thread that sets the value; a test ends the hold there. */
    std::function<void()> onMarkJoinedHold;

private:
    static constexpr unsigned char structureBit = 1, linesBit = 2;

    struct Entry
    {
        ParameterBinding binding;
        const std::atomic<float>* value;
        unsigned char work; // structureBit, linesBit
    };

    struct Watcher;

    void mark(std::size_t index) noexcept;
    void markWork(unsigned char work) noexcept;
    Taken storeMarked(ParameterSnapshot& snapshot, std::size_t word, std::uint64_t bits) const noexcept;

    static constexpr std::size_t numWords = 6; // 64 parameters a word
    static constexpr std::uint32_t liveWordBits = (1u << numWords) - 1;

    juce::AudioProcessorValueTreeState& state;
    std::vector<Entry> entries;
    std::vector<std::unique_ptr<Watcher>> watchers;
    std::array<std::atomic<std::uint64_t>, numWords> live {};
    std::array<std::atomic<std::uint64_t>, numWords> held {};
    // The holds of rig changes (low half) and the marks being made for one (high half), in one
    // word: a mark joins the hold it finds in the same step in which it finds it, and the hold's
    // values are ready once the last hold and the last such mark are both done.
    static constexpr std::uint32_t oneHeldMark = 1u << 16;
    static constexpr std::uint32_t holdMask = oneHeldMark - 1;
    std::atomic<std::uint32_t> holdState { 0 };
    std::atomic<unsigned char> workMarks { 0 };
};
} // namespace varn
