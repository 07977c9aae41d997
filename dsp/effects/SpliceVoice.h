#pragma once

#include <algorithm>
#include <array>

namespace Kordo::DSP
{
/** One read head over an owner's input history. The head drifts at a speed ratio; when its
    delay leaves the window [lo, hi] it jumps by one to three pitch periods to the best-matching
    spot near the target (normalised cross-correlation) and crossfades from the old position, so
    that splices land on period boundaries.

    Every read keeps at least minimumReadDelay samples behind the write position: on upward
    shifts the outgoing head drifts on through its crossfade and a transient hold stops splices,
    so the delay itself may reach 0 or below; a read there would play audio from the far end of
    the history (up to two seconds old) and the cubic would take slots not yet written. */
class SpliceVoice
{
public:
    static constexpr float minimumReadDelay = 2.0f;

    /** Read-only view of the owner's history: size samples, writePos the slot just written. */
    struct History
    {
        const float* samples;
        int size;
        int writePos;
    };

    /** Where a head reads for one sample, noted while the heads move and read later, so that the
        owner can move its heads sample by sample and then read a whole chunk in one tight loop.
        writePos < 0: silent (reads 0); fade < 0: one head at delay; else the crossfade from the
        outgoing delay to the incoming one at delay, incoming weight fade. */
    struct PlannedRead
    {
        float delay;
        float outgoing;
        float fade;
        int writePos;
    };

    /** Advances the head by one sample and returns where it reads. choosePeriod() is called only
        when a splice is set up and returns the period to splice by (positive). A running
        transientHold keeps splices away, unless dropsHold(): then the hold is dropped, so that a
        slowed head cannot drift on without bound nor a hastened one run into the write position.
        The owner may write a whole chunk's input before planning its reads: every read, splice
        search included, stays at least minimumReadDelay behind the write position of its own
        sample. */
    template <typename PeriodChoice>
    PlannedRead plan(const History& history, double sampleRate, double ratio, PeriodChoice&& choosePeriod,
                     float confidence, float lo, float hi, int& transientHold) noexcept
    {
        readDelay += static_cast<float>(1.0 - ratio);
        if (dropsHold(readDelay, ratio, lo, hi))
            transientHold = 0;

        if (! crossfading)
        {
            const bool outOfWindow = (ratio < 1.0 && readDelay >= hi) || (ratio > 1.0 && readDelay <= lo);
            if (transientHold > 0 || ! outOfWindow)
                return { readDelay, 0.0f, -1.0f, history.writePos };
            startSplice(history, sampleRate, ratio, choosePeriod(), confidence, lo, hi);
        }

        const auto drift = static_cast<float>(1.0 - ratio);
        xfadeOldDelay += drift;
        xfadeNewDelay += drift;
        const PlannedRead planned { xfadeNewDelay, xfadeOldDelay, xfadePos, history.writePos };
        xfadePos += xfadeInc;
        if (xfadePos >= 1.0f)
        {
            crossfading = false;
            readDelay = xfadeNewDelay;
        }
        return planned;
    }

    /** Whether a head at this delay drops a running transient hold: a slowed head that has grown
        to 1.02 hi, or a hastened one that has come within half of lo of the write position (held
        on, it would reach it and play the dry input; a splice from there still has room for a
        short fade). */
    static bool dropsHold(float delay, double ratio, float lo, float hi) noexcept
    {
        return delay >= 1.02f * hi || (ratio > 1.0 && delay <= 0.5f * lo);
    }

    /** Advances the head by one sample and returns its output (plan() read at once). */
    template <typename PeriodChoice>
    float step(const History& history, double sampleRate, double ratio, PeriodChoice&& choosePeriod, float confidence,
               float lo, float hi, int& transientHold) noexcept
    {
        const PlannedRead planned = plan(history, sampleRate, ratio, choosePeriod, confidence, lo, hi, transientHold);
        return readPlanned(history.samples, history.size, planned);
    }

    /** The output of a planned read over the given history (its slots written up to the read's
        write position), as read() gives it bit for bit. */
    static float readPlanned(const float* samples, int size, const PlannedRead& planned) noexcept;

    /** A chunk of planned reads, field by field so that they load as vectors. */
    struct PlannedReads
    {
        static constexpr int capacity = 128;
        std::array<float, capacity> delay {};
        std::array<float, capacity> outgoing {};
        std::array<float, capacity> fade {};
        std::array<int, capacity> writePos {};

        void set(int i, const PlannedRead& planned) noexcept
        {
            const auto slot = static_cast<size_t>(i);
            delay[slot] = planned.delay;
            outgoing[slot] = planned.outgoing;
            fade[slot] = planned.fade;
            writePos[slot] = planned.writePos;
        }
    };

    /** plan() for samples first, first + 1, ... of a chunk while the head only drifts or runs
        its crossfade, with its state in registers: the same reads, noted in out. Sample i has the
        history's write position at + i (wrapped) and the transient hold holds[i]; where levels is
        given, a head that is not crossfading reads silence (and stays) at levels[i] <= silence.
        Returns the sample where plan() must take over (a splice would start, or the head would
        drop a running hold), or n. */
    int planRun(const History& at, double ratio, float lo, float hi, const int* holds, const float* levels,
                float silence, int first, int n, PlannedReads& out) noexcept;

    /** out[j] = readPlanned() of the first count reads (count at most the capacity). */
    static void readPlanned(const float* samples, int size, const PlannedReads& reads, int count, float* out) noexcept;

    /** Where the head is and how it moves: all that plan() carries from one sample to the next
        (the splice search's buffers are worked out anew for every splice). */
    struct Motion
    {
        float readDelay, xfadeOldDelay, xfadeNewDelay;
        bool crossfading;
        float xfadePos, xfadeInc;
    };
    Motion motion() const noexcept { return { readDelay, xfadeOldDelay, xfadeNewDelay, crossfading, xfadePos, xfadeInc }; }
    void setMotion(const Motion& m) noexcept
    {
        readDelay = m.readDelay;
        xfadeOldDelay = m.xfadeOldDelay;
        xfadeNewDelay = m.xfadeNewDelay;
        crossfading = m.crossfading;
        xfadePos = m.xfadePos;
        xfadeInc = m.xfadeInc;
    }

    /** Puts the head at rest on the given delay. */
    void reset(float delay) noexcept;

    /** Catmull-Rom read at a fractional delay behind the write position (never below
        minimumReadDelay). Defined here: every voice calls it once or twice per sample, where a
        call costs about as much as the read. */
    static float read(const History& history, double delay) noexcept
    {
        const int size = history.size;
        if (size <= 0)
            return 0.0f;

        double pos = static_cast<double>(history.writePos) - std::max(delay, static_cast<double>(minimumReadDelay));
        while (pos < 0.0)
            pos += size;
        while (pos >= size)
            pos -= size;

        const int n = static_cast<int>(pos);
        const auto f = static_cast<float>(pos - n);
        const float* x = history.samples;
        const float ym1 = x[n == 0 ? size - 1 : n - 1];
        const float y0 = x[n];
        const float y1 = x[n + 1 >= size ? n + 1 - size : n + 1];
        const float y2 = x[n + 2 >= size ? n + 2 - size : n + 2];
        return catmullRom(ym1, y0, y1, y2, f);
    }

    /** The cubic through four neighbouring samples at fraction f past y0; one expression for single
        reads and for runs of four or sixteen, so that all give the same bits. */
    // Always inlined: the sixteen-lane instance lives inside a wide-register kernel, so GCC's note
    // on how such vectors are passed between functions concerns no call that exists.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
    template <typename Value>
    [[gnu::always_inline]] static Value catmullRom(Value ym1, Value y0, Value y1, Value y2, Value f) noexcept
    {
        return y0 + f * (0.5f * y1 - 0.5f * ym1) + f * f * (ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2)
             + f * f * f * (-0.5f * ym1 + 1.5f * y0 - 1.5f * y1 + 0.5f * y2);
    }
#pragma GCC diagnostic pop

    float readDelay = 0.0f;
    float xfadeOldDelay = 0.0f;
    float xfadeNewDelay = 0.0f;
    bool crossfading = false;
    float xfadePos = 1.0f;
    float xfadeInc = 0.0f;

    /** Scores every splice candidate exactly instead of only those whose estimate comes near the
        best; the same splice either way (for comparison). */
    bool exactSearch = false;

private:
    static constexpr int maxTemplate = 256;
    static constexpr int maxCandidateSpan = 4096;

    void startSplice(const History& history, double sampleRate, double ratio, int period, float confidence, float lo,
                     float hi) noexcept;
    /** out[j] = read(history, delay + j) for j < count, bit for bit. */
    static void readRun(const History& history, double delay, int count, float* out) noexcept;

    std::array<float, maxTemplate> templ {};
    std::array<float, maxTemplate> edgeCandidate {};
    // Room past the run and the candidates for the lanes of a last batch of estimates (their
    // values unused).
    std::array<float, maxCandidateSpan + 16> candidates {};
    std::array<float, maxCandidateSpan + 16> estimatedCross {};
    std::array<float, maxCandidateSpan + 16> estimatedPower {};
    std::array<float, maxCandidateSpan + 16> estimatedSquares {};
};

/** The splice search's batch scoring on this processor: for lanes c below the returned width,
    dots[c] = dot(run + c, templ, n) and energies[c] = dot(run + c, run + c, n), each with dot()'s
    bits; returns 0 (and writes nothing) where candidates are scored one at a time. */
int scoreSpliceCandidateBatch(const float* run, const float* templ, int n, float* dots, float* energies) noexcept;
} // namespace Kordo::DSP
