#pragma once

#include "core/SnapshotField.h"
#include "processor/ParameterPush.h"
#include "processor/ParameterSource.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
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
    /** Message thread. Changes of parameters whose field is in `structural` or `lines` are also
        marked for the message thread's work (takeStructureWork, takeLineWork). */
    ParameterWatch(juce::AudioProcessorValueTreeState& state, const std::vector<SnapshotField>& structural,
                   const std::vector<SnapshotField>& lines);
    ~ParameterWatch() override;

    Taken takeChanged(ParameterSnapshot& snapshot) noexcept override;
    Taken takeHeld(ParameterSnapshot& snapshot) noexcept override;
    void takeEverything(ParameterSnapshot& snapshot) noexcept override;

    /** Any thread: every bound parameter's current value, the marks left as they are. */
    void readAll(ParameterSnapshot& snapshot) const noexcept;

    /** A rig change starts (any thread): values set until its end wait for the fade. Nests. */
    void beginHeldChange() noexcept { holdDepth.fetch_add(1, std::memory_order_acq_rel); }
    /** The rig change is complete: its values are ready for the fade's silent point. */
    void endHeldChange() noexcept;

    /** Message thread: true once after a value was set that needs a structural change or lines
        mapped; markStructureWork asks for the structural pass without a value (an impulse
        response unloaded). */
    bool takeStructureWork() noexcept { return structureWork.exchange(false, std::memory_order_acq_rel); }
    bool takeLineWork() noexcept { return lineWork.exchange(false, std::memory_order_acq_rel); }
    void markStructureWork() noexcept { structureWork.store(true, std::memory_order_release); }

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
    Taken storeMarked(ParameterSnapshot& snapshot, std::size_t word, std::uint64_t bits) const noexcept;

    static constexpr std::size_t numWords = 6; // 64 parameters a word
    static constexpr std::uint32_t liveWordBits = (1u << numWords) - 1;

    juce::AudioProcessorValueTreeState& state;
    std::vector<Entry> entries;
    std::vector<std::unique_ptr<Watcher>> watchers;
    std::array<std::atomic<std::uint64_t>, numWords> live {};
    std::array<std::atomic<std::uint64_t>, numWords> held {};
    std::atomic<int> holdDepth { 0 };
    std::atomic<bool> structureWork { false }, lineWork { false };
};
} // namespace varn
