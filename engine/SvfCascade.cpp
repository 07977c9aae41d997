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
// One sample (a 1-sample host block) and four (one at 4x) are built with their count known, so
// each step is straight code without loops; a Fixed count above 0 stands for count.
template <int Fixed>
VARN_INLINE_INTO_CLONES void sideBySide(MultiModeSvf* const* filters, float* const* signals, int numFilters, int count) noexcept
{
    for (int m = 0; m < numFilters; ++m)
        filters[m]->processShort(signals[m], Fixed > 0 ? Fixed : count);
}

template <int Fixed>
VARN_INLINE_INTO_CLONES void cascade(MultiModeSvf* const* filters, int numFilters, float* samples, int count) noexcept
{
    for (int m = 0; m < numFilters; ++m)
        if (filters[m] != nullptr)
            filters[m]->processShort(samples, Fixed > 0 ? Fixed : count);
}

VARN_VECTOR_CLONES void runShortSideBySide(MultiModeSvf* const* filters, float* const* signals, int numFilters, int count) noexcept
{
    if (count == 1)
        sideBySide<1>(filters, signals, numFilters, count);
    else if (count == 4)
        sideBySide<4>(filters, signals, numFilters, count);
    else
        sideBySide<0>(filters, signals, numFilters, count);
}

VARN_VECTOR_CLONES void runShortCascade(MultiModeSvf* const* filters, int numFilters, float* samples, int count) noexcept
{
    if (count == 1)
        cascade<1>(filters, numFilters, samples, count);
    else if (count == 4)
        cascade<4>(filters, numFilters, samples, count);
    else
        cascade<0>(filters, numFilters, samples, count);
}
} // namespace

// One sample: the filters' steps are a few dozen instructions, so levels of calls, the count's
// checks and the loops' set-up around them cost as much again. The steps are built here, in the
// processor's build of this function, as the short blocks' are: the same samples either way.
VARN_VECTOR_CLONES void processSvfSideBySideOne(MultiModeSvf* const* filters, float* const* signals, int numFilters) noexcept
{
    sideBySide<1>(filters, signals, numFilters, 1);
}

VARN_VECTOR_CLONES void processSvfCascadeOne(MultiModeSvf* const* filters, int numFilters, float* sample) noexcept
{
    cascade<1>(filters, numFilters, sample, 1);
}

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
