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
        // Sample by sample around the ring: a host splitting its blocks into single samples pays
        // a store per channel, not a library copy's call.
        const int channels = std::min(buffer.getNumChannels(), maxChannels);
        for (int ch = 0; ch < channels; ++ch)
        {
            const float* in = buffer.getReadPointer(ch) + offset;
            float* line = lines[(size_t) ch].data();
            for (int i = 0, at = writePosition; i < numSamples; ++i, at = (at + 1) & mask)
                line[at] = in[i];
        }
        writePosition = (writePosition + numSamples) & mask;
    }

    static constexpr int maxChannels = 2;
    static constexpr int mask = capacity - 1;

    std::array<std::array<float, capacity>, maxChannels> lines {};
    int writePosition = 0;
};
} // namespace Kordo::Engine
