#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE__)
 #include <xmmintrin.h>
#endif

namespace Kordo::Engine
{
/** condition ? a : b as a mask on the bits. Written as a plain select (or std::max / std::min)
    ahead of arithmetic, GCC with its default trapping maths keeps a branch and folds the
    arithmetic into the constant arm, and a loop with a branch does not vectorise; a mask and two
    logic operations it turns into vector compare and blend. */
inline float selectBits(bool condition, float a, float b) noexcept
{
    std::uint32_t aBits, bBits;
    std::memcpy(&aBits, &a, sizeof aBits);
    std::memcpy(&bBits, &b, sizeof bBits);
    const std::uint32_t mask = 0u - static_cast<std::uint32_t>(condition);
    const std::uint32_t bits = (aBits & mask) | (bBits & ~mask);
    float result;
    std::memcpy(&result, &bits, sizeof result);
    return result;
}

/** e^x for x in [-87, 0], within 2.5e-7 of std::exp relative to the result (tested). Straight-line
    arithmetic with no call and no branch, so loops over whole buffers vectorise; the wave-shapers
    call it several times per sample at up to eight times the host rate. */
/** expNonPositive's reduction and polynomial, for a float or a vector of floats alike (so the
    vector-lane forms round as the scalar one): x = n ln2 + r with |r| <= ln2 / 2, where adding and
    taking away 1.5 * 2^23 rounds to nearest; returns e^r and leaves n for the exponent. */
template <typename T>
inline T expReducedMantissa(T x, T& n) noexcept
{
    constexpr float roundingMagic = 12582912.0f;
    n = (x * 1.44269504088896341f + roundingMagic) - roundingMagic;
    const T r = (x - n * 0.693359375f) - n * -2.12194440e-4f;

    // The polynomial in pairs of terms joined by powers of r (Estrin's scheme) rather than as one
    // nested chain: as many operations, but half as many wait on each other, and over a host
    // sample at 4x the curves of the amp's stages are mostly waits.
    const T r2 = r * r;
    const T low = r * 1.6666665459e-1f + 5.0000001201e-1f;
    const T middle = r * 8.3334519073e-3f + 4.1665795894e-2f;
    const T high = r * 1.9875691500e-4f + 1.3981999507e-3f;
    const T p = low + r2 * (middle + r2 * high);
    return p * r2 + r + 1.0f;
}

inline float expNonPositive(float x) noexcept
{
    x = selectBits(x < -87.0f, -87.0f, x); // a NaN fails the comparison and passes through
    float n;
    const float mantissa = expReducedMantissa(x, n);

    // Shifted as unsigned: a NaN converts to the most negative integer, and shifting a negative
    // value is undefined; the bits it gives are thrown away by the NaN mantissa anyway.
    const auto exponentBits = static_cast<std::uint32_t>(static_cast<std::int32_t>(n) + 127) << 23;
    float scale;
    std::memcpy(&scale, &exponentBits, sizeof scale);
    return mantissa * scale;
}

/** ln(x) for a positive normal x, within 1e-7 of std::log absolute for x in [0.5, 2] and within
    2e-7 relative to the result elsewhere (tested). The exponent is read from the bits and the
    mantissa, folded into [sqrt(1/2), sqrt(2)], goes through the series of 2 atanh((m-1)/(m+1)),
    whose first omitted term stays below 1e-9 there; no call and no branch. */
inline float lnPositive(float x) noexcept
{
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    float exponent = static_cast<float>(static_cast<std::int32_t>(bits >> 23) - 127);
    const std::uint32_t mantissaBits = (bits & 0x007fffffu) | 0x3f800000u;
    float m;
    std::memcpy(&m, &mantissaBits, sizeof m);
    const bool fold = m > 1.41421356f;
    m = fold ? 0.5f * m : m;
    exponent = fold ? exponent + 1.0f : exponent;

    const float s = (m - 1.0f) / (m + 1.0f);
    const float s2 = s * s;
    float series = 1.0f / 9.0f;
    series = series * s2 + 1.0f / 7.0f;
    series = series * s2 + 1.0f / 5.0f;
    series = series * s2 + 1.0f / 3.0f;
    const float lnMantissa = 2.0f * s + 2.0f * s * s2 * series;
    // ln 2 in two parts: the first times any exponent of a float is exact.
    return exponent * 0.693359375f + (exponent * -2.12194440e-4f + lnMantissa);
}

/** tanh(x) within 2.5e-7 of std::tanh (absolute, tested over the whole float range). NaN in gives
    NaN out, so the callers' non-finite guards still see it. */
inline float tanhFast(float x) noexcept
{
    const float magnitude = std::abs(x);
    const float e = expNonPositive(-2.0f * selectBits(magnitude > 10.0f, 10.0f, magnitude));
    const float t = (1.0f - e) / (1.0f + e);
    return std::copysign(t, x); // a NaN fails both clamps' comparisons and passes through
}

#if defined(__GNUC__)
/** Four samples in one vector (a host sample at 4x), loaded from and stored to any float
    boundary. */
typedef float FourFloats __attribute__((vector_size(16), aligned(4)));

inline FourFloats loadFour(const float* from) noexcept
{
    FourFloats v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

inline void storeFour(float* to, FourFloats v) noexcept { std::memcpy(to, &v, sizeof v); }

/** x > limit ? limit : x and x < limit ? limit : x, a NaN x passing through, for a float (as bits)
    and for four lanes (one minimum or maximum instruction, where a compare and blend would wait
    twice as long on a host sample's path). */
inline FourFloats heldAtMost(FourFloats x, float limit) noexcept
{
#if defined(__SSE__)
    // minps gives its second operand when either is NaN, and its first when limit < x.
    return (FourFloats) _mm_min_ps(_mm_set1_ps(limit), (__m128) x);
#else
    return x > limit ? FourFloats {} + limit : x;
#endif
}

inline FourFloats heldAtLeast(FourFloats x, float limit) noexcept
{
#if defined(__SSE__)
    return (FourFloats) _mm_max_ps(_mm_set1_ps(limit), (__m128) x);
#else
    return x < limit ? FourFloats {} + limit : x;
#endif
}
#endif

inline float heldAtMost(float x, float limit) noexcept { return selectBits(x > limit, limit, x); }
inline float heldAtLeast(float x, float limit) noexcept { return selectBits(x < limit, limit, x); }

/** tanhRational's function of the held argument c (|c| <= 8) and its square c2, for a float or a
    vector of floats alike: c P(c^2) / Q(c^2), a rational fit of degrees 13 over 6 whose own error is
    below 4e-8 (held at 8, the curve stops 2.3e-7 short of 1; beyond 8 the float rounding would
    overshoot 1). Both polynomials go in Estrin's pairs, so from c^2 to the quotient there are four
    dependent multiply-adds and one division, where tanhFast's exponential chains about a dozen. */
template <typename T>
inline T tanhRationalOfHeld(T c, T c2) noexcept
{
    const T c4 = c2 * c2;
    const T c8 = c4 * c4;
    const T p01 = c2 * 6.37261928875436e-04f + 4.89352455891786e-03f;
    const T p23 = c2 * 5.12229709037114e-08f + 1.48572235717979e-05f;
    const T p45 = c2 * 2.00018790482477e-13f + -8.60467152213735e-11f;
    const T p = (p01 + c4 * p23) + c8 * (p45 + c4 * -2.76076847742355e-16f);
    const T q01 = c2 * 2.26843463243900e-03f + 4.89352518554385e-03f;
    const T q23 = c2 * 1.19825839466702e-06f + 1.18534705686654e-04f;
    const T q = q01 + c4 * q23;
    return c * p / q;
}

/** The held argument's square for tanhRationalOfHeld, kept from going below 1e-8, which moves no
    float result (the polynomials' next terms are 1e-9 of their first there): c^8 of a small
    argument would otherwise be a denormal, and arithmetic on denormals costs a hundred times more
    where they are not flushed. */
template <typename T>
inline T tanhRationalSquareOfHeld(T c) noexcept
{
    return heldAtLeast(c * c, 1.0e-8f);
}

/** The same square from the argument x itself: squaring x and holding the square at 64 gives the
    held argument's square to the bit (rounding is monotonic, and 8 * 8 is exact) without waiting
    for the argument's two holds first, for one hold more. A NaN passes through both holds. */
template <typename T>
inline T tanhRationalSquare(T x) noexcept
{
    return heldAtLeast(heldAtMost(x * x, 64.0f), 1.0e-8f);
}

/** tanh(x) within 4e-7 of std::tanh (absolute, tested over the whole float range; odd, 0 at 0,
    never beyond +-1), with no exponential: the amp's clip and sag curves sit one after another
    on a host sample's path at 4x, where the time is the curves' chains of dependent steps rather
    than their count. NaN in gives NaN out. Over whole blocks, where the compiler runs it in
    vector lanes and the count of operations is the cost, the square comes from the held argument. */
inline float tanhRational(float x) noexcept
{
    const float c = heldAtMost(heldAtLeast(x, -8.0f), 8.0f);
    return tanhRationalOfHeld(c, tanhRationalSquareOfHeld(c));
}

#if defined(__GNUC__)
/** tanhFast on every lane of a vector (GCC vector extensions), step for step the scalar form: a
    few samples with their count known (a host sample at 4x) do not make a loop the compiler turns
    into vector code, so the lanes are written out. */
template <typename Lanes>
inline Lanes tanhFastLanes(Lanes x) noexcept
{
    using Bits = decltype(x < x);
    const Bits signMask = Bits {} + static_cast<std::int32_t>(0x80000000u);
    // A cast between vectors of one size keeps the bits.
    const Bits xBits = (Bits) x;
    Lanes magnitude = (Lanes) (xBits & ~signMask);
    magnitude = magnitude > 10.0f ? Lanes {} + 10.0f : magnitude; // a NaN fails and passes through
    const Lanes arg = -2.0f * magnitude;

    // expNonPositive's steps (its argument here is at least -20, inside its clamp).
    Lanes n;
    const Lanes mantissa = expReducedMantissa(arg, n);
    // Shifted as unsigned, as in expNonPositive.
    typedef std::uint32_t Unsigned __attribute__((vector_size(sizeof(Lanes))));
    const Unsigned exponentBits = (__builtin_convertvector(__builtin_convertvector(n, Bits) + 127, Unsigned)) << 23;
    const Lanes e = mantissa * (Lanes) exponentBits;

    const Lanes t = (1.0f - e) / (1.0f + e);
    return (Lanes) (((Bits) t) | (xBits & signMask));
}

/** tanhRational on every lane of a vector, to the bit the scalar form, with the square from the
    argument: over a host sample at 4x the chain of dependent steps is the cost. */
inline FourFloats tanhRationalLanes(FourFloats x) noexcept
{
    return tanhRationalOfHeld(heldAtMost(heldAtLeast(x, -8.0f), 8.0f), tanhRationalSquare(x));
}
#endif

/** One step of a follower that rises towards its input with one coefficient and falls with
    another, each step old * keep + input * (1 - keep). Asking which way it moves on every sample
    would be a branch that flips with the waveform, or a chain of compare, select and multiply-add;
    instead both candidates are formed from the old value in one multiply-add each, and the faster
    coefficient's candidate is the larger when rising and the smaller when falling, so a max (or a
    min) picks the right one. */
struct AttackReleaseStep
{
    float riseKeep = 0.0f, rise = 1.0f, fallKeep = 0.0f, fall = 1.0f;
    bool riseIsFaster = true;

    static AttackReleaseStep fromKeep(float riseKeep, float fallKeep) noexcept
    {
        return { riseKeep, 1.0f - riseKeep, fallKeep, 1.0f - fallKeep, riseKeep <= fallKeep };
    }

    static AttackReleaseStep fromCoefficients(float riseCoefficient, float fallCoefficient) noexcept
    {
        return { 1.0f - riseCoefficient, riseCoefficient, 1.0f - fallCoefficient, fallCoefficient,
                 riseCoefficient >= fallCoefficient };
    }

    float operator()(float old, float input) const noexcept
    {
        const float rising = old * riseKeep + input * rise;
        const float falling = old * fallKeep + input * fall;
        return riseIsFaster ? std::max(rising, falling) : std::min(rising, falling);
    }
};

/** True when any of the n samples is infinite or NaN. One pass on the exponent bits, with no
    branch per sample, so it vectorises: a clean block costs a fraction of a per-sample test. */
inline bool anyNonFinite(const float* samples, int n) noexcept
{
    std::uint32_t found = 0;
    for (int i = 0; i < n; ++i)
    {
        std::uint32_t bits;
        std::memcpy(&bits, samples + i, sizeof bits);
        found |= static_cast<std::uint32_t>((bits & 0x7f800000u) == 0x7f800000u);
    }
    return found != 0;
}

/** Replaces infinite and NaN samples by 0; returns whether there were any. */
inline bool replaceNonFinite(float* samples, int n) noexcept
{
    if (! anyNonFinite(samples, n))
        return false;
    for (int i = 0; i < n; ++i)
        if (! std::isfinite(samples[i]))
            samples[i] = 0.0f;
    return true;
}
} // namespace Kordo::Engine
