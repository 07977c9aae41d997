#pragma once

#include "dsp/amp/ParametricPreamp.h"

namespace Kordo::DSP
{
/** Runs the first numStages clip stages over a block, each with its low-pass on, as the stages
    one after another would (every stage's input but the first scaled by pad), but as a pipeline:
    while stage j works on one piece of the block, stage j + 1 works on the piece before it. The
    stages' low-pass recurrences are then independent of one another and run side by side, where
    stage after stage each would keep the processor waiting on every sample. No allocation. */
void processClipStagesPipelined(ClipStage* stages, int numStages, float pad, float* samples, int numSamples) noexcept;
} // namespace Kordo::DSP
