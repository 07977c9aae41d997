#include "dsp/effects/DelayVoices.h"

#include "dsp/effects/HannWindow.h"

#include "engine/VectorClones.h"

#include <algorithm>
#include <cmath>

// The chunk paths are built for eight-lane vectors too, but without fused multiply-adds: they
// must round as process does one sample at a time in the baseline build.
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC optimize("fp-contract=off")
#endif

namespace Kordo::DSP
{
namespace
{
constexpr int allPassLengths[CrystalVoice::numAllPasses] = { 227, 563, 443, 347, 307, 673, 557, 449 };

void clearUsed(DelayLine::StereoLine& lines, int& used) noexcept
{
    DelayLine::clear(lines, used);
    used = 0;
}

float softClip(float x) noexcept
{
    return x * (27.0f + x * x) / (27.0f + 9.0f * x * x);
}
} // namespace

WetPair PingPongVoice::process(int w, float inLeft, float inRight, float delay, float feedback) noexcept
{
    const float rL = DelayLine::readBehind(lines[0], w, delay);
    const float rR = DelayLine::readBehind(lines[1], w, delay);
    lines[0][static_cast<size_t>(w)] = rR * feedback + inLeft;
    lines[1][static_cast<size_t>(w)] = 0.15f * inRight + rL * feedback;
    return { rL, rR };
}

void PingPongVoice::clear() noexcept
{
    clearUsed(lines, linesUsed);
}

float CrystalVoice::AllPass::process(float x) noexcept
{
    if (length <= 0)
        return x;
    const float delayed = buffer[static_cast<size_t>(index)];
    const float v = gain * delayed + x;
    buffer[static_cast<size_t>(index)] = v;
    if (++index >= length)
        index = 0;
    return delayed - gain * v;
}

VARN_VECTOR_CLONES void CrystalVoice::AllPass::processChunk(float* x, int n) noexcept
{
    if (length <= 0)
        return;
    for (int k = 0; k < n;)
    {
        // Up to the wrap no slot is read after it was written: each run is one loop.
        const int span = std::min(n - k, length - index);
        float* slots = buffer.data() + index;
        float* samples = x + k;
        for (int i = 0; i < span; ++i)
        {
            const float delayed = slots[i];
            const float v = gain * delayed + samples[i];
            slots[i] = v;
            samples[i] = delayed - gain * v;
        }
        index += span;
        if (index >= length)
            index = 0;
        k += span;
    }
}

void CrystalVoice::prepare(double newSampleRate) noexcept
{
    shifterLeft.prepare(newSampleRate);
    shifterRight.prepare(newSampleRate);
    setSampleRate(newSampleRate);
    for (int i = 0; i < numAllPasses; ++i)
    {
        auto& allPass = allPasses[static_cast<size_t>(i)];
        allPass.length = allPassLengths[i];
        allPass.index = 0;
        allPass.gain = 0.6f;
    }
    brightness = 0.7f;
    // Only what ran since the last clear holds anything: a prepare clears that and no more, so
    // the prepare and the reset after it never write the same zeros twice.
    clear();
}

void CrystalVoice::setSampleRate(double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    feedbackRight.setCorners(80.0, 14500.0, newSampleRate);
    feedbackLeft.setCorners(80.0, 14500.0, newSampleRate);
    lowPassCoefficient = static_cast<float>(std::exp(-6.283185307179586 * 5000.0 / newSampleRate));
    if (shifterLeft.sampleRate != newSampleRate)
        shifterLeft.prepare(newSampleRate);
    if (shifterRight.sampleRate != newSampleRate)
        shifterRight.prepare(newSampleRate);
}

void CrystalVoice::clear() noexcept
{
    if (linesUsed > 0)
    {
        DelayLine::clear(lines, linesUsed);
        shifterLeft.reset();
        shifterRight.reset();
        // The all-passes run only with the lines.
        for (auto& allPass : allPasses)
            allPass.buffer.fill(0.0f);
    }
    linesUsed = 0;
    feedbackRight.clear();
    feedbackLeft.clear();
    lowPassLeft = 0.0f;
    lowPassRight = 0.0f;
}

WetPair CrystalVoice::process(int w, float inLeft, float inRight, float delayLeft, float delayRight, float feedback,
                              float shimmer) noexcept
{
    const float rL = DelayLine::readBehind(lines[0], w, delayLeft);
    const float rR = DelayLine::readBehind(lines[1], w, delayRight);

    float dL = shifterLeft.process(rL);
    float dR = shifterRight.process(rR);
    for (int i = 0; i < numAllPasses / 2; ++i)
    {
        dL = allPasses[static_cast<size_t>(i)].process(dL);
        dR = allPasses[static_cast<size_t>(i + numAllPasses / 2)].process(dR);
    }

    return mixAndFeedBack(w, rL, rR, dL, dR, inLeft, inRight, feedback, shimmer);
}

namespace
{
/** What one sample of "Crystal" gives from its reads and their diffused octaves on: the output and
    what goes back into each line. The filter states come by reference, so that a chunk can keep
    them in registers: as members they would go through memory every sample, since the line writes
    might alias them. */
struct CrystalStates
{
    float lowPassLeft, lowPassRight;
    DelayLine::BandLimiter feedbackLeft, feedbackRight;
};
struct CrystalMix
{
    WetPair wet;
    float toLeft, toRight;
};

inline CrystalMix crystalMix(CrystalStates& s, float lowPassCoefficient, float brightness, float rL, float rR, float dL,
                             float dR, float inLeft, float inRight, float feedback, float shimmer) noexcept
{
    s.lowPassLeft = lowPassCoefficient * s.lowPassLeft + (1.0f - lowPassCoefficient) * dL;
    s.lowPassRight = lowPassCoefficient * s.lowPassRight + (1.0f - lowPassCoefficient) * dR;
    const float brightLeft = dL + brightness * (dL - s.lowPassLeft);
    const float brightRight = dR + brightness * (dR - s.lowPassRight);

    const float norm = 1.0f / (1.0f + shimmer);
    const WetPair wet { (rL + shimmer * brightLeft) * norm, (rR + shimmer * brightRight) * norm };

    const float fL = s.feedbackLeft.process(softClip((rL + 0.4f * shimmer * brightLeft) * feedback));
    const float fR = s.feedbackRight.process(softClip((rR + 0.4f * shimmer * brightRight) * feedback));
    return { wet, fR + inLeft, 0.5f * inRight + fL };
}

/** crystalMix over a chunk, the left channel in lane 0 and the right in lane 1 of one vector, so
    each step is one instruction for both: the lanes take the same operations in the same order, so
    every value is the one crystalMix gives (lanes 2 and 3 repeat them and are dropped). */
VARN_INLINE_INTO_CLONES void crystalMixPairs(CrystalVoice& voice, const float* readLeft, const float* readRight,
                                             const float* diffusedLeft, const float* diffusedRight, const float* inLeft,
                                             const float* inRight, float feedback, float shimmer, float* wetLeft,
                                             float* wetRight, float* toLeft, float* toRight, int n) noexcept
{
    using Pair = float __attribute__((vector_size(16)));
    const auto both = [](float left, float right) { return Pair { left, right, left, right }; };
    const auto all = [](float value) { return Pair { value, value, value, value }; };
    const DelayLine::BandLimiter& left = voice.feedbackLeft;
    const DelayLine::BandLimiter& right = voice.feedbackRight;
    Pair lowPass = both(voice.lowPassLeft, voice.lowPassRight);
    Pair l1 = both(left.l1, right.l1), l2 = both(left.l2, right.l2), y1 = both(left.y1, right.y1),
         y2 = both(left.y2, right.y2);
    const Pair a = both(left.a, right.a), oneMinusA = both(1.0f - left.a, 1.0f - right.a), b = both(left.b, right.b);
    const Pair c = all(voice.lowPassCoefficient), oneMinusC = all(1.0f - voice.lowPassCoefficient);
    const Pair bright = all(voice.brightness), shimmers = all(shimmer), norm = all(1.0f / (1.0f + shimmer));
    const Pair fedShimmer = all(0.4f * shimmer), feedbacks = all(feedback);
    for (int i = 0; i < n; ++i)
    {
        const Pair r = both(readLeft[i], readRight[i]);
        const Pair d = both(diffusedLeft[i], diffusedRight[i]);
        lowPass = c * lowPass + oneMinusC * d;
        const Pair brightened = d + bright * (d - lowPass);
        const Pair wet = (r + shimmers * brightened) * norm;

        const Pair x = (r + fedShimmer * brightened) * feedbacks;
        const Pair clipped = x * (27.0f + x * x) / (27.0f + 9.0f * x * x);
        l1 = oneMinusA * clipped + a * l1;
        const Pair h1 = clipped - l1;
        l2 = oneMinusA * h1 + a * l2;
        const Pair h2 = h1 - l2;
        y1 += (h2 - y1) * b;
        y2 += (y1 - y2) * b;

        wetLeft[i] = wet[0];
        wetRight[i] = wet[1];
        toLeft[i] = y2[1] + inLeft[i];
        toRight[i] = 0.5f * inRight[i] + y2[0];
    }
    voice.lowPassLeft = lowPass[0];
    voice.lowPassRight = lowPass[1];
    for (const int lane : { 0, 1 })
    {
        DelayLine::BandLimiter& limiter = lane == 0 ? voice.feedbackLeft : voice.feedbackRight;
        limiter.l1 = l1[lane];
        limiter.l2 = l2[lane];
        limiter.y1 = y1[lane];
        limiter.y2 = y2[lane];
    }
}
} // namespace

WetPair CrystalVoice::mixAndFeedBack(int w, float rL, float rR, float dL, float dR, float inLeft, float inRight,
                                     float feedback, float shimmer) noexcept
{
    CrystalStates s { lowPassLeft, lowPassRight, feedbackLeft, feedbackRight };
    const CrystalMix mix = crystalMix(s, lowPassCoefficient, brightness, rL, rR, dL, dR, inLeft, inRight, feedback, shimmer);
    lowPassLeft = s.lowPassLeft;
    lowPassRight = s.lowPassRight;
    feedbackLeft = s.feedbackLeft;
    feedbackRight = s.feedbackRight;
    lines[0][static_cast<size_t>(w)] = mix.toLeft;
    lines[1][static_cast<size_t>(w)] = mix.toRight;
    return mix.wet;
}

VARN_VECTOR_CLONES void CrystalVoice::processChunk(int w, const float* inLeft, const float* inRight,
                                                   const float* delayLeft, const float* delayRight, float feedback,
                                                   float shimmer, float* wetLeft, float* wetRight, int n) noexcept
{
    Chunk readLeft, readRight, diffusedLeft, diffusedRight;
    DelayLine::readChunkBehind(lines[0], w, delayLeft, readLeft.data(), n);
    DelayLine::readChunkBehind(lines[1], w, delayRight, readRight.data(), n);
    shifterLeft.processChunk(readLeft.data(), diffusedLeft.data(), n);
    shifterRight.processChunk(readRight.data(), diffusedRight.data(), n);
    for (int i = 0; i < numAllPasses / 2; ++i)
    {
        allPasses[static_cast<size_t>(i)].processChunk(diffusedLeft.data(), n);
        allPasses[static_cast<size_t>(i + numAllPasses / 2)].processChunk(diffusedRight.data(), n);
    }

    Chunk toLeft, toRight;
    crystalMixPairs(*this, readLeft.data(), readRight.data(), diffusedLeft.data(), diffusedRight.data(), inLeft, inRight,
                    feedback, shimmer, wetLeft, wetRight, toLeft.data(), toRight.data(), n);
    for (int done = 0; done < n;)
    {
        // In runs of consecutive slots up to the end of the line.
        const int slot = DelayLine::wrap(w + done);
        const int span = std::min(n - done, DelayLine::length - slot);
        std::copy_n(toLeft.begin() + done, span, lines[0].begin() + slot);
        std::copy_n(toRight.begin() + done, span, lines[1].begin() + slot);
        done += span;
    }

    // The next chunk most likely writes on from here and reads as far behind as this one ended.
    const int next = DelayLine::wrap(w + n);
    const float* lastDelays[2] = { delayLeft, delayRight };
    for (std::size_t c = 0; c < 2; ++c)
    {
        DelayLine::prefetch(lines[c], next, n, true);
        const float d = lastDelays[c][n - 1];
        if (d >= 1.0f && d < float(DelayLine::length))
            DelayLine::prefetch(lines[c], next - static_cast<int>(d) - 1, n, false);
    }
}

namespace
{
/** One head's reads of both lines over a chunk from slot w on, as readBehind gives them at twice
    its places, before any of the chunk's writes; false (reads unfinished) when that could differ
    or the reads are not one run. A head walks backwards one slot per sample, its read distance
    growing by two, so its slots are usually a run downwards from the first sample's, each at
    least a sample behind a slot of the chunk not yet written. A head that starts its window
    again inside the chunk (it may then read what the chunk wrote), a distance that does not grow
    by exactly two, or a run that would pass the start of the line leaves the chunk to go one
    sample at a time. */
VARN_INLINE_INTO_CLONES bool readHeadAhead(const DelayLine::StereoLine& lines, int w, const float* places,
                                           float* readLeft, float* readRight, int n) noexcept
{
    if (n <= 0)
        return false;
    const auto distanceOf = [](float place) {
        const float distance = 2.0f * place;
        return distance < 1.0f ? 1.0f : (distance > float(DelayLine::length - 1) ? float(DelayLine::length - 1) : distance);
    };
    const int firstWhole = static_cast<int>(distanceOf(places[0]));
    const int top = DelayLine::wrap(DelayLine::wrap(w) - firstWhole);
    if (top < n)
        return false;
    const float* left = lines[0].data() + top;
    const float* right = lines[1].data() + top;
    int strays = 0; // an or of the differences, which the loop sums up in vector lanes
    for (int i = 0; i < n; ++i)
    {
        const float d = distanceOf(places[i]);
        const int whole = static_cast<int>(d);
        strays |= whole - (firstWhole + 2 * i);
        const float fraction = d - static_cast<float>(whole);
        readLeft[i] = left[-i] + fraction * (left[-i - 1] - left[-i]);
        readRight[i] = right[-i] + fraction * (right[-i - 1] - right[-i]);
    }
    return strays == 0;
}
} // namespace

// advance and readAndFeedBack are built into each build of processChunk as well: the eight-lane build
// calling out to their baseline build at every sample that goes one at a time stalled on each
// return (a modulated delay took three times as long).
VARN_INLINE_INTO_CLONES ReverseVoice::Heads ReverseVoice::advance(float window) noexcept
{
    // A window shorter than a sample would divide by (almost) zero; one longer than the line's half
    // would read around the line into audio written moments ago.
    const float d = window < 1.0f ? 1.0f : (window > longestWindow ? longestWindow : window);
    counter += 1.0f;
    if (counter > d)
        counter -= d;
    if (counter > d) // the window shrank by more than itself: start inside the new one
        counter = std::fmod(counter, d);
    float second = counter + 0.5f * d;
    if (second > d)
        second -= d;
    return { counter, second, d };
}

VARN_INLINE_INTO_CLONES WetPair ReverseVoice::readAndFeedBack(int w, const Heads& heads, float g1, float g2,
                                                              float inLeft, float inRight, float feedback) noexcept
{
    const WetPair wet { g1 * DelayLine::readBehind(lines[0], w, 2.0f * heads.first) + g2 * DelayLine::readBehind(lines[0], w, 2.0f * heads.second),
                        g1 * DelayLine::readBehind(lines[1], w, 2.0f * heads.first) + g2 * DelayLine::readBehind(lines[1], w, 2.0f * heads.second) };
    lines[0][static_cast<size_t>(w)] = wet.left * feedback + inLeft;
    lines[1][static_cast<size_t>(w)] = wet.right * feedback + inRight;
    return wet;
}

WetPair ReverseVoice::process(int w, float inLeft, float inRight, float window, float feedback) noexcept
{
    const Heads heads = advance(window);
    return readAndFeedBack(w, heads, hannWindow(heads.first / heads.window), hannWindow(heads.second / heads.window),
                           inLeft, inRight, feedback);
}

VARN_VECTOR_CLONES void ReverseVoice::processChunk(int w, const float* inLeft, const float* inRight,
                                                   const float* window, float feedback, float* wetLeft, float* wetRight,
                                                   int n) noexcept
{
    // All of each set below n: the compiler cannot see that nothing reads past it.
    Chunk firsts {}, seconds {}, windows, gainsFirst, gainsSecond;
    for (int i = 0; i < n; ++i)
    {
        const auto k = static_cast<size_t>(i);
        const Heads heads = advance(window[i]);
        firsts[k] = heads.first;
        seconds[k] = heads.second;
        windows[k] = heads.window;
    }
    for (int i = 0; i < n; ++i)
    {
        const auto k = static_cast<size_t>(i);
        gainsFirst[k] = hannWindowInLanes(firsts[k] / windows[k]);
        gainsSecond[k] = hannWindowInLanes(seconds[k] / windows[k]);
    }
    Chunk firstLeft, firstRight, secondLeft, secondRight;
    if (readHeadAhead(lines, w, firsts.data(), firstLeft.data(), firstRight.data(), n)
        && readHeadAhead(lines, w, seconds.data(), secondLeft.data(), secondRight.data(), n))
    {
        for (int i = 0; i < n; ++i)
        {
            const auto k = static_cast<size_t>(i);
            wetLeft[i] = gainsFirst[k] * firstLeft[k] + gainsSecond[k] * secondLeft[k];
            wetRight[i] = gainsFirst[k] * firstRight[k] + gainsSecond[k] * secondRight[k];
        }
        for (int done = 0; done < n;)
        {
            // The feedback, in runs of consecutive slots up to the end of the line.
            const int slot = DelayLine::wrap(w + done);
            const int span = std::min(n - done, DelayLine::length - slot);
            float* left = lines[0].data() + slot;
            float* right = lines[1].data() + slot;
            for (int i = 0; i < span; ++i)
            {
                left[i] = wetLeft[done + i] * feedback + inLeft[done + i];
                right[i] = wetRight[done + i] * feedback + inRight[done + i];
            }
            done += span;
        }
    }
    else
        for (int i = 0; i < n; ++i)
        {
            const auto k = static_cast<size_t>(i);
            const WetPair wet = readAndFeedBack(DelayLine::wrap(w + i), { firsts[k], seconds[k], windows[k] },
                                                gainsFirst[k], gainsSecond[k], inLeft[i], inRight[i], feedback);
            wetLeft[i] = wet.left;
            wetRight[i] = wet.right;
        }

    // The next chunk most likely writes on from here, and each head reads backwards from where it
    // ended, a slot further behind per sample.
    const int next = DelayLine::wrap(w + n);
    for (auto& line : lines)
    {
        DelayLine::prefetch(line, next, n, true);
        for (const float head : { firsts[static_cast<size_t>(n - 1)], seconds[static_cast<size_t>(n - 1)] })
            DelayLine::prefetch(line, next - static_cast<int>(2.0f * head) - n - 2, n + 2, false);
    }
}

void ReverseVoice::clear() noexcept
{
    clearUsed(lines, linesUsed);
    counter = 0.0f;
}

WetPair MultiTapVoice::process(int w, float inLeft, float inRight, float delayLeft, float delayRight,
                               float feedback) noexcept
{
    const WetPair wet { 0.8f * DelayLine::readBehind(lines[0], w, delayLeft) + 0.4f * DelayLine::readBehind(lines[0], w, 0.75f * delayLeft),
                        0.4f * DelayLine::readBehind(lines[1], w, delayRight) + 0.8f * DelayLine::readBehind(lines[1], w, 0.75f * delayRight) };
    const float loopFeedback = std::min(feedback, largestFeedback);
    lines[0][static_cast<size_t>(w)] = wet.left * loopFeedback + inLeft;
    lines[1][static_cast<size_t>(w)] = wet.right * loopFeedback + inRight;
    return wet;
}

void MultiTapVoice::clear() noexcept
{
    clearUsed(lines, linesUsed);
}
} // namespace Kordo::DSP
