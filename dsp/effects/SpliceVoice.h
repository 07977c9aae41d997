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

    /** Advances the head by one sample and returns its output. choosePeriod() is called only
        when a splice is set up and returns the period to splice by (positive). A running
        transientHold keeps splices away, unless the delay has grown to 1.02 hi: then the hold is
        dropped, so that a slowed head cannot drift on without bound. */
    template <typename PeriodChoice>
    float step(const History& history, double sampleRate, double ratio, PeriodChoice&& choosePeriod, float confidence,
               float lo, float hi, int& transientHold) noexcept
    {
        readDelay += static_cast<float>(1.0 - ratio);
        if (readDelay >= 1.02f * hi)
            transientHold = 0;

        if (! crossfading)
        {
            if (transientHold > 0)
                return read(history, readDelay);
            const bool outOfWindow = (ratio < 1.0 && readDelay >= hi) || (ratio > 1.0 && readDelay <= lo);
            if (! outOfWindow)
                return read(history, readDelay);
            startSplice(history, sampleRate, ratio, choosePeriod(), confidence, lo, hi);
        }
        return crossfadeRead(history, ratio);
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
        reads and for runs of four, so that both give the same bits. */
    template <typename Value>
    static Value catmullRom(Value ym1, Value y0, Value y1, Value y2, Value f) noexcept
    {
        return y0 + f * (0.5f * y1 - 0.5f * ym1) + f * f * (ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2)
             + f * f * f * (-0.5f * ym1 + 1.5f * y0 - 1.5f * y1 + 0.5f * y2);
    }

    float readDelay = 0.0f;
    float xfadeOldDelay = 0.0f;
    float xfadeNewDelay = 0.0f;
    bool crossfading = false;
    float xfadePos = 1.0f;
    float xfadeInc = 0.0f;

private:
    static constexpr int maxTemplate = 256;
    static constexpr int maxCandidateSpan = 4096;

    void startSplice(const History& history, double sampleRate, double ratio, int period, float confidence, float lo,
                     float hi) noexcept;
    float crossfadeRead(const History& history, double ratio) noexcept;
    /** out[j] = read(history, delay + j) for j < count, bit for bit. */
    static void readRun(const History& history, double delay, int count, float* out) noexcept;

    std::array<float, maxTemplate> templ {};
    std::array<float, maxTemplate> edgeCandidate {};
    std::array<float, maxCandidateSpan> candidates {};
};
} // namespace Kordo::DSP
