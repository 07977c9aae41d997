#pragma once

#include "engine/ZeroedBuffer.h"

#include <vector>

namespace Kordo::DSP
{
/** Finds the fundamental period of a monophonic guitar signal: a conditioning chain into a ring,
    then a difference-function search (a local search around a hinted lag, or the cumulative mean
    normalised difference with a threshold, a fallback minimum and an octave-down guard).

    Embedded by value in every module that follows the player's pitch. prepare() allocates; the
    rest runs on the audio thread without allocating. The large buffers come zero-filled from the
    system and stay unmapped until the owner maps them (mapMemory) before the tracker first runs:
    a module that is never switched on never maps them.

    The difference function d(tau) = sum (q[i] - q[i + tau])^2 over the newest maxLag samples
    costs maxLag^2 multiply-adds when summed directly, too much to run once per block in three
    modules. It is kept instead as E(0) + E(tau) - 2 r(tau), where r(tau) is a running sum of the
    products q[i] q[i + tau] of the samples in the window. The samples enter and leave it in
    chunks of a fixed length (dividing maxLag where it can); the products a chunk brought in are
    kept, so when the chunk leaves maxLag samples later they are subtracted instead of being
    multiplied again, which halves the work. Products of floats are exact in double precision, so
    the running sums stay within rounding of the direct sum; a few lags are recomputed exactly now
    and then all the same.

    The work runs on a fixed grid of input samples, whatever blocks the samples come in: a chunk's
    products are summed in slices over the samples of the next chunk, a few lags at a time, and a
    search runs after the last slice, over the window that ended with the chunk before.
    So every search sees the same window and the same sums at any host block size, and no single
    sample carries a whole chunk's work. A search runs when an owner asks for one (answered within
    one chunk) or every few chunks on its own, and its answer is taken once. */
class PeriodTracker
{
public:
    /** The arguments of one search. allowFallback enables the global-minimum fallback and its
        octave-down guard; hintLag and radius select the local search (-1 for none); threshold is
        the acceptance threshold. */
    struct Search
    {
        bool allowFallback = true;
        int hintLag = -1;
        int radius = -1;
        float threshold = 0.12f;
    };

    /** What a search found: hz is 0 when it found no period, otherwise the smoothed estimate
        (which may be an earlier search's value); confidence 0...1. */
    struct Answer
    {
        float hz = 0.0f;
        float confidence = 0.0f;
    };

    /** Message thread: sizes the buffers for the rate and clears the state. */
    void prepare(double newSampleRate);

    /** Clears the history, the conditioning chain and any search waiting; lastLag and a standing
        search keep their values. */
    void reset() noexcept;

    /** Off the audio thread, after prepare and before the tracker first runs: maps the large
        buffers' memory now (see ZeroedStorage::mapNow). */
    void mapMemory() const noexcept;

    /** Conditions one raw input sample and appends it to the ring, then does the work that falls
        on that sample. A non-finite sample counts as silence, so that one bad sample cannot
        poison the recursive stages for good. */
    void pushSample(float x) noexcept;

    /** pushSample for each of count samples, with the same bits. The conditioning chain's state
        stays in registers between the samples, where one call per sample stores and reloads it:
        each recursive stage would wait on that round trip. */
    void pushSamples(const float* x, int count) noexcept;

    /** Asks for a search, run at the next search point (within chunkLength samples of the
        request), over the window that ended with the last chunk before it. A request made while
        one waits replaces it. */
    void requestSearch(const Search& search) noexcept;

    /** Whether an owner's request waits for its search. */
    bool searchWaiting() const noexcept { return requestWaiting; }

    /** Searches on its own, with these arguments, at the search point after every `chunks`-th
        chunk (0 stops); an owner's request due there takes its place. */
    void searchEvery(int chunks, const Search& search) noexcept;

    /** How many samples to push until the next search runs (its answer is ready after the push of
        the last of them); a large number when none is due. */
    int samplesUntilAnswer() const noexcept;

    /** True, once, when a search ran since the last call, with its answer. */
    bool takeAnswer(Answer& answer) noexcept;

    /** Trackers that hear the same samples in one rig put their work on different samples: a
        chunk's work falls on every fourth sample from this one (0 ... 3), and its searches on the
        last of those. Kept through prepare(), which applies it. */
    void setPhase(int newPhase) noexcept;

    /** Samples per chunk: the grid the searches and the work run on. */
    int getChunkLength() const noexcept { return chunkLength; }

    double sampleRate = 44100.0;
    int ringSize = 0;
    int writeIndex = 0;
    int maxLag = 0;
    int minLag = 2;
    Engine::ZeroedBuffer<float> ring;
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
    /** The work of the last `count` samples pushed, all in one chunk: their slices of the chunk
        before, and on the chunk's last sample the search that is due. */
    void afterPush(int count) noexcept;
    int nextStop() const noexcept;
    void advanceSlices(long long boundary, int offset, int firstSlice, int endSlice) noexcept;
    int sliceStart(int slice) const noexcept;
    bool searchDue(long long windowChunks) const noexcept;
    void search(const Search& arguments, int offset) noexcept;
    void startDifference() noexcept;
    void extendDifference(int endLag) noexcept;
    void differenceByDirectSum() noexcept;
    bool localSearch(float& confidenceOut, bool allowFallback, int hintLag, int radius, float threshold) noexcept;
    float fullSearch(float& confidenceOut, bool allowFallback, float threshold) noexcept;
    void acceptPeriod(float period) noexcept;

    // The conditioned samples again in double, newest first and stored twice over, so that the
    // newest ringSize of them are always one contiguous run from historyTop: no copy per search.
    Engine::ZeroedBuffer<double> history;
    int historyTop = 0;
    bool written = false; // samples pushed since the ring and history were last all zero
    long long pushedCount = 0; // samples pushed since prepare
    long long liveFrom = 0;    // pushedCount at the last reset: chunks that ended by then are not summed

    // r(tau) of the window that ended at the last chunk boundary, once the slices of that chunk
    // have run (until then, the lags of the slices to come are those of the chunk before).
    std::vector<double> correlation;

    // The products each chunk in the window brought in, one row per chunk, reused as chunks leave.
    // Rows are kept only where chunkLength divides maxLag (the chunk leaving then is one that came
    // in); otherwise every chunk also multiplies the samples that leave.
    int chunkLength = 8;
    int chunkCount = 0; // rows kept; 0 where none are
    int phase = 0;       // as set: the place of the first slice
    int slicePhase = 0;  // as applied by prepare
    int slices = 1;      // slices of a chunk's work, on every fourth sample of the next chunk
    int searchPoint = 0; // the place, counted from a chunk's last sample, where searches run
    Engine::ZeroedBuffer<double> chunkProducts;
    std::vector<long long> chunkHeld; // the chunk each row holds, -1 for none
    std::vector<double> leaving;      // scratch: products of a leaving chunk, the search's sums
    std::vector<float> roughNormalised; // the full search's normalised differences, approximately

    // Searches: the owner's request waiting, the standing one, and the last answer not yet taken.
    Search requested;
    bool requestWaiting = false;
    Search standing;
    int standingEvery = 0;
    Answer answer;
    bool answerWaiting = false;

    // The difference is worked out lazily, only as far as a search reads it: a local search around
    // the last lag needs a fifth of the lags, the full one all of them.
    const double* window = nullptr; // the searched window's newest sample, in history
    int differenceEnd = 0;      // difference[0 ... differenceEnd) is up to date
    double frameEnergy = 0.0;   // E(0), the energy of the newest maxLag samples
    double shiftedEnergy = 0.0; // E(differenceEnd - 1)
};
} // namespace Kordo::DSP
