#pragma once

#include "core/ParameterSnapshot.h"

#include <atomic>
#include <cstdint>

namespace varn
{
class EngineWorker;
}

/** Where the engine's blocks take parameter values from: the processor's watch over its
    parameters (ParameterWatch). The engine asks at the start of every block, so a value the host
    sets between two blocks is played from the next one, in real time and offline, whether or not
    a message thread runs.

    Values set while a rig change is held (a state restore, a preset load) wait for the transition
    fade's silent point instead, where the engine takes them with takeHeld. */
class ParameterSource
{
public:
    /** What a take brought: any value, a value whose change needs work a block cannot do in real
        time (the oversampling factor, the cabinet, the dual microphones), a delay or reverb switched
        on or to another character (whose lines may still need mapping). */
    struct Taken
    {
        bool values = false;
        bool structure = false;
        bool lines = false;

        Taken& operator|=(const Taken& other) noexcept
        {
            values = values || other.values;
            structure = structure || other.structure;
            lines = lines || other.lines;
            return *this;
        }
    };

    /** Work a value's change asks of the engine's worker: a structural change, memory to map. */
    struct Work
    {
        bool structure = false;
        bool lines = false;

        explicit operator bool() const noexcept { return structure || lines; }
    };

    virtual ~ParameterSource() = default;

    /** Any thread, before any value is set: the worker woken when a value asking for work is
        set (null for none). */
    void setWorker(varn::EngineWorker* worker) noexcept { workerToWake.store(worker, std::memory_order_release); }

    /** The engine's worker (or a thread doing its work in its place): the work asked for since
        the last take. */
    virtual Work takeWork() noexcept = 0;
    /** Any thread: true when work was asked for and not taken yet. */
    virtual bool hasWorkPending() const noexcept = 0;
    /** Any thread but the audio thread: every value as it stands now, the marks left alone. */
    virtual void readNewest(ParameterSnapshot& snapshot) const noexcept = 0;
    /** Any thread: a rig change is setting its values (between its begin and end): they are not
        complete yet, and the change fits their structure itself once they are. */
    virtual bool isChangeHeld() const noexcept = 0;

    /** Audio thread, every block: one relaxed load. True when a value was set since the last take
        or values held for a fade are ready. */
    bool hasNews() const noexcept { return news.load(std::memory_order_relaxed) != 0; }

    /** True when a held rig change has ended and its values wait for the fade's silent point. */
    bool heldValuesReady() const noexcept { return (news.load(std::memory_order_relaxed) & heldReadyBit) != 0; }

    /** Audio thread (or a thread holding the engine's lock): stores the values set since the last
        take into the snapshot, leaving out those held for a fade. No lock, no allocation. */
    virtual Taken takeChanged(ParameterSnapshot& snapshot) noexcept = 0;

    /** The same for the values held for the fade (and ends the wait for them). */
    virtual Taken takeHeld(ParameterSnapshot& snapshot) noexcept = 0;

    /** Any thread, audio stopped or holding the lock: forgets every mark, then stores every value.
        Fields without a parameter keep what they hold. */
    virtual void takeEverything(ParameterSnapshot& snapshot) noexcept = 0;

protected:
    std::atomic<varn::EngineWorker*> workerToWake { nullptr };
    static constexpr std::uint32_t heldReadyBit = 1u << 31;
    // Bit w: word w of the change marks has marks; heldReadyBit: held values are ready.
    std::atomic<std::uint32_t> news { 0 };
};
