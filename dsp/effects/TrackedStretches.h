#pragma once

#include "dsp/effects/PeriodTracker.h"

#include <algorithm>

namespace Kordo::DSP
{
/** Feeds a block to a tracker and renders it in stretches between the tracker's answers: each
    stretch runs with the pitch known when it starts, and an answer lands in hz and confidence
    for the next one. The tracker searches on its own grid of input samples, so the output is the
    same whatever blocks the host sends. */
template <typename Stretch>
inline void processBetweenAnswers(PeriodTracker& tracker, float* samples, int numSamples, float& hz,
                                  float& confidence, Stretch&& processStretch) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        const int run = std::min(numSamples - done, tracker.samplesUntilAnswer());
        tracker.pushSamples(samples + done, run);
        processStretch(samples + done, run);
        done += run;
        PeriodTracker::Answer found;
        if (tracker.takeAnswer(found))
        {
            hz = found.hz;
            confidence = found.confidence;
        }
    }
}
} // namespace Kordo::DSP
