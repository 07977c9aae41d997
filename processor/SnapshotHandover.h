#pragma once

#include "core/ParameterSnapshot.h"

#include <array>
#include <atomic>
#include <mutex>

/** Hands parameter snapshots from the threads that push them to the audio thread without a lock
    the audio thread could wait on: three records, one being written, one waiting, one being
    read; publishing and taking each swap one index atomically. Only the newest waiting record
    is ever read, so a burst of pushes between two blocks costs the audio thread one copy.

    Writers may be on any thread (the host may restore state from its own); they queue on a mutex
    of their own, which the audio thread never touches. */
class SnapshotHandover
{
public:
    struct Entry
    {
        ParameterSnapshot snapshot;
        float bpm = 0.0f;         // tempo of the push; 0 keeps the engine's
        bool waitForFade = false; // hold the values back until the transition fade is silent
    };

    /** Any thread but the audio thread. */
    void publish(const ParameterSnapshot& snapshot, float bpm, bool waitForFade)
    {
        const std::lock_guard<std::mutex> writers(writerMutex);
        auto& entry = entries[(size_t) writeIndex];
        entry.snapshot = snapshot;
        entry.bpm = bpm;
        entry.waitForFade = waitForFade;
        writeIndex = waiting.exchange(writeIndex | freshFlag, std::memory_order_acq_rel) & indexMask;
    }

    /** Audio thread: the newest published entry if one arrived since the last call, else null.
        The entry stays valid until the next call. */
    const Entry* take() noexcept
    {
        if ((waiting.load(std::memory_order_relaxed) & freshFlag) == 0)
            return nullptr;
        readIndex = waiting.exchange(readIndex, std::memory_order_acq_rel) & indexMask;
        return &entries[(size_t) readIndex];
    }

private:
    static constexpr int freshFlag = 4;
    static constexpr int indexMask = 3;

    std::array<Entry, 3> entries {};
    std::mutex writerMutex;
    int writeIndex = 0;              // writers only, under writerMutex
    std::atomic<int> waiting { 1 };  // index of the waiting entry, plus freshFlag when unread
    int readIndex = 2;               // audio thread only
};
