#pragma once

#include "engine/FastMath.h"
#include "engine/MultiModeSvf.h"
#include "engine/VectorClones.h"

#include <cfloat>
#include <cmath>

#if defined(__SSE__)
 #include <xmmintrin.h>
#endif

/** VARN_VECTOR_CLONES with a third build for processors with AVX-512. For the amp's runs over a
    host sample at 4x, their thirty-two vector registers hold the curves' constants and the
    filters' states across a whole chain of stages, where sixteen spill them to the stack and the
    chain waits on the reloads; the curves over whole blocks run sixteen lanes at a time. The same
    operations in the same order lane by lane, so the same samples. */
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__) \
    && ! defined(__SANITIZE_THREAD__) && ! defined(__SANITIZE_ADDRESS__)
 #define VARN_AMP_LANE_CLONES __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
 #define VARN_AMP_LANE_CLONES
#endif

namespace Kordo::DSP
{
#if defined(__GNUC__)
using Kordo::Engine::FourFloats;

/** A non-finite lane as 0, the others as they are. Four finite lanes come back as they went in
    through a branch rather than through the mask: the processor predicts the branch, so the
    samples after a filter at 0 dB wait for nothing, where the mask's three steps would lie on a
    host sample's chain. */
VARN_INLINE_INTO_CLONES FourFloats zeroNonFiniteLanes(FourFloats x) noexcept
{
    using Bits = decltype(x < x);
    const FourFloats magnitude = (FourFloats) ((Bits) x & (Bits {} + 0x7fffffff));
    const Bits finite = magnitude <= FLT_MAX; // a NaN fails the comparison
#if defined(__SSE__)
    if (__builtin_expect(_mm_movemask_ps((__m128) finite) == 0xf, 1))
        return x;
#endif
    return (FourFloats) ((Bits) x & finite);
}

/** MultiModeSvf::processShort over a host sample at 4x held in one vector, with the same samples
    and states: the amp's stages then hand their four samples on in a register, where through
    memory every filter of the chain would wait for its stores to come back, and a filter that
    passes unchanged (a tone control at its centre) costs one vector operation instead of a loop
    of tests. Only a block that meets a non-finite value takes processShort itself. */
VARN_INLINE_INTO_CLONES FourFloats filterFourLanes(Kordo::Engine::MultiModeSvf& filter, FourFloats x) noexcept
{
    if (filter.passesUnchanged())
    {
        filter.s1 = filter.s2 = 0.0f;
        return zeroNonFiniteLanes(x);
    }
    filter.refreshOctave();
    float in[4], y[4];
    Kordo::Engine::storeFour(in, x);
    float a = filter.s1, b = filter.s2;
    Kordo::Engine::SvfRecurrence::stepFour(filter.octave, in, y, a, b);
    if (std::isfinite(a) && std::isfinite(b)) [[likely]]
    {
        Kordo::Engine::SvfRecurrence::flushTinyStates(a, b);
        filter.s1 = a;
        filter.s2 = b;
        return Kordo::Engine::loadFour(y);
    }
    filter.processShort(in, 4);
    return Kordo::Engine::loadFour(in);
}

/** filterFourLanes for the next filter of a chain. A filter that passes unchanged right after
    another only clears its states: the first one's scrub has already taken the non-finite lanes
    out, and a second would find nothing, so a row of tone controls at their centre waits for one
    scrub instead of one each. scrubbed says whether x has just come from such a scrub. */
VARN_INLINE_INTO_CLONES FourFloats filterFourLanesInChain(Kordo::Engine::MultiModeSvf& filter, FourFloats x, bool& scrubbed) noexcept
{
    if (filter.passesUnchanged() && scrubbed)
    {
        filter.s1 = filter.s2 = 0.0f;
        return x;
    }
    scrubbed = filter.passesUnchanged();
    return filterFourLanes(filter, x);
}
#endif
} // namespace Kordo::DSP
