#include "dsp/effects/PeriodTracker.h"

#include <algorithm>
#include <cmath>

namespace Kordo::DSP
{
namespace
{
// Lags recomputed exactly on every search, so that rounding in the running sums cannot build up.
constexpr int exactLagsPerSearch = 8;

// Vertex of the parabola through (L-1, a), (L, b), (L+1, c).
float refineLag(int lag, float a, float b, float c) noexcept
{
    const float den = 2.0f * b - c - a;
    if (std::abs(den) > 1.0e-6f)
        return static_cast<float>(lag) + (c - a) / (2.0f * den);
    return static_cast<float>(lag);
}
} // namespace

// The correlation update is nearly all of the tracker's cost, and it is bound by loads of the
// sliding window: wider vectors do the same work in fewer of them. The AVX2 copy is chosen by the
// CPU's features when the program loads (a check by CPU model, as a clone for "haswell" makes,
// leaves other vendors' cores on the plain copy). The products of float samples are exact in double
// precision and every copy adds them in the same order, so all copies give the same bits.
namespace
{
[[gnu::always_inline]] inline void correlateSlidingWindowBody(double* r, const double* h, int W, int newSamples) noexcept
{
    // Four samples in and four out per pass over the lags: fewer loads and stores of r.
    int a = 0;
    for (; a + 3 < newSamples; a += 4)
    {
        const double* in = h + a;
        const double* out = h + a + W;
        const double i0 = in[0], i1 = in[1], i2 = in[2], i3 = in[3];
        const double o0 = out[0], o1 = out[1], o2 = out[2], o3 = out[3];
        for (int t = 0; t < W; ++t)
            r[t] += ((i0 * in[t] + i1 * in[t + 1]) + (i2 * in[t + 2] + i3 * in[t + 3]))
                  - ((o0 * out[t] + o1 * out[t + 1]) + (o2 * out[t + 2] + o3 * out[t + 3]));
    }
    for (; a < newSamples; ++a)
    {
        const double* in = h + a;
        const double* out = h + a + W;
        const double i0 = in[0], o0 = out[0];
        for (int t = 0; t < W; ++t)
            r[t] += i0 * in[t] - o0 * out[t];
    }
}

[[gnu::always_inline]] inline void correlateSliceBody(double* r, const double* h, int W, int firstLag, int endLag) noexcept
{
    // A slice of a few lags: one dot product each, with partial sums so the loop pipelines.
    for (int t = firstLag; t < endLag; ++t)
    {
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        int i = 0;
        for (; i + 3 < W; i += 4)
        {
            s0 += h[i] * h[i + t];
            s1 += h[i + 1] * h[i + 1 + t];
            s2 += h[i + 2] * h[i + 2 + t];
            s3 += h[i + 3] * h[i + 3 + t];
        }
        for (; i < W; ++i)
            s0 += h[i] * h[i + t];
        r[t] = (s0 + s1) + (s2 + s3);
    }
}

struct CorrelationKernels
{
    void (*correlateSlidingWindow)(double*, const double*, int, int) noexcept;
    void (*correlateSlice)(double*, const double*, int, int, int) noexcept;
};

void correlatePlain(double* r, const double* h, int W, int newSamples) noexcept
{
    correlateSlidingWindowBody(r, h, W, newSamples);
}

void correlateSlicePlain(double* r, const double* h, int W, int firstLag, int endLag) noexcept
{
    correlateSliceBody(r, h, W, firstLag, endLag);
}

#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__SANITIZE_THREAD__) && ! defined(__SANITIZE_ADDRESS__)
[[gnu::target("avx2,fma")]] void correlateAvx2(double* r, const double* h, int W, int newSamples) noexcept
{
    correlateSlidingWindowBody(r, h, W, newSamples);
}

[[gnu::target("avx2,fma")]] void correlateSliceAvx2(double* r, const double* h, int W, int firstLag, int endLag) noexcept
{
    correlateSliceBody(r, h, W, firstLag, endLag);
}

CorrelationKernels chooseKernels() noexcept
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return { correlateAvx2, correlateSliceAvx2 };
    return { correlatePlain, correlateSlicePlain };
}
#else
CorrelationKernels chooseKernels() noexcept
{
    return { correlatePlain, correlateSlicePlain };
}
#endif

// Chosen once while the program loads, before any audio thread can run.
const CorrelationKernels kernels = chooseKernels();
} // namespace

void PeriodTracker::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    maxLag = static_cast<int>(sampleRate / 30.0);
    minLag = static_cast<int>(sampleRate / 1500.0);
    if (minLag < 3)
        minLag = 2;
    ringSize = 3 * maxLag + 64;

    ring.assign(static_cast<size_t>(ringSize), 0.0f);
    difference.assign(static_cast<size_t>(maxLag + 1), 0.0f);
    frame.assign(static_cast<size_t>(2 * maxLag), 0.0f);
    history.assign(static_cast<size_t>(ringSize), 0.0);
    correlation.assign(static_cast<size_t>(maxLag), 0.0);
    writeIndex = 0;

    const auto sr = static_cast<float>(sampleRate);
    highPassCoef = 1.0f / (1.0f + sr / 188.49556f);
    attackCoef = 1.0f - std::exp(-1.0f / (0.001f * sr));
    releaseCoef = 1.0f - std::exp(-1.0f / (0.25f * sr));
    lowPassACoef = 1.0f / (1.0f + sr / 3769.91138f);
    lowPassBCoef = 1.0f / (1.0f + sr / 11309.7334f);

    lowPassA = lowPassB = highPassState = previousInput = envelope = estimateHz = 0.0f;
    gain = 1.0f;
    pendingSamples = 0;
    nextExactLag = 0;
}

void PeriodTracker::reset() noexcept
{
    std::fill(ring.begin(), ring.end(), 0.0f);
    std::fill(difference.begin(), difference.end(), 0.0f);
    std::fill(frame.begin(), frame.end(), 0.0f);
    // An all-zero ring has an all-zero correlation: the running sums stay in step with it.
    std::fill(correlation.begin(), correlation.end(), 0.0);
    writeIndex = 0;
    lowPassA = lowPassB = highPassState = previousInput = envelope = estimateHz = 0.0f;
    gain = 1.0f;
    pendingSamples = 0;
}

void PeriodTracker::pushSample(float x) noexcept
{
    if (ring.empty())
        return;
    if (! std::isfinite(x))
        x = 0.0f;

    highPassState = (highPassState + x - previousInput) * highPassCoef;
    previousInput = x;

    const float e = std::abs(highPassState);
    envelope += (e - envelope) * (e > envelope ? attackCoef : releaseCoef);

    float g = envelope > 1.0e-4f ? 0.6f / envelope : 1.0f;
    g = std::clamp(g, 0.1f, 15.0f);
    gain = g;

    lowPassA += (highPassState * g - lowPassA) * lowPassACoef;
    const float c = std::clamp(4.0f * lowPassA, -1.0f, 1.0f);
    lowPassB += (c - lowPassB) * lowPassBCoef;

    ring[static_cast<size_t>(writeIndex)] = lowPassB;
    if (++writeIndex >= ringSize)
        writeIndex = 0;
    if (pendingSamples < ringSize)
        ++pendingSamples;
}

float PeriodTracker::detect(float& confidenceOut, bool allowFallback, int hintLag, int radius, float threshold) noexcept
{
    confidenceOut = 0.0f;
    if (maxLag <= 0 || ring.empty())
        return 0.0f;

    updateDifference();

    if (radius > 10 && hintLag >= minLag && hintLag < maxLag)
    {
        extendDifference(std::min(hintLag + radius, maxLag));
        if (localSearch(confidenceOut, allowFallback, hintLag, radius, threshold))
            return estimateHz;
    }

    extendDifference(maxLag);
    return fullSearch(confidenceOut, allowFallback, threshold);
}

void PeriodTracker::copyHistory(int count) noexcept
{
    // Newest first: walk back from the write index, in at most two runs of the ring.
    const float* source = ring.data();
    double* target = history.data();
    const int firstRun = std::min(count, writeIndex);
    for (int k = 0; k < firstRun; ++k)
        target[k] = source[writeIndex - 1 - k];
    for (int k = firstRun; k < count; ++k)
        target[k] = source[ringSize - 1 - (k - firstRun)];
    for (int k = 0; k < 2 * maxLag; ++k)
        frame[static_cast<size_t>(k)] = static_cast<float>(target[k]);
}

void PeriodTracker::updateDifference() noexcept
{
    const int W = maxLag;
    const int newSamples = pendingSamples;
    pendingSamples = 0;

    if (directSums)
    {
        copyHistory(2 * W);
        differenceByDirectSum();
        pendingSamples = ringSize; // the correlation was used as scratch: rebuild it next time
        frameEnergy = 0.0;
        for (int i = 0; i < W; ++i)
            frameEnergy += history[static_cast<size_t>(i)] * history[static_cast<size_t>(i)];
        differenceEnd = W;
        return;
    }

    // Updating costs 2 * newSamples * W products, a full pass W * W; the update also needs the
    // samples that left the window, which the ring holds for up to W + 65 new samples.
    if (2 * newSamples < W)
    {
        copyHistory(2 * W + std::max(newSamples - 1, 0));
        if (newSamples > 0)
        {
            updateCorrelation(newSamples);
            const int end = std::min(nextExactLag + exactLagsPerSearch, W);
            recomputeCorrelation(nextExactLag, end);
            nextExactLag = end >= W ? 0 : end;
        }
    }
    else
    {
        copyHistory(2 * W);
        recomputeCorrelation(0, W);
    }
    startDifference();
}

void PeriodTracker::recomputeCorrelation(int firstLag, int endLag) noexcept
{
    double* r = correlation.data();
    const double* h = history.data();
    if (endLag - firstLag < 64)
    {
        kernels.correlateSlice(r, h, maxLag, firstLag, endLag);
        return;
    }

    std::fill(r + firstLag, r + endLag, 0.0);
    for (int i = 0; i < maxLag; ++i)
    {
        const double x = h[i];
        const double* shifted = h + i;
        for (int t = firstLag; t < endLag; ++t)
            r[t] += x * shifted[t];
    }
}

void PeriodTracker::updateCorrelation(int newSamples) noexcept
{
    // With the history newest first, the window moved by newSamples: the products of positions
    // 0 ... newSamples - 1 came in, those of W ... W + newSamples - 1 went out.
    kernels.correlateSlidingWindow(correlation.data(), history.data(), maxLag, newSamples);
}

void PeriodTracker::startDifference() noexcept
{
    // d(tau) = E(0) + E(tau) - 2 r(tau), with E(tau) the energy of the W samples from tau on.
    const double* h = history.data();
    frameEnergy = 0.0;
    for (int i = 0; i < maxLag; ++i)
        frameEnergy += h[i] * h[i];
    shiftedEnergy = frameEnergy;
    difference[0] = 0.0f;
    differenceEnd = 1;
}

void PeriodTracker::extendDifference(int endLag) noexcept
{
    const int W = maxLag;
    const double* h = history.data();
    for (int t = differenceEnd; t < endLag; ++t)
    {
        shiftedEnergy += h[t + W - 1] * h[t + W - 1] - h[t - 1] * h[t - 1];
        const double d = frameEnergy + shiftedEnergy - 2.0 * correlation[static_cast<size_t>(t)];
        difference[static_cast<size_t>(t)] = static_cast<float>(std::max(d, 0.0));
    }
    differenceEnd = std::max(differenceEnd, endLag);
}

void PeriodTracker::differenceByDirectSum() noexcept
{
    const int W = maxLag;
    double* sums = correlation.data();
    const double* h = history.data();
    std::fill(sums, sums + W, 0.0);
    for (int i = 0; i < W; ++i)
    {
        const double x = h[i];
        const double* shifted = h + i;
        for (int t = 0; t < W; ++t)
        {
            const double diff = x - shifted[t];
            sums[t] += diff * diff;
        }
    }
    for (int t = 0; t < W; ++t)
        difference[static_cast<size_t>(t)] = static_cast<float>(sums[t]);
}

bool PeriodTracker::localSearch(float& confidenceOut, bool allowFallback, int hintLag, int radius, float threshold) noexcept
{
    const int W = maxLag;
    const double energy = frameEnergy;
    if (energy <= 1.0e-4)
        return false;

    const int lo = std::max(hintLag - radius, minLag);
    const int hi = std::min(hintLag + radius, W);
    if (lo >= hi)
        return false;

    const auto scale = static_cast<float>(1.0 / (2.0 * energy));
    auto normalised = [&](int t) { return difference[static_cast<size_t>(t)] * scale; };

    float lowest = 1.0f;
    int lowestLag = -1;
    int firstBelow = -1;
    for (int t = lo; t < hi; ++t)
    {
        const float n = normalised(t);
        if (n < lowest)
        {
            lowest = n;
            lowestLag = t;
        }
        if (firstBelow < 0 && n < threshold)
            firstBelow = t;
    }

    int lag = -1;
    if (firstBelow >= 0)
    {
        lag = firstBelow;
        while (lag + 1 < hi && normalised(lag + 1) < normalised(lag))
            ++lag;
    }
    else if (allowFallback && lowest < 0.18f)
    {
        lag = lowestLag;
    }
    if (lag < 0 || ! (lowest < 0.18f))
        return false;

    lastLag = lag;
    confidenceOut = 1.0f - lowest;
    float period = static_cast<float>(lag);
    if (lo < lag && lag < hi - 1)
        period = refineLag(lag, difference[static_cast<size_t>(lag - 1)], difference[static_cast<size_t>(lag)],
                           difference[static_cast<size_t>(lag + 1)]);
    if (period <= 0.0f)
        return false;
    const float hz = static_cast<float>(sampleRate) / period;
    if (! (hz > 30.0f && hz < 1500.0f))
        return false;
    acceptPeriod(period);
    return true;
}

float PeriodTracker::fullSearch(float& confidenceOut, bool allowFallback, float threshold) noexcept
{
    const int W = maxLag;
    float* cmnd = difference.data();

    // Cumulative mean normalised difference, in place.
    double runningSum = 0.0;
    cmnd[0] = 1.0f;
    for (int t = 1; t < W; ++t)
    {
        const double d = cmnd[t];
        runningSum += d;
        cmnd[t] = runningSum > 1.0e-6 ? static_cast<float>(static_cast<double>(t) / runningSum * d) : 1.0f;
    }

    float lowestOverall = 1.0f;
    for (int t = minLag; t < W; ++t)
        lowestOverall = std::min(lowestOverall, cmnd[t]);
    confidenceOut = 1.0f - lowestOverall;

    if (minLag >= W)
        return 0.0f;

    float lowest = 1.0f;
    int lowestLag = -1;
    int lag = -1;
    for (int t = minLag; t < W; ++t)
    {
        if (cmnd[t] < lowest)
        {
            lowest = cmnd[t];
            lowestLag = t;
        }
        if (cmnd[t] < threshold)
        {
            lag = t;
            while (lag + 1 < W && cmnd[lag + 1] < cmnd[lag])
                ++lag;
            break;
        }
    }

    if (lag < 0)
    {
        if (! (allowFallback && lowestLag >= 0 && lowest < 0.18f))
            return 0.0f;
        // A fallback minimum an octave below the current estimate is far more often a missed
        // crossing than a real drop: keep the estimate.
        const float candidateHz = static_cast<float>(sampleRate) / static_cast<float>(lowestLag);
        if (estimateHz > 30.0f && std::abs(candidateHz / estimateHz - 0.5f) < 0.08f)
            return 0.0f;
        lag = lowestLag;
    }

    lastLag = lag;
    float period = static_cast<float>(lag);
    if (lag > 0 && lag < W - 1)
        period = refineLag(lag, cmnd[lag - 1], cmnd[lag], cmnd[lag + 1]);
    if (period > 0.0f)
    {
        const float hz = static_cast<float>(sampleRate) / period;
        if (hz > 30.0f && hz < 1500.0f)
            acceptPeriod(period);
    }
    confidenceOut = 1.0f - lowestOverall;
    return estimateHz;
}

void PeriodTracker::acceptPeriod(float period) noexcept
{
    const float hz = static_cast<float>(sampleRate) / period;
    if (estimateHz < 1.0f || std::abs(hz - estimateHz) / estimateHz > 0.005f)
        estimateHz = hz;
    else
        estimateHz = 0.15f * hz + 0.85f * estimateHz;
}
} // namespace Kordo::DSP
