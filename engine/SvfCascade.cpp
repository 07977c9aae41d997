#include "engine/SvfCascade.h"

#include "engine/FastMath.h"
#include "engine/VectorClones.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace Kordo::Engine
{
namespace
{
// As in MultiModeSvf::process: pieces short enough that one which meets a non-finite value is
// cheap to filter again the careful way, from a copy of its input on the stack.
constexpr int pieceLength = 64;
constexpr int maxFused = 8;
constexpr float stateFloor = 1.0e-18f;

/** One filter's output as a mix of input, band-pass and low-pass (the high-pass is
    x - k bp - lp), so that filters of every response run in one loop without a branch. */
struct Mix
{
    float g = 0.0f, a1 = 0.0f, x = 0.0f, bp = 0.0f, lp = 0.0f;
};

Mix mixFor(const MultiModeSvf& f) noexcept
{
    Mix m;
    m.g = f.g;
    m.a1 = f.a1;
    const float k = f.k, A = f.A;
    switch (f.response)
    {
        case MultiModeSvf::highPass:  m.x = 1.0f; m.bp = -k; m.lp = -1.0f; break;
        case MultiModeSvf::bandPass:  m.bp = 1.0f; break;
        case MultiModeSvf::notch:     m.x = 1.0f; m.bp = -k; break;
        case MultiModeSvf::bell:      m.x = 1.0f; m.bp = (A - 1.0f) * k; break;
        case MultiModeSvf::lowShelf:  m.x = 1.0f; m.lp = A - 1.0f; break;
        case MultiModeSvf::highShelf: m.x = A; m.bp = (1.0f - A) * k; m.lp = 1.0f - A; break;
        case MultiModeSvf::allPass:   m.x = 1.0f; m.bp = -2.0f * k; break;
        default:                      m.lp = 1.0f; break; // low-pass, and responses outside the table
    }
    return m;
}

template <int N>
VARN_INLINE_INTO_CLONES void runFused(const Mix* mixes, MultiModeSvf* const* filters, float* x, int n) noexcept
{
    float s1[N], s2[N];
    for (int m = 0; m < N; ++m)
    {
        s1[m] = filters[m]->s1;
        s2[m] = filters[m]->s2;
    }
    for (int i = 0; i < n; ++i)
    {
        float v = x[i];
        for (int m = 0; m < N; ++m)
        {
            const Mix& c = mixes[m];
            const float bp = ((v - s2[m]) * c.g + s1[m]) * c.a1;
            const float lp = c.g * bp + s2[m];
            s1[m] = 2.0f * bp - s1[m];
            s2[m] = 2.0f * lp - s2[m];
            v = c.x * v + c.bp * bp + c.lp * lp;
        }
        x[i] = v;
    }
    for (int m = 0; m < N; ++m)
    {
        filters[m]->s1 = s1[m];
        filters[m]->s2 = s2[m];
    }
}

/** The same recurrences, each filter on its own signal. */
template <int N>
VARN_INLINE_INTO_CLONES void runSideBySide(const Mix* mixes, MultiModeSvf* const* filters, float* const* x, int offset, int n) noexcept
{
    float s1[N], s2[N];
    for (int m = 0; m < N; ++m)
    {
        s1[m] = filters[m]->s1;
        s2[m] = filters[m]->s2;
    }
    for (int i = offset; i < offset + n; ++i)
    {
        for (int m = 0; m < N; ++m)
        {
            const Mix& c = mixes[m];
            const float v = x[m][i];
            const float bp = ((v - s2[m]) * c.g + s1[m]) * c.a1;
            const float lp = c.g * bp + s2[m];
            s1[m] = 2.0f * bp - s1[m];
            s2[m] = 2.0f * lp - s2[m];
            x[m][i] = c.x * v + c.bp * bp + c.lp * lp;
        }
    }
    for (int m = 0; m < N; ++m)
    {
        filters[m]->s1 = s1[m];
        filters[m]->s2 = s2[m];
    }
}

/** Calls run.template operator()<n>() for a count of 1 .. maxFused known at compile time. */
template <typename Run>
VARN_INLINE_INTO_CLONES void withCount(int numActive, Run&& run) noexcept
{
    switch (numActive)
    {
        case 1: run(std::integral_constant<int, 1> {}); break;
        case 2: run(std::integral_constant<int, 2> {}); break;
        case 3: run(std::integral_constant<int, 3> {}); break;
        case 4: run(std::integral_constant<int, 4> {}); break;
        case 5: run(std::integral_constant<int, 5> {}); break;
        case 6: run(std::integral_constant<int, 6> {}); break;
        case 7: run(std::integral_constant<int, 7> {}); break;
        default: run(std::integral_constant<int, 8> {}); break;
    }
}

bool statesFinite(MultiModeSvf* const* filters, int n) noexcept
{
    bool finite = true;
    for (int m = 0; m < n; ++m)
        finite = finite && std::isfinite(filters[m]->s1) && std::isfinite(filters[m]->s2);
    return finite;
}

void flushTinyStates(MultiModeSvf& f) noexcept
{
    if (std::abs(f.s1) < stateFloor) f.s1 = 0.0f;
    if (std::abs(f.s2) < stateFloor) f.s2 = 0.0f;
}

/** At most maxFused filters, none of them null. Built for processors with fused multiply-adds as
    well: a fused multiply-add shortens each recurrence's chain of dependent arithmetic by a third. */
VARN_VECTOR_CLONES void processGroup(MultiModeSvf* const* filters, int numFilters, float* samples, int count) noexcept
{
    MultiModeSvf* active[maxFused];
    Mix mixes[maxFused];
    int numActive = 0;
    for (int m = 0; m < numFilters; ++m)
    {
        auto* f = filters[m];
        if (f->passesUnchanged())
        {
            f->reset(); // as its own process would leave it
            continue;
        }
        mixes[numActive] = mixFor(*f);
        active[numActive++] = f;
    }

    if (numActive == 0)
    {
        // Only the scrubbing of non-finite samples is left to do.
        for (int m = 0; m < numFilters; ++m)
            filters[m]->process(samples, count);
        return;
    }

    float input[pieceLength];
    float s1Before[maxFused], s2Before[maxFused];
    for (int start = 0; start < count; start += pieceLength)
    {
        const int n = std::min(pieceLength, count - start);
        float* x = samples + start;
        std::copy(x, x + n, input);
        for (int m = 0; m < numActive; ++m)
        {
            s1Before[m] = active[m]->s1;
            s2Before[m] = active[m]->s2;
        }

        withCount(numActive, [&](auto size) { runFused<decltype(size)::value>(mixes, active, x, n); });

        // A non-finite value anywhere in the piece leaves a non-finite state or output behind it;
        // only then is the piece filtered again, filter by filter, the careful way.
        if (! statesFinite(active, numActive) || anyNonFinite(x, n))
        {
            for (int m = 0; m < numActive; ++m)
            {
                active[m]->s1 = s1Before[m];
                active[m]->s2 = s2Before[m];
            }
            std::copy(input, input + n, x);
            for (int m = 0; m < numFilters; ++m)
                filters[m]->process(x, n);
        }
        for (int m = 0; m < numActive; ++m)
            flushTinyStates(*active[m]);
    }
}
} // namespace

VARN_VECTOR_CLONES void processSvfSideBySide(MultiModeSvf* const* filters, float* const* signals, int numFilters, int count) noexcept
{
    if (numFilters <= 0 || count <= 0)
        return;
    if (numFilters > maxFused)
    {
        for (int m = 0; m < numFilters; ++m)
            filters[m]->process(signals[m], count);
        return;
    }

    Mix mixes[maxFused];
    for (int m = 0; m < numFilters; ++m)
    {
        if (filters[m]->passesUnchanged())
        {
            // A rare case, and the per-filter path already costs nothing for it.
            for (int f = 0; f < numFilters; ++f)
                filters[f]->process(signals[f], count);
            return;
        }
        mixes[m] = mixFor(*filters[m]);
    }

    float input[maxFused][pieceLength];
    float s1Before[maxFused], s2Before[maxFused];
    for (int start = 0; start < count; start += pieceLength)
    {
        const int n = std::min(pieceLength, count - start);
        for (int m = 0; m < numFilters; ++m)
        {
            std::copy(signals[m] + start, signals[m] + start + n, input[m]);
            s1Before[m] = filters[m]->s1;
            s2Before[m] = filters[m]->s2;
        }

        withCount(numFilters, [&](auto size) { runSideBySide<decltype(size)::value>(mixes, filters, signals, start, n); });

        bool finite = statesFinite(filters, numFilters);
        for (int m = 0; m < numFilters && finite; ++m)
            finite = ! anyNonFinite(signals[m] + start, n);
        if (! finite)
        {
            for (int m = 0; m < numFilters; ++m)
            {
                filters[m]->s1 = s1Before[m];
                filters[m]->s2 = s2Before[m];
                std::copy(input[m], input[m] + n, signals[m] + start);
                filters[m]->process(signals[m] + start, n);
            }
        }
        for (int m = 0; m < numFilters; ++m)
            flushTinyStates(*filters[m]);
    }
}

void processSvfCascade(MultiModeSvf* const* filters, int numFilters, float* samples, int count) noexcept
{
    if (filters == nullptr || samples == nullptr || count <= 0)
        return;

    // Null entries stand for filters switched off; more filters than one loop holds run as
    // consecutive groups, each over the whole block (every filter is causal, so the order of the
    // work does not matter, only the order of the filters).
    MultiModeSvf* group[maxFused];
    int inGroup = 0;
    for (int m = 0; m < numFilters; ++m)
    {
        if (filters[m] == nullptr)
            continue;
        group[inGroup++] = filters[m];
        if (inGroup == maxFused)
        {
            processGroup(group, inGroup, samples, count);
            inGroup = 0;
        }
    }
    if (inGroup > 0)
        processGroup(group, inGroup, samples, count);
}
} // namespace Kordo::Engine
