#pragma once

#include "dsp/amp/IirFilterPair.h"

#include <array>

namespace Kordo::DSP
{
/** The profiler's eight re-voicing stages in series over a block of one channel, in place. Each
    stage's recursion waits on its own result of the sample before, a chain of four dependent
    operations, but not on the stages after it: stage k can take sample i while stage k + 1 takes
    sample i - 1. So one step of eight lanes moves every stage on by a sample, where taking the
    stages one after another per sample costs eight times the arithmetic. Every lane runs its
    stage's own operations in their order (those of IirFilterPair::processLeft), so the samples
    and the states are the same bits. rightStates picks the stages' right states instead of their
    left. */
void runStaggeredCascade(const std::array<IirFilterPair*, 8>& stages, float* samples, int n, bool rightStates) noexcept;
} // namespace Kordo::DSP
