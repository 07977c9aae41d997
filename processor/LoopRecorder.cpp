#include "processor/LoopRecorder.h"

#include "engine/ZeroedStorage.h"

void LoopRecorder::prepare(double sampleRate)
{
    const std::lock_guard<std::mutex> guard(bufferLock);
    capacity = juce::jmax(0, static_cast<int>(maxLoopSeconds * sampleRate));
    if (loopBuffer.getNumChannels() != 1 || loopBuffer.getNumSamples() != capacity)
    {
        // A new loop comes zero-filled from the allocation, its pages left unmapped until the
        // first recording asks for them: a minute of samples is never written just to be
        // silent, nor held in memory by a player who never records.
        loopBuffer.setSize(1, capacity, false, true);
        loopMapped = false;
    }
    else if (recordedSinceClear > 0)
    {
        // Only what was recorded since the last clear holds anything.
        juce::FloatVectorOperations::clear(loopBuffer.getWritePointer(0), juce::jmin(recordedSinceClear, capacity));
    }
    recordedSinceClear = 0;

    recordIndex = 0;
    playIndex = 0;
    loopLength = 0;
    pendingResets.store(0, std::memory_order_relaxed);
    state.exchange(idle, std::memory_order_acq_rel);
}

void LoopRecorder::requestReset(int what, State newState) noexcept
{
    pendingResets.fetch_or(what, std::memory_order_release);
    state.exchange(newState, std::memory_order_acq_rel);
}

// Erasing needs no clearing of the samples: nothing past loopLength is ever played, and clearing
// 60 s of audio here would cost the audio thread a long pass over memory in one block.
void LoopRecorder::startRecording() noexcept
{
    const std::lock_guard<std::mutex> guard(bufferLock);
    // Before the request: the audio thread records only after it sees the new state.
    if (! loopMapped && capacity > 0)
    {
        Kordo::Engine::ZeroedStorage::mapNow(loopBuffer.getReadPointer(0), sizeof(float) * static_cast<size_t>(capacity));
        loopMapped = true;
    }
    requestReset(eraseLoop, recording);
}

void LoopRecorder::startPlayback() noexcept { requestReset(rewindPlayback, playing); }

void LoopRecorder::stopLooper() noexcept { state.exchange(idle, std::memory_order_acq_rel); }

void LoopRecorder::applyResetRequests() noexcept
{
    // A plain load first: the exchange is a locked instruction, and nearly every block has no
    // request. A request seen by neither is taken up by the next block, as one after the exchange.
    if (pendingResets.load(std::memory_order_acquire) == 0)
        return;
    const int resets = pendingResets.exchange(0, std::memory_order_acq_rel);
    if ((resets & eraseLoop) != 0)
    {
        recordIndex = 0;
        loopLength = 0;
    }
    if ((resets & rewindPlayback) != 0)
        playIndex = 0;
}

void LoopRecorder::processAnyState(float* samples, int count) noexcept
{
    // The state is read before the requests: a new state is always stored after its request, so
    // seeing the state guarantees seeing the request. A request that arrives with the old state
    // still showing is applied now and the new state is taken up next block.
    int current = state.load(std::memory_order_acquire);
    applyResetRequests();

    if (current == idle || samples == nullptr || count <= 0)
        return;

    float* loop = capacity > 0 ? loopBuffer.getWritePointer(0) : nullptr;

    for (int i = 0; i < count; ++i)
    {
        if (current == playing)
        {
            if (loopLength > 0)
            {
                if (playIndex >= loopLength)
                    playIndex = 0;
                samples[i] = loop[playIndex];
                if (++playIndex >= loopLength)
                    playIndex = 0;
            }
        }
        else if (current == recording)
        {
            if (recordIndex < capacity)
            {
                loop[recordIndex] = samples[i];
                loopLength = ++recordIndex;
                recordedSinceClear = juce::jmax(recordedSinceClear, recordIndex);
            }
            else
            {
                // Full: playback of the whole loop starts with the next sample. A transport press
                // that landed at this moment wins over the automatic switch.
                int expected = recording;
                if (! state.compare_exchange_strong(expected, playing, std::memory_order_acq_rel))
                    return;
                playIndex = 0;
                current = playing;
            }
        }
        else
        {
            return;
        }
    }
}
