#include "engine/SvfCascade.h"

#include "engine/VectorClones.h"

namespace Kordo::Engine
{
// Each filter already runs eight samples side by side (MultiModeSvf::process), which leaves its
// recurrence's wait hidden behind independent work; filter after filter over the block is then
// cheaper than any interleaving of the filters sample by sample, and equals their own calls
// exactly.

namespace
{
// Short blocks: the filters' steps built in here, for processors with fused multiply-adds as well.
VARN_VECTOR_CLONES void runShortSideBySide(MultiModeSvf* const* filters, float* const* signals, int numFilters, int count) noexcept
{
    for (int m = 0; m < numFilters; ++m)
        filters[m]->processShort(signals[m], count);
}

VARN_VECTOR_CLONES void runShortCascade(MultiModeSvf* const* filters, int numFilters, float* samples, int count) noexcept
{
    for (int m = 0; m < numFilters; ++m)
        if (filters[m] != nullptr)
            filters[m]->processShort(samples, count);
}
} // namespace

void processSvfSideBySide(MultiModeSvf* const* filters, float* const* signals, int numFilters, int count) noexcept
{
    if (filters == nullptr || signals == nullptr || count <= 0)
        return;
    if (count < MultiModeSvf::shortLength)
    {
        runShortSideBySide(filters, signals, numFilters, count);
        return;
    }
    for (int m = 0; m < numFilters; ++m)
        filters[m]->process(signals[m], count);
}

void processSvfCascade(MultiModeSvf* const* filters, int numFilters, float* samples, int count) noexcept
{
    if (filters == nullptr || samples == nullptr || count <= 0)
        return;
    // Null entries stand for filters switched off.
    if (count < MultiModeSvf::shortLength)
    {
        runShortCascade(filters, numFilters, samples, count);
        return;
    }
    for (int m = 0; m < numFilters; ++m)
        if (filters[m] != nullptr)
            filters[m]->process(samples, count);
}
} // namespace Kordo::Engine
