#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace Kordo::Engine
{
/** Clears a node's input buffer only as far as blocks have written into it. The buffer is sized
    for the prepared block, but a host that then sends smaller blocks (16 samples, or single
    samples at automation points) only ever fills the first few; clearing all of it for every
    block made per-sample cost grow with the prepared size. */
class InputClearing
{
public:
    /** Called with every block the node processes: the graph wrote at most this many samples. */
    void noteBlock(int numSamples) noexcept { used = std::max(used, numSamples); }

    void clear(juce::AudioBuffer<float>& input) noexcept
    {
        if (used <= 0 || used >= input.getNumSamples())
        {
            input.clear(); // nothing known, or all of it: the framework keeps its is-clear flag
        }
        else if (! input.hasBeenCleared())
        {
            // A plain loop: for the few samples of a split block the framework's clear costs
            // more in its call than in its stores.
            for (int ch = 0; ch < input.getNumChannels(); ++ch)
            {
                float* x = input.getWritePointer(ch);
                for (int i = 0; i < used; ++i)
                    x[i] = 0.0f;
            }
        }
        used = 0;
    }

private:
    int used = 0;
};
} // namespace Kordo::Engine
