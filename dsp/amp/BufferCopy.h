#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <limits>

namespace Kordo::Engine
{
/** dest := source x gain over samples 0 .. n-1 of every channel both buffers have, keeping the
    framework's is-clear flags honest: a source marked clear only clears a destination that is not
    already marked clear, so downstream nodes can still skip silent inputs. At most maxChannels
    channels are copied, from the first. */
inline void copyScaled(const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& dest, int n, float gain,
                       int maxChannels = std::numeric_limits<int>::max()) noexcept
{
    const int channels = std::min({ source.getNumChannels(), dest.getNumChannels(), maxChannels });
    // The few samples of a split host block: the framework's scaled copy costs more in its call
    // than in its multiplies, which a plain loop does alike (a zero gain keeps the framework's
    // path, which leaves a destination flagged clear untouched).
    constexpr int shortBlock = 16;
    if (n > 0 && n < shortBlock && gain != 0.0f && ! source.hasBeenCleared())
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            const float* in = source.getReadPointer(ch);
            float* out = dest.getWritePointer(ch);
            for (int i = 0; i < n; ++i)
                out[i] = in[i] * gain;
        }
        return;
    }
    for (int ch = 0; ch < channels; ++ch)
    {
        if (source.hasBeenCleared())
            dest.clear(ch, 0, n);
        else
            dest.copyFrom(ch, 0, source.getReadPointer(ch), n, gain);
    }
}
} // namespace Kordo::Engine
