#pragma once

#include "dsp/amp/ParametricPreamp.h"

namespace Kordo::DSP
{
/** Runs the first numStages clip stages over a block as the stages one after another would
    (every stage's input but the first scaled by pad, each stage's low-pass where it is on), but as
    a pipeline over long blocks: while stage j works on one piece of the block, stage j + 1 works
    on the piece before it, so each piece is still in the cache for the next stage. A block of one
    piece runs stage after stage.
    drives, when not null, holds the drive of every sample of the block for every stage (a drive
    on its way to a new setting); null runs each stage at its own drive. No allocation. */
void processClipStagesPipelined(ClipStage* stages, int numStages, float pad, float* samples, int numSamples,
                                const float* drives = nullptr) noexcept;
} // namespace Kordo::DSP
