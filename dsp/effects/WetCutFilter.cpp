#include "dsp/effects/WetCutFilter.h"

#include "engine/VectorClones.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// Built for eight-lane vectors too, but without fused multiply-adds: the chunks must round as
// cutSample does one sample at a time in the baseline build, which the delay's other roads use.
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC optimize("fp-contract=off")
#endif

namespace Kordo::DSP
{
namespace
{
constexpr int longestChunk = 64;

/** One cut filter's coefficients and states held in registers over a chunk. */
struct CutLane
{
    MultiModeSvf& filter;
    float g, a1, k, s1, s2;

    explicit CutLane(MultiModeSvf& f) noexcept : filter(f), g(f.g), a1(f.a1), k(f.k), s1(f.s1), s2(f.s2) {}

    /** The step without the flush of tiny states or the reset, each state after it kept in
        states[0] and states[1] for the check of the piece. */
    template <bool highPass>
    VARN_INLINE_INTO_CLONES float step(float x, float* states) noexcept
    {
        const CutStep next = cutStep<highPass>(x, s1, s2, g, k, a1);
        s1 = next.s1;
        s2 = next.s2;
        states[0] = s1;
        states[1] = s2;
        return next.y;
    }

    /** cutSample's step: tiny states flushed, a non-finite output restarts the filter from
        silence. */
    template <bool highPass>
    VARN_INLINE_INTO_CLONES float carefulStep(float x) noexcept
    {
        float states[2];
        const float y = step<highPass>(x, states);
        s1 = std::abs(s1) < 1.0e-18f ? 0.0f : s1;
        s2 = std::abs(s2) < 1.0e-18f ? 0.0f : s2;
        if (std::isfinite(y))
            return y;
        s1 = s2 = 0.0f;
        return 0.0f;
    }

    void store() const noexcept
    {
        filter.s1 = s1;
        filter.s2 = s2;
    }
};

/** True when no state of the piece was tiny but not 0, infinite or not a number: the flush and
    the reset then had nothing to do (a state never comes back from a non-finite value), and the
    plain steps gave what the careful ones would. Worked out on the bits, in vector lanes. */
VARN_INLINE_INTO_CLONES bool plainStepsHold(const float* states, int count) noexcept
{
    // Positive floats order as their bits do.
    constexpr float tinyValue = 1.0e-18f;
    std::uint32_t tiny;
    std::memcpy(&tiny, &tinyValue, sizeof(tiny));
    constexpr std::uint32_t magnitude = 0x7fffffffu, infinity = 0x7f800000u;
    int strays = 0;
    for (int i = 0; i < count; ++i)
    {
        std::uint32_t bits;
        std::memcpy(&bits, states + i, sizeof(bits));
        bits &= magnitude;
        strays |= ((bits != 0u && bits < tiny) || bits >= infinity) ? 1 : 0;
    }
    return strays == 0;
}

VARN_VECTOR_CLONES
void cutPiece(MultiModeSvf& lowCutLeft, MultiModeSvf& highCutLeft, MultiModeSvf& lowCutRight,
              MultiModeSvf& highCutRight, float* left, float* right, int n) noexcept
{
    float inLeft[longestChunk], inRight[longestChunk];
    std::copy_n(left, n, inLeft);
    std::copy_n(right, n, inRight);

    // The plain recurrence first, its states kept: the flush and the reset sit on the states'
    // chain of dependent arithmetic, which the four filters wait on, and they are rarely needed.
    float states[8 * longestChunk];
    CutLane lowL(lowCutLeft), highL(highCutLeft), lowR(lowCutRight), highR(highCutRight);
    for (int i = 0; i < n; ++i)
    {
        float* s = states + 8 * i;
        left[i] = highL.step<false>(lowL.step<true>(left[i], s), s + 2);
        right[i] = highR.step<false>(lowR.step<true>(right[i], s + 4), s + 6);
    }
    if (plainStepsHold(states, 8 * n))
    {
        for (const CutLane* lane : { &lowL, &highL, &lowR, &highR })
            lane->store();
        return;
    }

    CutLane carefulLowL(lowCutLeft), carefulHighL(highCutLeft), carefulLowR(lowCutRight), carefulHighR(highCutRight);
    for (int i = 0; i < n; ++i)
    {
        left[i] = carefulHighL.carefulStep<false>(carefulLowL.carefulStep<true>(inLeft[i]));
        right[i] = carefulHighR.carefulStep<false>(carefulLowR.carefulStep<true>(inRight[i]));
    }
    for (const CutLane* lane : { &carefulLowL, &carefulHighL, &carefulLowR, &carefulHighR })
        lane->store();
}
} // namespace

void cutChunk(MultiModeSvf& lowCutLeft, MultiModeSvf& highCutLeft, MultiModeSvf& lowCutRight,
              MultiModeSvf& highCutRight, float* left, float* right, int n) noexcept
{
    for (int start = 0; start < n; start += longestChunk)
        cutPiece(lowCutLeft, highCutLeft, lowCutRight, highCutRight, left + start, right + start,
                 std::min(longestChunk, n - start));
}
} // namespace Kordo::DSP
