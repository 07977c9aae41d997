#include "engine/SvfCascade.h"

namespace Kordo::Engine
{
// Each filter already runs eight samples side by side (MultiModeSvf::process), which leaves its
// recurrence's wait hidden behind independent work; filter after filter over the block is then
// cheaper than any interleaving of the filters sample by sample, and equals their own calls
// exactly.

void processSvfSideBySide(MultiModeSvf* const* filters, float* const* signals, int numFilters, int count) noexcept
{
    if (filters == nullptr || signals == nullptr || count <= 0)
        return;
    for (int m = 0; m < numFilters; ++m)
        filters[m]->process(signals[m], count);
}

void processSvfCascade(MultiModeSvf* const* filters, int numFilters, float* samples, int count) noexcept
{
    if (filters == nullptr || samples == nullptr || count <= 0)
        return;
    // Null entries stand for filters switched off.
    for (int m = 0; m < numFilters; ++m)
        if (filters[m] != nullptr)
            filters[m]->process(samples, count);
}
} // namespace Kordo::Engine
