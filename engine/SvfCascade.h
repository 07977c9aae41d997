#pragma once

#include "engine/MultiModeSvf.h"

namespace Kordo::Engine
{
/** Runs filters one after the other over a block, as their own process calls in that order would,
    but in a single pass over the samples.

    One filter's recurrence is a chain of dependent arithmetic, so a lone filter keeps the
    processor waiting on every sample; the recurrences of a chain of filters are independent of
    one another, and run side by side, they cost little more than the longest one. The result
    equals the separate calls up to rounding; non-finite samples, 0 dB bells and shelves and tiny
    states are treated as process treats them. No allocation. */
void processSvfCascade(MultiModeSvf* const* filters, int numFilters, float* samples, int count) noexcept;

template <int N>
void processSvfCascade(MultiModeSvf* const (&filters)[N], float* samples, int count) noexcept
{
    processSvfCascade(filters, N, samples, count);
}

/** Runs independent filters, each over its own signal of count samples, in a single pass: the
    same gain as for a chain, for filters that work on different signals at the same time (the
    stages of a pipeline). Equals their own process calls up to rounding. At most 8 filters; no
    null entries. No allocation. */
void processSvfSideBySide(MultiModeSvf* const* filters, float* const* signals, int numFilters, int count) noexcept;
} // namespace Kordo::Engine
