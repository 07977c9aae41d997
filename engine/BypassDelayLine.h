#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>

namespace Kordo::Engine
{
/** The input of the last blocks, kept so that a bypassed block hands the host its input delayed
    by the latency the host compensates: a bypassed track then plays in time with the others, and
    switching bypass on or off keeps the signal where it was. Every block writes its input here,
    bypassed or not, so the first bypassed block already has the samples it must play. */
class BypassDelayLine
{
public:
    /** A power of two well above the largest latency the graph has (two oversampled nodes). */
    static constexpr int capacity = 1024;
    static constexpr int maxLatency = capacity / 2;

    /** Off the audio thread (audio stopped): silence, and the memory written before a block does. */
    void clear() noexcept
    {
        for (auto& line : lines)
            line.fill(0.0f);
        writePosition = 0;
    }

    /** Audio thread: keeps the block's input. */
    void write(const juce::AudioBuffer<float>& buffer, int numSamples) noexcept { writeFrom(buffer, 0, numSamples); }

    /** Audio thread: keeps the block's input and replaces it with the input of `latency` samples
        before. */
    void writeAndDelay(juce::AudioBuffer<float>& buffer, int numSamples, int latency) noexcept
    {
        latency = juce::jlimit(0, maxLatency, latency);
        const int channels = std::min(buffer.getNumChannels(), maxChannels);
        // Pieces no longer than what the line holds beyond the latency: each is written whole
        // before it is read back, and its oldest sample is still there.
        const int piece = capacity - latency;
        for (int done = 0; done < numSamples;)
        {
            const int n = std::min(piece, numSamples - done);
            const int start = writePosition;
            writeFrom(buffer, done, n);
            for (int ch = 0; ch < channels; ++ch)
            {
                float* out = buffer.getWritePointer(ch) + done;
                const float* line = lines[(size_t) ch].data();
                int read = (start - latency) & mask;
                for (int i = 0; i < n; ++i, read = (read + 1) & mask)
                    out[i] = line[read];
            }
            done += n;
        }
    }

private:
    void writeFrom(const juce::AudioBuffer<float>& buffer, int offset, int numSamples) noexcept
    {
        // Only the newest samples a line holds can ever be read back: the rest of a long block
        // is passed over.
        if (numSamples > capacity)
        {
            const int passedOver = numSamples - capacity;
            offset += passedOver;
            writePosition = (writePosition + passedOver) & mask;
            numSamples = capacity;
        }
        const int channels = std::min(buffer.getNumChannels(), maxChannels);
        for (int ch = 0; ch < channels; ++ch)
        {
            const float* in = buffer.getReadPointer(ch) + offset;
            float* line = lines[(size_t) ch].data();
            if (numSamples < 16)
            {
                // A few samples (split host blocks) as plain stores around the ring: a library
                // copy would cost more in its call than in its work.
                for (int i = 0, at = writePosition; i < numSamples; ++i, at = (at + 1) & mask)
                    line[at] = in[i];
            }
            else
            {
                // At most two runs: up to the end of the line, then from its start.
                const int first = std::min(numSamples, capacity - writePosition);
                std::copy_n(in, first, line + writePosition);
                std::copy_n(in + first, numSamples - first, line);
            }
        }
        writePosition = (writePosition + numSamples) & mask;
    }

    static constexpr int maxChannels = 2;
    static constexpr int mask = capacity - 1;

    std::array<std::array<float, capacity>, maxChannels> lines {};
    int writePosition = 0;
};
} // namespace Kordo::Engine
