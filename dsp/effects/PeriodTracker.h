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
    modules. It is kept instead as E(0) + E(tau) - 2 r(tau), where the energies come from prefix
    sums and the correlation r(tau) is updated by the products of the samples that entered and
    left the window since the last search. Products of floats are exact in double precision, so
    the running sums stay within rounding of the direct sum; a few lags are recomputed exactly
    on every search all the same, and everything is recomputed when that is cheaper. */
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

    /** Period search over the newest 2 * maxLag conditioned samples. Returns 0 when no period was
        found in this call, otherwise the smoothed estimate in Hz. confidenceOut receives 0...1. */
    float detect(float& confidenceOut, bool allowFallback, int hintLag, int radius, float threshold) noexcept;

    double sampleRate = 44100.0;
    int ringSize = 0;
    int writeIndex = 0;
    int maxLag = 0;
    int minLag = 2;
    std::vector<float> ring;
    std::vector<float> difference;
    std::vector<float> frame;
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

private:
    void updateDifference() noexcept;
    void copyHistory(int count) noexcept;
    void recomputeCorrelation(int firstLag, int endLag) noexcept;
    void updateCorrelation(int newSamples) noexcept;
    void startDifference() noexcept;
    void extendDifference(int endLag) noexcept;
    void differenceByDirectSum() noexcept;
    bool localSearch(float& confidenceOut, bool allowFallback, int hintLag, int radius, float threshold) noexcept;
    float fullSearch(float& confidenceOut, bool allowFallback, float threshold) noexcept;
    void acceptPeriod(float period) noexcept;

    std::vector<double> history;     // newest first, double so that products are exact
    std::vector<double> correlation; // r(tau) of the newest frame
    int pendingSamples = 0;          // pushed since the correlation was last brought up to date
    int nextExactLag = 0;            // start of the slice recomputed exactly on the next search
    // The difference is worked out lazily, only as far as a search reads it: a local search around
    // the last lag needs a fifth of the lags, the full one all of them.
    int differenceEnd = 0;    // difference[0 ... differenceEnd) is up to date
    double frameEnergy = 0.0; // E(0), the energy of the newest maxLag samples
    double shiftedEnergy = 0.0; // E(differenceEnd - 1)
};
} // namespace Kordo::DSP
