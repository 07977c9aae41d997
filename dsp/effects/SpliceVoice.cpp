#include "dsp/effects/SpliceVoice.h"

#include "engine/DotProduct.h"

#include <algorithm>
#if defined(__x86_64__) || defined(__SSE2__)
#include <immintrin.h>
#endif
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace Kordo::DSP
{
using Kordo::Engine::dot;

namespace
{
using EightFloats = float __attribute__((vector_size(32)));
using SixteenFloats = float __attribute__((vector_size(64)));
constexpr int maxBatch = 16;

// dot(run + c, templ, n) and dot(run + c, run + c, n) for a batch of neighbouring candidates
// c = 0 ... lanes - 1 at once, lane c holding candidate c. Each lane adds its products into dot()'s partial sums in dot()'s
// order and combines them as dot() does, so every lane gives dot()'s bits; a product and its sum
// are rounded apart there, and so they are here.
template <typename Vector, int Partials>
[[gnu::always_inline]] inline void batchDotsBody(const float* run, const float* templ, int n, float* dots,
                                                 float* energies) noexcept
{
    Vector cross[Partials] = {};
    Vector power[Partials] = {};
    const int whole = Partials == 4 ? n - n % 4 : n;
    for (int i = 0; i < whole; i += Partials)
        for (int m = 0; m < Partials; ++m)
        {
            Vector x;
            __builtin_memcpy(&x, run + i + m, sizeof x);
            const Vector t = templ[i + m] - Vector {};
            cross[m] += x * t;
            power[m] += x * x;
        }
    for (int i = whole; i < n; ++i)
    {
        Vector x;
        __builtin_memcpy(&x, run + i, sizeof x);
        cross[0] += x * (templ[i] - Vector {});
        power[0] += x * x;
    }
    auto combine = [](const Vector* p, float* out)
    {
        Vector total;
        if constexpr (Partials == 16)
        {
            const Vector l0 = (p[0] + p[4]) + (p[8] + p[12]), l1 = (p[1] + p[5]) + (p[9] + p[13]);
            const Vector l2 = (p[2] + p[6]) + (p[10] + p[14]), l3 = (p[3] + p[7]) + (p[11] + p[15]);
            total = (l0 + l1) + (l2 + l3);
        }
        else if constexpr (Partials == 8)
            total = ((p[0] + p[4]) + (p[1] + p[5])) + ((p[2] + p[6]) + (p[3] + p[7]));
        else
            total = (p[0] + p[1]) + (p[2] + p[3]);
        __builtin_memcpy(out, &total, sizeof total);
    };
    combine(cross, dots);
    combine(power, energies);
}

// The partial sums dot() uses for a run of n: sixteen or eight where its vector paths take the run,
// else four with the remainder in the first.
template <typename Vector>
[[gnu::always_inline]] inline void batchDotsFor(const float* run, const float* templ, int n, float* dots,
                                                float* energies) noexcept
{
#if defined(__SSE2__)
    if (n % 16 == 0)
        return batchDotsBody<Vector, 16>(run, templ, n, dots, energies);
    if (n % 8 == 0)
        return batchDotsBody<Vector, 8>(run, templ, n, dots, energies);
#endif
    batchDotsBody<Vector, 4>(run, templ, n, dots, energies);
}

struct BatchDots
{
    void (*score)(const float*, const float*, int, float*, float*) noexcept;
    int width; // candidates per batch, at most maxBatch; 0 where one at a time is faster
};

#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__SANITIZE_THREAD__) && ! defined(__SANITIZE_ADDRESS__)
// Wider registers where the core has them; no fused multiply-add, as in dot().
[[gnu::target("avx2")]] void batchDotsAvx2(const float* run, const float* templ, int n, float* dots,
                                           float* energies) noexcept
{
    batchDotsFor<EightFloats>(run, templ, n, dots, energies);
}

// AVX-512 brings fused multiply-adds along, which GCC would contract the products and sums into;
// kept apart so this path picks the same splice as dot() and the narrower paths on every processor.
[[gnu::target("avx512f"), gnu::optimize("fp-contract=off")]] void batchDotsAvx512(const float* run, const float* templ, int n,
                                                                                  float* dots, float* energies) noexcept
{
    batchDotsFor<SixteenFloats>(run, templ, n, dots, energies);
}

BatchDots chooseBatchDots() noexcept
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f"))
        return { batchDotsAvx512, 16 };
    if (__builtin_cpu_supports("avx2"))
        return { batchDotsAvx2, 8 };
    return { nullptr, 0 };
}
#else
BatchDots chooseBatchDots() noexcept
{
    return { nullptr, 0 };
}
#endif

// Chosen once while the program loads, before any audio thread can run.
const BatchDots batchDots = chooseBatchDots();

// Estimates of every candidate's sums: cross[c] ~ dot(run + c, templ, n) and power[c] ~
// dot(run + c, run + c, n) for c < count. The cross sums take fused multiply-adds into partial sums
// of another order; the powers add up sums of sixteen neighbouring squares (built as pairs of pairs)
// and the squares left over, so that a candidate's power costs n / 16 + n % 16 additions instead
// of n multiply-adds. Each of these sums and of the exact ones rounds at most about 70 times (the
// cross sums n <= 256 in four partial sums; a power at most 1 + 4 + 15 + 15 times, its terms all
// positive), each time by at most 2^-24 of the sum of the magnitudes of its terms. Lanes past count
// write up to a batch's width past count and read as far past the run; the squares go to scratch,
// which, like cross and power, has room for count + n + 16 values.
using SumEstimator = void (*)(const float* run, const float* templ, int n, int count, float* cross, float* power,
                              float* scratch) noexcept;

template <typename Vector>
[[gnu::always_inline]] inline void estimateSumsFor(const float* run, const float* templ, int n, int count,
                                                   float* crossOut, float* powerOut, float* scratch) noexcept
{
    constexpr int lanes = static_cast<int>(sizeof(Vector) / sizeof(float));
    // The lanes read squares up to the last batch's end plus n; sums of sixteen go that far less 15.
    // The outputs hold the sums of neighbours meanwhile (they reach as far as the run): the cross
    // sums come after, and a batch's powers overwrite only sums of sixteen no later batch reads.
    const int batchesEnd = (count + lanes - 1) / lanes * lanes;
    const int reach = batchesEnd + n - 1;
    float* squares = scratch;
    float* evens = crossOut; // pairs, then eights
    float* odds = powerOut; // fours, then sixteens
    for (int k = 0; k < reach; ++k)
        squares[k] = run[k] * run[k];
    for (int k = 0; k + 1 < reach; ++k)
        evens[k] = squares[k] + squares[k + 1];
    for (int k = 0; k + 3 < reach; ++k)
        odds[k] = evens[k] + evens[k + 2];
    for (int k = 0; k + 7 < reach; ++k)
        evens[k] = odds[k] + odds[k + 4];
    for (int k = 0; k + 15 < reach; ++k)
        odds[k] = evens[k] + evens[k + 8];
    const float* sixteens = odds;
    const int sixteensInRun = n / 16;
    for (int c = 0; c < count; c += lanes)
    {
        Vector power {};
        for (int m = 0; m < sixteensInRun; ++m)
        {
            Vector x;
            __builtin_memcpy(&x, sixteens + c + 16 * m, sizeof x);
            power += x;
        }
        for (int j = 16 * sixteensInRun; j < n; ++j)
        {
            Vector x;
            __builtin_memcpy(&x, squares + c + j, sizeof x);
            power += x;
        }
        __builtin_memcpy(powerOut + c, &power, sizeof power);
    }

    const int whole = n - n % 4;
    for (int c = 0; c < count; c += lanes)
    {
        Vector cross[4] = {};
        for (int j = 0; j < whole; j += 4)
            for (int m = 0; m < 4; ++m)
            {
                Vector x;
                __builtin_memcpy(&x, run + c + j + m, sizeof x);
                cross[m] += x * (templ[j + m] - Vector {});
            }
        for (int j = whole; j < n; ++j)
        {
            Vector x;
            __builtin_memcpy(&x, run + c + j, sizeof x);
            cross[0] += x * (templ[j] - Vector {});
        }
        const Vector crossSum = (cross[0] + cross[1]) + (cross[2] + cross[3]);
        __builtin_memcpy(crossOut + c, &crossSum, sizeof crossSum);
    }
}

#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__SANITIZE_THREAD__) && ! defined(__SANITIZE_ADDRESS__)
// Here the products may fuse into their sums: estimates need not round as the exact scores do.
[[gnu::target("avx512f"), gnu::optimize("fp-contract=fast")]] void estimateSumsAvx512(
    const float* run, const float* templ, int n, int count, float* cross, float* power, float* scratch) noexcept
{
    estimateSumsFor<SixteenFloats>(run, templ, n, count, cross, power, scratch);
}

[[gnu::target("avx2,fma"), gnu::optimize("fp-contract=fast")]] void estimateSumsAvx2(
    const float* run, const float* templ, int n, int count, float* cross, float* power, float* scratch) noexcept
{
    estimateSumsFor<EightFloats>(run, templ, n, count, cross, power, scratch);
}

SumEstimator chooseSumEstimator() noexcept
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f"))
        return estimateSumsAvx512;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return estimateSumsAvx2;
    return nullptr;
}
#else
SumEstimator chooseSumEstimator() noexcept
{
    return nullptr;
}
#endif

// Chosen once while the program loads; null where every candidate is scored exactly.
const SumEstimator estimateSums = chooseSumEstimator();

// From the estimated sums, the largest value each candidate's exact score could take, in place of
// its cross sum; returns the least value the best exact score can have. With the exact and the
// estimated sums each off by at most 70 roundings (4.2e-6 of the sum of the magnitudes of their
// terms, which for the cross sum is at most sqrt(templatePower * power)), a score estimate is off by
// at most about 1.3e-5 times sqrt(templatePower / templateEnergy * power / (1e-7 + power)); the
// bound taken is nearly forty times that, with floors for products flushed to zero.
float boundScores(float* cross, const float* power, float templatePower, float templateEnergy, int count) noexcept
{
    constexpr float relativeBound = 5.0e-4f, flushed = 1.0e-30f, absoluteBound = 1.0e-20f;
    float shortfall = -std::numeric_limits<float>::infinity();
#if defined(__SSE2__)
    const __m128 floor = _mm_set1_ps(1.0e-7f), flush = _mm_set1_ps(flushed);
    const __m128 energyOfTemplate = _mm_set1_ps(templateEnergy);
    const __m128 templateShare = _mm_set1_ps(relativeBound * std::sqrt((templatePower + flushed) / templateEnergy));
    __m128 lowest = _mm_set1_ps(shortfall);
    int c = 0;
    for (; c + 4 <= count; c += 4)
    {
        const __m128 p = _mm_loadu_ps(power + c);
        const __m128 energy = _mm_add_ps(floor, p);
        const __m128 score = _mm_div_ps(_mm_loadu_ps(cross + c), _mm_sqrt_ps(_mm_mul_ps(energyOfTemplate, energy)));
        const __m128 candidateShare = _mm_sqrt_ps(_mm_div_ps(_mm_add_ps(p, flush), energy));
        const __m128 bound = _mm_add_ps(_mm_mul_ps(templateShare, candidateShare), _mm_set1_ps(absoluteBound));
        _mm_storeu_ps(cross + c, _mm_add_ps(score, bound));
        lowest = _mm_max_ps(lowest, _mm_sub_ps(score, bound));
    }
    alignas(16) float lows[4];
    _mm_store_ps(lows, lowest);
    shortfall = std::max(std::max(lows[0], lows[1]), std::max(lows[2], lows[3]));
#else
    int c = 0;
#endif
    const float templateShareOne = relativeBound * std::sqrt((templatePower + flushed) / templateEnergy);
    for (; c < count; ++c)
    {
        const float energy = 1.0e-7f + power[c];
        const float score = cross[c] / std::sqrt(templateEnergy * energy);
        const float bound = templateShareOne * std::sqrt((power[c] + flushed) / energy) + absoluteBound;
        cross[c] = score + bound;
        shortfall = std::max(shortfall, score - bound);
    }
    return shortfall;
}

// Beyond this magnitude a sum or the normalisation's product could overflow in the exact score and
// not in the estimate (or the other way round), and the bound on the estimates' error would fail.
constexpr float largestEstimatedSample = 1.0e6f;

bool withinEstimateRange(const float* x, int n) noexcept
{
    // On the bits, so that it runs in vector lanes: magnitudes order as their bits do, and NaN and
    // infinity lie above any finite bound.
    constexpr float bound = largestEstimatedSample;
    std::uint32_t boundBits, largest = 0;
    std::memcpy(&boundBits, &bound, sizeof boundBits);
    for (int i = 0; i < n; ++i)
    {
        std::uint32_t bits;
        std::memcpy(&bits, x + i, sizeof bits);
        largest = std::max(largest, bits & 0x7fffffffu);
    }
    return largest <= boundBits;
}

// scores[c] = crossSums[c] / sqrt(templateEnergy * (1e-7 + powerSums[c])) for a batch (a multiple
// of four), four at a time: the square root and the division round exactly as one at a time,
// where the library square root of a single value would also check for a negative argument.
void normaliseScores(const float* crossSums, const float* powerSums, float templateEnergy, int count,
                     float* scores) noexcept
{
#if defined(__SSE2__)
    const __m128 floor = _mm_set1_ps(1.0e-7f);
    const __m128 energyOfTemplate = _mm_set1_ps(templateEnergy);
    for (int c = 0; c + 4 <= count; c += 4)
    {
        const __m128 energy = _mm_add_ps(floor, _mm_loadu_ps(powerSums + c));
        const __m128 root = _mm_sqrt_ps(_mm_mul_ps(energyOfTemplate, energy));
        _mm_storeu_ps(scores + c, _mm_div_ps(_mm_loadu_ps(crossSums + c), root));
    }
#else
    for (int c = 0; c < count; ++c)
        scores[c] = crossSums[c] / std::sqrt(templateEnergy * (1.0e-7f + powerSums[c]));
#endif
}
} // namespace

void SpliceVoice::reset(float delay) noexcept
{
    readDelay = xfadeOldDelay = xfadeNewDelay = delay;
    crossfading = false;
    xfadePos = 1.0f;
    xfadeInc = 0.0f;
}

int SpliceVoice::planRun(const History& at, double ratio, float lo, float hi, const int* holds, const float* levels,
                         float silence, int first, int n, PlannedReads& out) noexcept
{
    // plan()'s arithmetic and tests, step for step, on local copies of the head's state.
    const auto drift = static_cast<float>(1.0 - ratio);
    const bool slower = ratio < 1.0, faster = ratio > 1.0;
    int writePos = at.writePos + first;
    if (writePos >= at.size)
        writePos -= at.size;
    int i = first;
    while (i < n)
    {
        if (! crossfading)
        {
            float delay = readDelay;
            for (; i < n; ++i)
            {
                const auto slot = static_cast<size_t>(i);
                if (levels != nullptr && levels[slot] <= silence)
                    out.set(i, { 0.0f, 0.0f, -1.0f, -1 });
                else
                {
                    const float next = delay + drift;
                    const int hold = holds[slot];
                    const bool outOfWindow = (slower && next >= hi) || (faster && next <= lo);
                    if ((hold > 0 && dropsHold(next, ratio, lo, hi)) || (hold <= 0 && outOfWindow))
                        break;
                    delay = next;
                    out.set(i, { delay, 0.0f, -1.0f, writePos });
                }
                if (++writePos >= at.size)
                    writePos = 0;
            }
            readDelay = delay;
            if (i >= n || ! crossfading)
                return i;
        }

        float delay = readDelay, from = xfadeOldDelay, to = xfadeNewDelay, position = xfadePos;
        const float step = xfadeInc;
        for (; i < n; ++i)
        {
            const float next = delay + drift;
            if (holds[static_cast<size_t>(i)] > 0 && dropsHold(next, ratio, lo, hi))
                break;
            delay = next;
            from += drift;
            to += drift;
            out.set(i, { to, from, position, writePos });
            if (++writePos >= at.size)
                writePos = 0;
            position += step;
            if (position >= 1.0f)
            {
                crossfading = false;
                delay = to;
                ++i;
                break;
            }
        }
        readDelay = delay;
        xfadeOldDelay = from;
        xfadeNewDelay = to;
        xfadePos = position;
        if (crossfading)
            return i;
    }
    return i;
}

void SpliceVoice::readRun(const History& history, double delay, int count, float* out) noexcept
{
    // The reads at delay, delay + 1, ... share one fractional part and step back one slot each, so
    // away from the ends of the history they are one filter run over consecutive slots: worked out
    // four at a time in slot order, with read()'s expression, and handed out newest first.
    const int size = history.size;
    if (size <= 0)
    {
        std::fill(out, out + std::max(count, 0), 0.0f);
        return;
    }
    double pos = static_cast<double>(history.writePos) - delay;
    while (pos < 0.0)
        pos += size;
    while (pos >= size)
        pos -= size;
    const int newest = static_cast<int>(pos);
    const int oldest = newest - (count - 1);
    if (delay < static_cast<double>(minimumReadDelay) || oldest < 1 || newest + 2 >= size)
    {
        for (int j = 0; j < count; ++j)
            out[j] = read(history, delay + j);
        return;
    }

    using FourFloats = float __attribute__((vector_size(16)));
    const auto f = static_cast<float>(pos - newest);
    const FourFloats fv = { f, f, f, f };
    const float* x = history.samples + oldest;
    int k = 0;
    for (; k + 4 <= count; k += 4)
    {
        FourFloats ym1, y0, y1, y2;
        __builtin_memcpy(&ym1, x + k - 1, sizeof ym1);
        __builtin_memcpy(&y0, x + k, sizeof y0);
        __builtin_memcpy(&y1, x + k + 1, sizeof y1);
        __builtin_memcpy(&y2, x + k + 2, sizeof y2);
        const FourFloats v = catmullRom(ym1, y0, y1, y2, fv);
        __builtin_memcpy(out + k, &v, sizeof v);
    }
    for (; k < count; ++k)
        out[k] = catmullRom(x[k - 1], x[k], x[k + 1], x[k + 2], f);
    std::reverse(out, out + count);
}

void SpliceVoice::startSplice(const History& history, double sampleRate, double ratio, int period, float confidence,
                              float lo, float hi) noexcept
{
    const auto P = static_cast<float>(period);

    // Jump target: one to three whole periods back into the window.
    const float room = ratio < 1.0 ? readDelay - lo - 32.0f : hi - 32.0f - readDelay;
    int periods = std::min(static_cast<int>(std::max(room, 0.0f) / P), 3);
    if (periods < 2)
        periods = 1;
    const float target = ratio < 1.0 ? readDelay - static_cast<float>(periods) * P
                                     : readDelay + static_cast<float>(periods) * P;

    // Template: what the head is playing now.
    int length = std::min(static_cast<int>(0.55f * P), maxTemplate);
    if (length < 33)
        length = 32;
    readRun(history, static_cast<double>(readDelay), length, templ.data());
    const float templatePower = dot(templ.data(), templ.data(), length);
    const float templateEnergy = 1.0e-7f + templatePower;

    int halfWidth = period < 24 ? 12 : std::min(static_cast<int>(0.008 * sampleRate), period / 2);
    halfWidth = std::min(halfWidth, (maxCandidateSpan - length) / 2);
    const float centre = std::clamp(target, lo, hi);

    float bestScore = -std::numeric_limits<float>::infinity();
    float bestDelay = centre;
    auto pick = [&](float score, float delay)
    {
        if (score > bestScore) // the first of equal scores wins
        {
            bestScore = score;
            bestDelay = delay;
        }
    };
    auto weigh = [&](float crossSum, float powerSum, float delay)
    {
        const float energy = 1.0e-7f + powerSum;
        pick(crossSum / std::sqrt(templateEnergy * energy), delay);
    };
    auto consider = [&](const float* candidate, float delay)
    { weigh(dot(candidate, templ.data(), length), dot(candidate, candidate, length), delay); };
    auto considerEdge = [&](float delay)
    {
        readRun(history, static_cast<double>(delay), length, edgeCandidate.data());
        consider(edgeCandidate.data(), delay);
    };

    // Candidates centre + k clamped to the window. The unclamped ones share one fractional part,
    // so one run of interpolated samples serves them all; the clamped ones collapse onto lo or hi.
    int first = -halfWidth;
    while (first <= halfWidth && centre + static_cast<float>(first) < lo)
        ++first;
    int last = halfWidth;
    while (last >= first && centre + static_cast<float>(last) > hi)
        --last;

    if (first > -halfWidth)
        considerEdge(lo);
    if (first <= last)
    {
        const int span = last - first + length;
        readRun(history, static_cast<double>(centre) + first, span, candidates.data());
        const int count = last - first + 1;
        const int width = batchDots.width;
        // The candidates k ... k + width - 1, exactly.
        auto scoreBatch = [&](int k)
        {
            float crossSums[maxBatch], powerSums[maxBatch], scores[maxBatch] {};
            batchDots.score(candidates.data() + (k - first), templ.data(), length, crossSums, powerSums);
            normaliseScores(crossSums, powerSums, templateEnergy, width, scores);
            for (int c = 0; c < width; ++c)
                pick(scores[c], centre + static_cast<float>(k + c));
        };
        int k = first;
        if (! exactSearch && estimateSums != nullptr && width > 0 && withinEstimateRange(templ.data(), length)
            && withinEstimateRange(candidates.data(), span))
        {
            // A silent template scores every candidate 0 (of either sign, which compare equal), so
            // the first one wins.
            if (std::all_of(templ.data(), templ.data() + length, [](float t) { return t == 0.0f; }))
            {
                consider(candidates.data(), centre + static_cast<float>(first));
                k = last + 1;
            }
            else
            {
                // Only candidates whose exact score could reach the least the best one can be are
                // scored exactly: every batch that holds one, in order, so that the first of equal
                // scores still wins (the others in the batch only ever lose to it). With finite,
                // bounded samples the estimates are finite.
                estimateSums(candidates.data(), templ.data(), length, count, estimatedCross.data(),
                             estimatedPower.data(), estimatedSquares.data());
                const float least = boundScores(estimatedCross.data(), estimatedPower.data(), templatePower,
                                                templateEnergy, count);
                const float* highest = estimatedCross.data();
                for (; k + width - 1 <= last; k += width)
                    if (std::any_of(highest + (k - first), highest + (k - first) + width,
                                    [least](float score) { return score >= least; }))
                        scoreBatch(k);
                for (; k <= last; ++k)
                    if (highest[k - first] >= least)
                        consider(candidates.data() + (k - first), centre + static_cast<float>(k));
            }
        }
        // Otherwise neighbouring candidates are scored a batch at a time; the last few (whose
        // lanes would read past the run) one by one.
        for (; width > 0 && k + width - 1 <= last; k += width)
            scoreBatch(k);
        for (; k <= last; ++k)
            consider(candidates.data() + (k - first), centre + static_cast<float>(k));
    }
    if (last < halfWidth)
        considerEdge(hi);

    const double fP = sampleRate / period;
    const double seconds = fP < 130.0 ? std::clamp(0.6 / fP, 0.006, 0.012) : (confidence < 0.45f ? 0.008 : 0.004);
    double fadeSamples = seconds * sampleRate;
    if (ratio > 1.0)
    {
        // Both heads drift toward the write position through the fade. A head that reached it
        // would read the dry input (its reads stop there), and at large upward shifts that
        // unshifted copy drowned the interval: the fade ends before the nearer head gets there
        // (a sample early, as the summed increments may run one sample over).
        const double headroom = static_cast<double>(std::min(readDelay, bestDelay)) - minimumReadDelay;
        fadeSamples = std::min(fadeSamples, std::floor(headroom / (ratio - 1.0)) - 1.0);
    }
    xfadeInc = static_cast<float>(1.0 / std::max(fadeSamples, 1.0));
    xfadeOldDelay = readDelay;
    xfadeNewDelay = bestDelay;
    crossfading = true;
    xfadePos = 0.0f;
}

namespace
{
// read() at one delay, bit for bit, without its double arithmetic and wrap loops: the delay is a
// float of at least minimumReadDelay, so its whole part and fraction are exact in float and int
// (the fraction c - d of two floats within one of each other is exact), and so is the slot.
inline float readOne(const float* x, int size, int writePos, float delay) noexcept
{
    const float d = std::max(delay, SpliceVoice::minimumReadDelay);
    if (! (d < 1.0e6f)) // NaN or far beyond any history: read() decides
        return SpliceVoice::read({ x, size, writePos }, static_cast<double>(delay));
    const float whole = std::ceil(d);
    const float fraction = whole - d;
    int n = writePos - static_cast<int>(whole);
    if (n < 0)
        n += size;
    if (n < 1 || n + 2 >= size) // the neighbours wrap around the ends of the history
        return SpliceVoice::read({ x, size, writePos }, static_cast<double>(delay));
    return SpliceVoice::catmullRom(x[n - 1], x[n], x[n + 1], x[n + 2], fraction);
}

#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__SANITIZE_THREAD__) && ! defined(__SANITIZE_ADDRESS__)
#define SPLICE_VOICE_AVX512 1
// The cubic's sixteen-lane instance is always inlined (see the header); GCC reports its note on
// passing such vectors where the translation unit ends, so it is silenced here as well.
#pragma GCC diagnostic ignored "-Wpsabi"
const bool hasAvx512 = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0;
}();

// Catmull-Rom at sixteen slots n at once, with the shared expression. The wide registers come with
// fused multiply-adds, which would round differently from the one-at-a-time read: kept apart.
[[gnu::target("avx512f"), gnu::optimize("fp-contract=off")]] inline __m512 catmullRomAt(const float* x, __m512i n, __m512 f) noexcept
{
    const __m512i one = _mm512_set1_epi32(1);
    const __m512 zero = _mm512_setzero_ps();
    const __mmask16 all = 0xffff;
    const __m512 ym1 = _mm512_mask_i32gather_ps(zero, all, _mm512_sub_epi32(n, one), x, 4);
    const __m512 y0 = _mm512_mask_i32gather_ps(zero, all, n, x, 4);
    const __m512 y1 = _mm512_mask_i32gather_ps(zero, all, _mm512_add_epi32(n, one), x, 4);
    const __m512 y2 = _mm512_mask_i32gather_ps(zero, all, _mm512_add_epi32(n, _mm512_add_epi32(one, one)), x, 4);
    return SpliceVoice::catmullRom<__m512>(ym1, y0, y1, y2, f);
}

// readOne() for sixteen delays: the slot of each, and a mask of the lanes that lie inside the
// history (the others read slot 1 here and are read one at a time by the caller).
[[gnu::target("avx512f"), gnu::optimize("fp-contract=off")]] inline __m512 readSixteen(const float* x, int size, __m512i writePos, __m512 delay,
                                                     __mmask16& inside) noexcept
{
    // The masked forms with every lane on: same results, and no undefined pass-through lanes.
    const __mmask16 all = 0xffff;
    const __m512 d = _mm512_mask_max_ps(delay, all, delay, _mm512_set1_ps(SpliceVoice::minimumReadDelay));
    const __m512 whole = _mm512_mask_roundscale_ps(d, all, d, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC);
    const __m512 fraction = _mm512_sub_ps(whole, d);
    const __mmask16 near = _mm512_cmp_ps_mask(delay, _mm512_set1_ps(1.0e6f), _CMP_LT_OQ); // not NaN
    __m512i n = _mm512_sub_epi32(writePos, _mm512_mask_cvttps_epi32(writePos, all, whole));
    const __mmask16 negative = _mm512_cmplt_epi32_mask(n, _mm512_setzero_si512());
    n = _mm512_mask_add_epi32(n, negative, n, _mm512_set1_epi32(size));
    inside = near & _mm512_cmpge_epi32_mask(n, _mm512_set1_epi32(1))
           & _mm512_cmplt_epi32_mask(n, _mm512_set1_epi32(size - 2));
    n = _mm512_mask_blend_epi32(inside, _mm512_set1_epi32(1), n);
    return catmullRomAt(x, n, fraction);
}

// The planned reads sixteen at a time where the history has at least four slots; returns how
// many it did. Lanes at the ends of the history, and silent ones, go through readPlanned().
[[gnu::target("avx512f"), gnu::optimize("fp-contract=off")]] int readPlannedAvx512(const float* x, int size, const SpliceVoice::PlannedReads& reads,
                                                 int count, float* out) noexcept
{
    if (size < 4)
        return 0;
    int j = 0;
    for (; j + 16 <= count; j += 16)
    {
        const __m512i writePos = _mm512_loadu_si512(reads.writePos.data() + j);
        const __m512 fade = _mm512_loadu_ps(reads.fade.data() + j);
        __mmask16 incomingInside, outgoingInside;
        const __m512 incoming = readSixteen(x, size, writePos, _mm512_loadu_ps(reads.delay.data() + j), incomingInside);
        __m512 value = incoming;
        __mmask16 exact = incomingInside & _mm512_cmpge_epi32_mask(writePos, _mm512_setzero_si512());
        const __mmask16 fading = _mm512_cmp_ps_mask(fade, _mm512_setzero_ps(), _CMP_NLT_UQ);
        if (fading != 0)
        {
            const __m512 outgoing
                = readSixteen(x, size, writePos, _mm512_loadu_ps(reads.outgoing.data() + j), outgoingInside);
            const __m512 mixed = _mm512_add_ps(_mm512_mul_ps(incoming, fade),
                                               _mm512_mul_ps(outgoing, _mm512_sub_ps(_mm512_set1_ps(1.0f), fade)));
            value = _mm512_mask_blend_ps(fading, value, mixed);
            exact &= static_cast<__mmask16>(~fading | outgoingInside);
        }
        _mm512_storeu_ps(out + j, value);
        for (unsigned rest = static_cast<unsigned>(static_cast<__mmask16>(~exact)); rest != 0; rest &= rest - 1)
        {
            const auto slot = static_cast<size_t>(j + __builtin_ctz(rest));
            out[slot] = SpliceVoice::readPlanned(
                x, size, { reads.delay[slot], reads.outgoing[slot], reads.fade[slot], reads.writePos[slot] });
        }
    }
    return j;
}

const bool hasAvx2 = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

// readSixteen() for eight delays, with the gathers of the eight-lane set; no fused multiply-add.
[[gnu::target("avx2"), gnu::optimize("fp-contract=off")]] inline __m256 readEight(const float* x, int size, __m256i writePos,
                                                                                __m256 delay, __m256i& inside) noexcept
{
    const __m256 d = _mm256_max_ps(delay, _mm256_set1_ps(SpliceVoice::minimumReadDelay));
    const __m256 whole = _mm256_round_ps(d, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC);
    const __m256 fraction = _mm256_sub_ps(whole, d);
    const __m256i near = _mm256_castps_si256(_mm256_cmp_ps(delay, _mm256_set1_ps(1.0e6f), _CMP_LT_OQ)); // not NaN
    __m256i n = _mm256_sub_epi32(writePos, _mm256_cvttps_epi32(whole));
    n = _mm256_add_epi32(n, _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_setzero_si256(), n), _mm256_set1_epi32(size)));
    const __m256i one = _mm256_set1_epi32(1);
    inside = _mm256_and_si256(near, _mm256_andnot_si256(_mm256_cmpgt_epi32(one, n),
                                                        _mm256_cmpgt_epi32(_mm256_set1_epi32(size - 2), n)));
    n = _mm256_blendv_epi8(one, n, inside);
    const __m256 ym1 = _mm256_i32gather_ps(x, _mm256_sub_epi32(n, one), 4);
    const __m256 y0 = _mm256_i32gather_ps(x, n, 4);
    const __m256 y1 = _mm256_i32gather_ps(x, _mm256_add_epi32(n, one), 4);
    const __m256 y2 = _mm256_i32gather_ps(x, _mm256_add_epi32(n, _mm256_add_epi32(one, one)), 4);
    return SpliceVoice::catmullRom<__m256>(ym1, y0, y1, y2, fraction);
}

// readPlannedAvx512() eight at a time, for processors with the eight-lane set only.
[[gnu::target("avx2"), gnu::optimize("fp-contract=off")]] int readPlannedAvx2(const float* x, int size,
                                                                            const SpliceVoice::PlannedReads& reads,
                                                                            int count, float* out) noexcept
{
    if (size < 4)
        return 0;
    int j = 0;
    for (; j + 8 <= count; j += 8)
    {
        const __m256i writePos = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(reads.writePos.data() + j));
        const __m256 fade = _mm256_loadu_ps(reads.fade.data() + j);
        __m256i incomingInside, outgoingInside;
        const __m256 incoming = readEight(x, size, writePos, _mm256_loadu_ps(reads.delay.data() + j), incomingInside);
        __m256 value = incoming;
        __m256i exact = _mm256_andnot_si256(_mm256_cmpgt_epi32(_mm256_setzero_si256(), writePos), incomingInside);
        const __m256 fading = _mm256_cmp_ps(fade, _mm256_setzero_ps(), _CMP_NLT_UQ);
        if (_mm256_movemask_ps(fading) != 0)
        {
            const __m256 outgoing = readEight(x, size, writePos, _mm256_loadu_ps(reads.outgoing.data() + j), outgoingInside);
            const __m256 mixed = _mm256_add_ps(_mm256_mul_ps(incoming, fade),
                                               _mm256_mul_ps(outgoing, _mm256_sub_ps(_mm256_set1_ps(1.0f), fade)));
            value = _mm256_blendv_ps(value, mixed, fading);
            exact = _mm256_and_si256(exact, _mm256_or_si256(_mm256_xor_si256(_mm256_castps_si256(fading),
                                                                               _mm256_set1_epi32(-1)),
                                                              outgoingInside));
        }
        _mm256_storeu_ps(out + j, value);
        for (unsigned rest = static_cast<unsigned>(~_mm256_movemask_ps(_mm256_castsi256_ps(exact))) & 0xffu; rest != 0;
             rest &= rest - 1)
        {
            const auto slot = static_cast<size_t>(j + __builtin_ctz(rest));
            out[slot] = SpliceVoice::readPlanned(
                x, size, { reads.delay[slot], reads.outgoing[slot], reads.fade[slot], reads.writePos[slot] });
        }
    }
    return j;
}
#else
#define SPLICE_VOICE_AVX512 0
#endif
} // namespace

float SpliceVoice::readPlanned(const float* samples, int size, const PlannedRead& r) noexcept
{
    if (r.writePos < 0 || size <= 0)
        return 0.0f;
    if (r.fade < 0.0f)
        return readOne(samples, size, r.writePos, r.delay);
    const float outgoing = readOne(samples, size, r.writePos, r.outgoing);
    const float incoming = readOne(samples, size, r.writePos, r.delay);
    return incoming * r.fade + outgoing * (1.0f - r.fade);
}

void SpliceVoice::readPlanned(const float* samples, int size, const PlannedReads& reads, int count,
                              float* out) noexcept
{
    int j = 0;
#if SPLICE_VOICE_AVX512
    if (hasAvx512)
        j = readPlannedAvx512(samples, size, reads, count, out);
    else if (hasAvx2)
        j = readPlannedAvx2(samples, size, reads, count, out);
#endif
    for (; j < count; ++j)
    {
        const auto slot = static_cast<size_t>(j);
        out[j] = readPlanned(samples, size,
                             { reads.delay[slot], reads.outgoing[slot], reads.fade[slot], reads.writePos[slot] });
    }
}

int scoreSpliceCandidateBatch(const float* run, const float* templ, int n, float* dots, float* energies) noexcept
{
    if (batchDots.width > 0)
        batchDots.score(run, templ, n, dots, energies);
    return batchDots.width;
}
} // namespace Kordo::DSP
