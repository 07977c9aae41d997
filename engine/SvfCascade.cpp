#include "engine/SvfCascade.h"

#include "engine/VectorClones.h"

#include <cmath>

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

namespace
{
// A product kept apart from the sum it feeds: where the processor has fused multiply-adds, the
// other product of that sum is then the one fused, as in processShort's build of the same sums.
VARN_INLINE_INTO_CLONES float unfused(float product) noexcept
{
#if defined(__GNUC__)
    asm("" : "+x"(product));
#endif
    return product;
}

// One filter's step on a sample held in a register: the arithmetic of processShort for one
// sample, rounded alike. False, with nothing changed, where the step meets a non-finite value
// and the filter's careful path is to run instead.
VARN_INLINE_INTO_CLONES bool stepHeldSample(MultiModeSvf& f, float& x) noexcept
{
    f.refreshOctave();
    const auto& o = f.octave;
    const float in = x;
    float a = f.s1, b = f.s2;
    const float y = in * o.fromInput[0][0] + (a * o.fromS1[0] + unfused(b * o.fromS2[0]));
    const float d1 = in * o.stepS1FromIn + (a * o.stepS1FromS1 + unfused(b * o.stepS1FromS2));
    const float d2 = in * o.stepS2FromIn + (a * o.stepS2FromS1 + unfused(b * o.stepS2FromS2));
    a += d1;
    b += d2;
    if (! (std::isfinite(a) && std::isfinite(b)))
        return false;
    SvfRecurrence::flushTinyStates(a, b);
    f.s1 = a;
    f.s2 = b;
    x = y;
    return true;
}
} // namespace

// The sample stays in a register from filter to filter: through memory, each filter's input
// would wait for the last one's store to be forwarded, and a chain of them is one long wait.
// Filters at 0 dB and non-finite steps take the filter's own path, through the sample's memory.
VARN_VECTOR_CLONES void processSvfCascadeOne(MultiModeSvf* const* filters, int numFilters, float* sample) noexcept
{
    float x = *sample;
    for (int m = 0; m < numFilters; ++m)
    {
        MultiModeSvf* const f = filters[m];
        if (f == nullptr)
            continue;
        if (! f->passesUnchanged() && stepHeldSample(*f, x))
            continue;
        *sample = x;
        f->processShort(sample, 1);
        x = *sample;
    }
    *sample = x;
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
