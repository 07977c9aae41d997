#pragma once

#include <cmath>

namespace Kordo::Engine
{
/** warpedGain's polynomial alone, for callers that know x stays within 0 .. 0.6: with no branch
    and no call, a loop over a block of cut-offs runs it in vector lanes. */
inline float warpedGainPolynomial(float x) noexcept
{
    // The tangent's Taylor series to the 17th power: each term is below a seventh of the one
    // before it up to 0.6, so the tail stays under 1e-7 of the sum.
    const float x2 = x * x;
    float p = 6404582.0f / 10854718875.0f;
    p = p * x2 + 929569.0f / 638512875.0f;
    p = p * x2 + 21844.0f / 6081075.0f;
    p = p * x2 + 1382.0f / 155925.0f;
    p = p * x2 + 62.0f / 2835.0f;
    p = p * x2 + 17.0f / 315.0f;
    p = p * x2 + 2.0f / 15.0f;
    p = p * x2 + 1.0f / 3.0f;
    return x + x * x2 * p;
}

/** tan(x), the warped gain of a topology-preserving filter at x = pi x cutoff / rate, within 1e-7
    relative for 0 <= x <= 0.6 (a cutoff up to a fifth of the sample rate) from a polynomial, and
    from the library's tangent above (tested). Filters whose cutoff moves every sample need one
    per sample; the library's double tangent costs several times the filter itself. */
inline float warpedGain(float x) noexcept
{
    if (! (x >= 0.0f && x <= 0.6f))
        return std::tan(x);
    return warpedGainPolynomial(x);
}
} // namespace Kordo::Engine
