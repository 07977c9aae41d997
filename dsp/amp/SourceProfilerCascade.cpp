#include "dsp/amp/SourceProfilerCascade.h"

#include "engine/VectorClones.h"

// Every lane must round as the one-stage-at-a-time recursion does, also in the build for cores
// with fused multiply-adds.
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC push_options // files built together in one unit keep their own options
 #pragma GCC optimize("fp-contract=off")
#endif

namespace Kordo::DSP
{
#if defined(__GNUC__)
namespace staggeredCascade
{
using Lanes = float __attribute__((vector_size(32)));
using Mask = int __attribute__((vector_size(32)));

struct Stages
{
    Lanes c0, c1, c2, d1, d2, s0, s1;
};

/** One step of sample t of n: lane k takes the sample stage k - 1 gave in the step before (lane 0
    the input) and leaves its own in y. Lanes outside the block keep their states (the stages the
    first sample has not reached yet, or the last one has left). The vectors go by reference: the
    baseline build passes no eight-lane value in registers. */
template <bool wholeStep>
__attribute__((always_inline)) inline void step(Stages& f, Lanes& y, float input, int t, int n) noexcept
{
    Lanes x = __builtin_shuffle(y, Mask { 0, 0, 1, 2, 3, 4, 5, 6 });
    x[0] = input;
    y = f.c0 * x + f.s0;
    const Lanes s0 = f.c1 * x - f.d1 * y + f.s1;
    const Lanes s1 = f.c2 * x - f.d2 * y;
    if constexpr (wholeStep)
    {
        f.s0 = s0;
        f.s1 = s1;
    }
    else
    {
        const Mask lane { 0, 1, 2, 3, 4, 5, 6, 7 };
        const Mask valid = (lane <= t) & (lane > t - n);
        f.s0 = (Lanes) ((valid & (Mask) s0) | (~valid & (Mask) f.s0));
        f.s1 = (Lanes) ((valid & (Mask) s1) | (~valid & (Mask) f.s1));
    }
}
} // namespace staggeredCascade

VARN_VECTOR_CLONES
void runStaggeredCascade(const std::array<IirFilterPair*, 8>& stages, float* samples, int n, bool rightStates) noexcept
{
    using namespace staggeredCascade;
    constexpr int last = 7; // the last stage's lane: sample i leaves it in step i + 7
    Stages f {};
    for (int k = 0; k < 8; ++k)
    {
        const auto& stage = *stages[static_cast<size_t>(k)];
        const auto& state = rightStates ? stage.right : stage.left;
        f.c0[k] = stage.b0;
        f.c1[k] = stage.b1;
        f.c2[k] = stage.b2;
        f.d1[k] = stage.a1;
        f.d2[k] = stage.a2;
        f.s0[k] = state[0];
        f.s1[k] = state[1];
    }
    Lanes y {};
    int t = 0;
    // Filling: the later stages wait for the first sample.
    for (; t < n && t < last; ++t)
        step<false>(f, y, samples[t], t, n);
    for (; t < n; ++t)
    {
        step<true>(f, y, samples[t], t, n);
        samples[t - last] = y[last];
    }
    // Draining: the earlier stages have no sample left.
    for (; t < n + last; ++t)
    {
        step<false>(f, y, 0.0f, t, n);
        if (t >= last)
            samples[t - last] = y[last];
    }

    for (int k = 0; k < 8; ++k)
    {
        auto& stage = *stages[static_cast<size_t>(k)];
        (rightStates ? stage.right : stage.left) = { f.s0[k], f.s1[k] };
    }
}
#else
void runStaggeredCascade(const std::array<IirFilterPair*, 8>& stages, float* samples, int n, bool rightStates) noexcept
{
    for (auto* stage : stages)
    {
        if (rightStates)
            stage->processRight(samples, n);
        else
            stage->processLeft(samples, n);
    }
}
#endif
} // namespace Kordo::DSP

#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC pop_options
#endif
