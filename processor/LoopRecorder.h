#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <mutex>

/** The looper: records the engine's mono work buffer into a loop of up to 60 seconds and plays it
    back in place of the input. Owned by value by the engine.

    Threads: the transport buttons call startRecording, startPlayback and stopLooper on the message
    thread while process runs on the audio thread. The controls never touch the loop buffer or the
    positions; they leave a reset request and then change the state, and the audio thread carries
    out the request at the start of its next block. So the loop and its positions belong to the
    audio thread alone (and to prepare, which runs while audio is stopped); the one exception is
    startRecording mapping a new loop's memory before recording can reach it, which writes no
    sample. */
class LoopRecorder
{
public:
    enum State : int
    {
        idle = 0,
        recording = 1,
        playing = 2
    };

    static constexpr double maxLoopSeconds = 60.0;

    LoopRecorder() = default;

    /** Message thread, audio stopped: sizes the loop for 60 s at the rate (allocating only when the
        size changes), erases it and returns the looper to idle. */
    void prepare(double sampleRate);

    /** Audio thread, once per block, in place: records the samples or replaces them with the loop. */
    void process(float* samples, int count) noexcept
    {
        // Nearly every block: an idle looper with no request waiting, read in the order the full
        // step reads them. Anything else takes the full step.
        if (state.load(std::memory_order_acquire) == idle && pendingResets.load(std::memory_order_acquire) == 0)
            return;
        processAnyState(samples, count);
    }

    /** Message thread: erases the loop and starts recording it. The first time after prepare
        sized a new loop, its memory is mapped first (see ZeroedStorage::mapNow), so recording
        takes no page fault on the audio thread; that costs this call a few milliseconds once. */
    void startRecording() noexcept;
    /** Message thread: plays the loop from its start (an empty loop lets the input through). */
    void startPlayback() noexcept;
    /** Message thread: stops; the loop stays and can be played again. */
    void stopLooper() noexcept;

    /** Any thread: 0 idle, 1 recording, 2 playing. The audio thread moves 1 to 2 by itself when the
        loop is full. */
    int getState() const noexcept { return state.load(std::memory_order_acquire); }

    int getCapacity() const noexcept { return capacity; }
    /** Audio thread (or while audio is stopped): samples recorded so far. */
    int getLoopLength() const noexcept { return loopLength; }

private:
    enum ResetRequest : int
    {
        eraseLoop = 1,
        rewindPlayback = 2
    };

    void requestReset(int what, State newState) noexcept;
    void applyResetRequests() noexcept;
    void processAnyState(float* samples, int count) noexcept;

    juce::AudioBuffer<float> loopBuffer;
    // Held by prepare while it sizes the loop and by startRecording while it maps it: two
    // threads off the audio thread must not map memory that is being given back.
    std::mutex bufferLock;
    bool loopMapped = false; // under bufferLock
    int capacity = 0;
    int recordIndex = 0;
    int playIndex = 0;
    int loopLength = 0;
    int recordedSinceClear = 0; // samples at the start of the loop written since it was last cleared
    std::atomic<int> state { idle };
    // Written before the state, read after it: an audio block that sees a new state also sees the
    // reset that belongs to it.
    std::atomic<int> pendingResets { 0 };
};
