#pragma once

#include "engine/MultiModeSvf.h"

namespace Kordo::Engine
{
/** Runs filters one after the other over a block, exactly as their own process calls in that
    order; null entries are skipped. No allocation. */
void processSvfCascade(MultiModeSvf* const* filters, int numFilters, float* samples, int count) noexcept;

template <int N>
void processSvfCascade(MultiModeSvf* const (&filters)[N], float* samples, int count) noexcept
{
    processSvfCascade(filters, N, samples, count);
}

/** Runs independent filters, each over its own signal of count samples, exactly as their own
    process calls. No null entries. No allocation. */
void processSvfSideBySide(MultiModeSvf* const* filters, float* const* signals, int numFilters, int count) noexcept;

/** processSvfCascade and processSvfSideBySide for one sample (a 1-sample host block), the same
    samples: callers that know their block is one sample long skip the count's checks and loops. */
void processSvfCascadeOne(MultiModeSvf* const* filters, int numFilters, float* sample) noexcept;
void processSvfSideBySideOne(MultiModeSvf* const* filters, float* const* signals, int numFilters) noexcept;
} // namespace Kordo::Engine
