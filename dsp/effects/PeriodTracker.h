#pragma once

#include <vector>

namespace Kordo::DSP
{
/** Finds the fundamental period of a monophonic guitar signal: a conditioning chain into a ring,
    then a difference-function search (a local search around a hinted lag, or the cumulative mean
    normalised difference with a threshold, a fallback minimum and an octave-down guard).

    Embedded by value in every module that follows the player's pitch. prepare() allocates; the
    rest runs on the audio thread without allocating.

    The difference function d(tau) = sum (q[i] - q[i + tau])^2 over the newest maxLag samples
    costs maxLag^2 multiply-adds when summed directly, too much to run once per block in three
    modules. It is kept instead as E(0) + E(tau) - 2 r(tau), where r(tau) is a running sum of the
    products q[i] q[i + tau] of the samples in the window. The samples enter and leave it in
    chunks of a fixed length that divides maxLag; the products a chunk brought in are kept, so
    when the chunk leaves maxLag samples later they are subtracted instead of being multiplied
    again, which halves the work. Products of floats are exact in double precision, so the running
    sums stay within rounding of the direct sum; a few lags are recomputed exactly on every
    search all the same, and everything is recomputed when that is cheaper. */
class PeriodTracker
{
public:
    /** Message thread: sizes the buffers for the rate and clears the state. */
    void prepare(double newSampleRate);

    /** Clears the history and the conditioning chain; lastLag keeps its value. */
    void reset() noexcept;

    /** Conditions one raw input sample and appends it to the ring. A non-finite sample counts as
        silence, so that one bad sample cannot poison the recursive stages for good. */
    void pushSample(float x) noexcept;

    /** pushSample for each of count samples, with the same bits. The conditioning chain's state
        stays in registers between the samples, where one call per sample stores and reloads it:
        each recursive stage would wait on that round trip. */
    void pushSamples(const float* x, int count) noexcept;

    /** Period search over the newest 2 * maxLag conditioned samples. Returns 0 when no period was
        found in this call, otherwise the smoothed estimate in Hz. confidenceOut receives 0...1. */
    float detect(float& confidenceOut, bool allowFallback, int hintLag, int radius, float threshold) noexcept;

    double sampleRate = 44100.0;
    int ringSize = 0;
    int writeIndex = 0;
    int maxLag = 0;
    int minLag = 2;
    std::vector<float> ring;
    std::vector<float> difference; // d(tau) of the last search; normalised only where the search reads it
    float lowPassA = 0.0f;
    float lowPassB = 0.0f;
    float highPassState = 0.0f;
    float previousInput = 0.0f;
    float highPassCoef = 0.0f;
    float attackCoef = 0.0f;
    float releaseCoef = 0.0f;
    float lowPassACoef = 0.0f;
    float lowPassBCoef = 0.0f;
    float gain = 1.0f;
    float envelope = 0.0f;
    float estimateHz = 0.0f;
    int lastLag = 0;

    /** Sums every difference directly on every search: the reference the running sums are
        measured against (tests, benchmark). */
    bool directSums = false;

    /** Runs the portable kernels instead of the widest ones this processor has: the reference the
        wide copies must match bit for bit (tests). */
    bool portableKernels = false;

private:
    const double* newestFirst() const noexcept { return history.data() + historyTop; }
    void updateDifference() noexcept;
    void recomputeCorrelation(const double* h, int firstLag, int endLag) noexcept;
    void advanceChunk(long long chunk, const double* h) noexcept;
    void slideWindow(double* target, const double* source, const double* h, int count, int firstLag, int endLag) noexcept;
    void startDifference() noexcept;
    void extendDifference(int endLag) noexcept;
    void differenceByDirectSum() noexcept;
    bool localSearch(float& confidenceOut, bool allowFallback, int hintLag, int radius, float threshold) noexcept;
    float fullSearch(float& confidenceOut, bool allowFallback, float threshold) noexcept;
    void acceptPeriod(float period) noexcept;

    // The conditioned samples again in double, newest first and stored twice over, so that the
    // newest ringSize of them are always one contiguous run from historyTop: no copy per search.
    std::vector<double> history;
    int historyTop = 0;
    long long pushedCount = 0;       // samples pushed since prepare
    int pendingSamples = 0;          // pushed since the last search, at most ringSize
    int nextExactLag = 0;            // start of the slice recomputed exactly on the next search

    // r(tau) of the window that ended at the last chunk boundary (boundaryCount samples pushed),
    // and of the newest window when that ends newestSinceBoundary samples into a chunk (worked out
    // for lags below newestEnd only: a local search reads a fifth of them).
    std::vector<double> correlation;
    std::vector<double> newestCorrelation;
    long long boundaryCount = 0;
    int newestSinceBoundary = 0;
    int newestEnd = 0;
    bool correlationStale = false;   // the running sums must be rebuilt before they are read

    // The products each chunk in the window brought in, one row per chunk, reused as chunks leave.
    // chunkLength is 0 where maxLag has no suitable divisor: every update then multiplies both.
    int chunkLength = 0;
    int chunkCount = 0;
    std::vector<double> chunkProducts;
    std::vector<long long> chunkHeld; // the chunk each row holds, -1 for none
    std::vector<double> entering;     // scratch rows of maxLag products
    std::vector<double> leaving;
    std::vector<float> roughNormalised; // the full search's normalised differences, approximately

    // The difference is worked out lazily, only as far as a search reads it: a local search around
    // the last lag needs a fifth of the lags, the full one all of them.
    int differenceEnd = 0;    // difference[0 ... differenceEnd) is up to date
    double frameEnergy = 0.0; // E(0), the energy of the newest maxLag samples
    double shiftedEnergy = 0.0; // E(differenceEnd - 1)
};
} // namespace Kordo::DSP
