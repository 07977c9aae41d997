#include "engine/PolyphaseResampler.h"

#include "engine/DotProduct.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace Kordo::Engine
{
namespace
{
constexpr double pi = 3.141592653589793;

/** Zeroth-order modified Bessel function of the first kind: 21 terms of its power series are
    plenty for the window's arguments (0 .. 5). */
double besselI0(double y)
{
    double sum = 0.0;
    double term = 1.0; // (y/2)^k / k!
    for (int k = 0; k <= 20; ++k)
    {
        if (k > 0)
            term *= (y * 0.5) / k;
        sum += term * term;
    }
    return sum;
}
} // namespace

void PolyphaseResampler::setFactor(int newFactor)
{
    if (newFactor != 1 && newFactor != 2 && newFactor != 4 && newFactor != 8)
        throw std::invalid_argument("Factor must be 1, 2, 4, or 8.");

    PolyphaseResampler designed;
    designed.factor = newFactor;
    if (newFactor > 1)
        designed.designFilter();

    *this = std::move(designed);
}

void PolyphaseResampler::designFilter()
{
    const int f = factor;
    const int numTaps = tapsPerBranch * f;
    const double centre = 0.5 * numTaps;
    const double cutoff = 0.45 / f; // cycles per high-rate sample
    const double omega = 2.0 * pi * cutoff;
    const double windowNorm = besselI0(5.0);

    std::vector<double> h(static_cast<size_t>(numTaps));
    for (int i = 0; i < numTaps; ++i)
    {
        const double x = i - centre;
        // The centre tap takes the sinc's limit, so all branches see the same filter.
        const double sinc = std::abs(x) < 1.0e-12 ? 2.0 * cutoff : std::sin(omega * x) / (pi * x);
        const double t = 2.0 * i / (numTaps - 1) - 1.0;
        const double window = besselI0(5.0 * std::sqrt(std::max(1.0 - t * t, 0.0))) / windowNorm;
        h[static_cast<size_t>(i)] = window * sinc;
    }

    // Every branch gets a DC gain of exactly 1/f: the up-sampler (which scales by f) then passes a
    // constant without a ripple at the host rate, and the whole prototype sums to 1, so the
    // down-sampler has unity gain as well.
    for (int p = 0; p < f; ++p)
    {
        double branchSum = 0.0;
        for (int j = 0; j < tapsPerBranch; ++j)
            branchSum += h[static_cast<size_t>(p + j * f)];
        const double scale = 1.0 / (f * branchSum);
        for (int j = 0; j < tapsPerBranch; ++j)
            h[static_cast<size_t>(p + j * f)] *= scale;
    }

    phases.assign(static_cast<size_t>(f), std::vector<float>(tapsPerBranch));
    reversedPhases.assign(static_cast<size_t>(f), std::vector<float>(tapsPerBranch));
    for (int p = 0; p < f; ++p)
        for (int j = 0; j < tapsPerBranch; ++j)
        {
            const auto tap = static_cast<float>(h[static_cast<size_t>(p + j * f)]);
            phases[static_cast<size_t>(p)][static_cast<size_t>(j)] = tap;
            reversedPhases[static_cast<size_t>(p)][static_cast<size_t>(tapsPerBranch - 1 - j)] = tap;
        }

    reversedPrototype.resize(static_cast<size_t>(numTaps));
    for (int i = 0; i < numTaps; ++i)
        reversedPrototype[static_cast<size_t>(numTaps - 1 - i)] = static_cast<float>(h[static_cast<size_t>(i)]);

    highRateHistory.assign(static_cast<size_t>(2 * numTaps), 0.0f);
    highRatePosition = 0;
}

void PolyphaseResampler::reset() noexcept
{
    std::fill(history.begin(), history.end(), 0.0f);
    position = 0;
    std::fill(highRateHistory.begin(), highRateHistory.end(), 0.0f);
    highRatePosition = 0;
}

void PolyphaseResampler::upsample(const float* input, int n, float* output) noexcept
{
    if (n <= 0)
        return;

    if (factor == 1)
    {
        if (input != output)
            std::copy(input, input + n, output);
        return;
    }

    const auto fScale = static_cast<float>(factor);
    float* ring = history.data();
    for (int i = 0; i < n; ++i)
    {
        // After this write the 32 newest samples, oldest first, are ring[position + 1 ...].
        ring[position] = input[i];
        ring[position + tapsPerBranch] = input[i];
        const float* newest = ring + position + 1;

        for (int p = 0; p < factor; ++p)
            *output++ = fScale * dot(newest, reversedPhases[static_cast<size_t>(p)].data(), tapsPerBranch);

        position = (position + 1) % tapsPerBranch;
    }
}

int PolyphaseResampler::downsample(const float* input, int numInput, float* output) noexcept
{
    if (numInput <= 0)
        return 0;

    if (factor == 1)
    {
        if (input != output)
            std::copy(input, input + numInput, output);
        return numInput;
    }

    // Factor and tap count are powers of two: masks instead of divisions in the per-sample loop.
    const int numTaps = tapsPerBranch * factor;
    const int ringMask = numTaps - 1;
    const int groupMask = factor - 1;
    float* ring = highRateHistory.data();
    const float* taps = reversedPrototype.data();
    int at = highRatePosition;
    int written = 0;
    for (int i = 0; i < numInput; ++i)
    {
        ring[at] = input[i];
        ring[at + numTaps] = input[i];

        // Only the first sample of each group is kept, so only there is the filter evaluated.
        if ((i & groupMask) == 0)
            output[written++] = dot(ring + at + 1, taps, numTaps);

        at = (at + 1) & ringMask;
    }
    highRatePosition = at;
    return written;
}
} // namespace Kordo::Engine
