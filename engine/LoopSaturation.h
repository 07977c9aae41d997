#pragma once

#include <cmath>
#include <limits>

namespace Kordo::Engine
{
/** The stage on a routing edge that closes a feedback loop. Up to half of full scale it passes the
    signal unchanged, so a loop played at ordinary levels sounds as patched; above that it bends
    smoothly (slope 1 at the knee) towards full scale, which it never reaches. Whatever the gains
    around the loop, what comes back round is thus bounded and the loop settles instead of
    growing. A sample that is not a finite number comes back as silence, so a loop never keeps a
    NaN circulating. */
struct LoopSaturation
{
    static constexpr float knee = 0.5f;
    static constexpr float ceiling = 1.0f;

    static float apply(float x) noexcept
    {
        const float size = std::abs(x);
        if (size <= knee)
            return x;
        if (! (size <= std::numeric_limits<float>::max()))
            return 0.0f;
        const float bent = knee + (ceiling - knee) * std::tanh((size - knee) / (ceiling - knee));
        return std::copysign(bent, x);
    }
};
} // namespace Kordo::Engine
