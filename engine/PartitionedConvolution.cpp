#include "engine/PartitionedConvolution.h"

#include "engine/DotProduct.h"
#include "engine/SampleBits.h"
#include "engine/SplitFft.h"

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

#if defined(__GNUC__) && defined(__x86_64__)
 #include <immintrin.h>
 #define VARN_CONVOLUTION_AVX 1
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Kordo::Engine
{
namespace
{
constexpr int headSize = PartitionedConvolution::headSize;
// The frequency-domain levels: block sizes, each level starting one block in. A level reaches to
// where the next one starts; the last one used reaches to the end of the response.
constexpr std::array<int, 3> levelBlocks { 64, 512, 4096 };
static_assert(levelBlocks[0] == headSize, "the first level completes with each head-sized block");
static_assert(levelBlocks[0] % 16 == 0 && levelBlocks[1] % 16 == 0 && levelBlocks[2] % 16 == 0,
              "packed spectra of every level fill whole pairs of eight-lane vectors");
// A level above the first is used only for responses longer than this. Once a level runs, its
// transforms cost the same whatever it covers, while every partition costs about the same per
// sample at any level: so a larger level pays only when it takes over more partitions of the
// level below than its transforms cost, by measurement about 2000 taps for the second level and
// 20000 for the third. The factory responses (under 1000 taps at 48 kHz) stay on the first.
constexpr std::array<int, 3> levelUsedAbove { 0, 2048, 16384 };

/** The transform of a level's frame (two blocks), shared by every convolution; built the first
    time a response needs it, on the loading thread. */
const RealFft& frameTransform(int block)
{
    if (block == 64)
    {
        static const RealFft fft(7);
        return fft;
    }
    if (block == 512)
    {
        static const RealFft fft(10);
        return fft;
    }
    static const RealFft fft(13);
    return fft;
}


#if VARN_CONVOLUTION_AVX
// Eight-lane forms with fused multiply-adds for processors that have them, chosen at run time;
// the build itself keeps to the baseline instruction set. A fused multiply-add rounds once where a
// product and a sum round twice, so these outputs differ from the four-lane loops' in the last
// bits (about 1e-7 of the signal), never more.

/** Head outputs, 8 Vectors at a time: for each output the even taps add up in one sum
    and the odd taps in another, tap after tap, and the output is their sum. Every width adds the
    same products in the same order, so an output does not depend on where its run starts. */
template <int Vectors>
__attribute__((target("avx2,fma"), always_inline)) inline void headOutputsFused(const float* tapsSpread, const float* at,
                                                                               float* out) noexcept
{
    __m256 even[Vectors], odd[Vectors];
    for (int v = 0; v < Vectors; ++v)
        even[v] = odd[v] = _mm256_setzero_ps();
    for (int k = 0; k < headSize; k += 2)
    {
        const __m256 g = _mm256_broadcast_ss(tapsSpread + 4 * k);
        const __m256 h = _mm256_broadcast_ss(tapsSpread + 4 * k + 4);
        for (int v = 0; v < Vectors; ++v)
        {
            even[v] = _mm256_fmadd_ps(g, _mm256_loadu_ps(at - k + 8 * v), even[v]);
            odd[v] = _mm256_fmadd_ps(h, _mm256_loadu_ps(at - k - 1 + 8 * v), odd[v]);
        }
    }
    for (int v = 0; v < Vectors; ++v)
        _mm256_storeu_ps(out + 8 * v, _mm256_add_ps(even[v], odd[v]));
}

/** The head's outputs while eight remain; returns how many it wrote. tapsSpread holds each tap
    four times over (tap k at 4 k). */
__attribute__((target("avx2,fma"))) int convolveHeadFused(const float* tapsSpread, const float* in, float* out,
                                                          int run) noexcept
{
    int i = 0;
    // Four vectors of outputs share each tap's broadcast: the loads, not the arithmetic, set the pace.
    for (; i + 32 <= run; i += 32)
        headOutputsFused<4>(tapsSpread, in + i, out + i);
    for (; i + 16 <= run; i += 16)
        headOutputsFused<2>(tapsSpread, in + i, out + i);
    for (; i + 8 <= run; i += 8)
        headOutputsFused<1>(tapsSpread, in + i, out + i);
    return i;
}

/** One output of the head: first x in, plus the dot product of the 64 older inputs (history)
    with their taps as dot() adds it up (its four four-lane sums are the halves of two eight-lane
    ones). For the few samples of a split host block. */
__attribute__((target("avx"), always_inline)) inline float headOutputEightLanesInline(float first, float in,
                                                                                   const float* history,
                                                                                   const float* taps) noexcept
{
    static_assert(headSize % 16 == 0);
    __m256 sum01 = _mm256_setzero_ps(), sum23 = _mm256_setzero_ps();
    // Unrolled: for one sample the loop's own steps would cost a third as much again.
#pragma GCC unroll 4
    for (int k = 0; k < headSize; k += 16)
    {
        sum01 = _mm256_add_ps(sum01, _mm256_mul_ps(_mm256_loadu_ps(history + k), _mm256_loadu_ps(taps + k)));
        sum23 = _mm256_add_ps(sum23, _mm256_mul_ps(_mm256_loadu_ps(history + k + 8), _mm256_loadu_ps(taps + k + 8)));
    }
    const __m128 sum = _mm_add_ps(_mm_add_ps(_mm256_castps256_ps128(sum01), _mm256_extractf128_ps(sum01, 1)),
                                  _mm_add_ps(_mm256_castps256_ps128(sum23), _mm256_extractf128_ps(sum23, 1)));
    // (lane 0 + lane 1) + (lane 2 + lane 3) in registers, without a trip through memory.
    const __m128 pairs = _mm_add_ps(sum, _mm_movehdup_ps(sum));
    return first * in + _mm_cvtss_f32(_mm_add_ss(pairs, _mm_movehl_ps(pairs, pairs)));
}

__attribute__((target("avx"))) float headOutputEightLanes(float first, float in, const float* history,
                                                          const float* taps) noexcept
{
    return headOutputEightLanesInline(first, in, history, taps);
}

/** Bins b .. b + 15 of multiplyAddFused; DcAndNyquist for the group that starts at bin 0. Two bin
    vectors at a time share each partition's pointers, and their four sums keep the multiply-adds
    from waiting on each other. */
template <bool DcAndNyquist>
__attribute__((target("avx2,fma"), always_inline)) inline void multiplyAddSixteenFused(
    float* yr, float* yi, const float* const* xs, const float* const* hs, int count, int stride, int b) noexcept
{
    __m256 sr0 = _mm256_loadu_ps(yr + b), si0 = _mm256_loadu_ps(yi + b);
    __m256 sr1 = _mm256_loadu_ps(yr + b + 8), si1 = _mm256_loadu_ps(yi + b + 8);
    for (int j = 0; j < count; ++j)
    {
        const float* x = xs[j] + b;
        const float* h = hs[j] + b;
        const __m256 xr0 = _mm256_loadu_ps(x), xi0 = _mm256_loadu_ps(x + stride);
        const __m256 hr0 = _mm256_loadu_ps(h);
        __m256 hi0 = _mm256_loadu_ps(h + stride), hrForIm0 = hr0;
        if constexpr (DcAndNyquist)
        {
            hrForIm0 = _mm256_blend_ps(hr0, hi0, 1);
            hi0 = _mm256_blend_ps(hi0, _mm256_setzero_ps(), 1);
        }
        const __m256 xr1 = _mm256_loadu_ps(x + 8), xi1 = _mm256_loadu_ps(x + stride + 8);
        const __m256 hr1 = _mm256_loadu_ps(h + 8), hi1 = _mm256_loadu_ps(h + stride + 8);
        sr0 = _mm256_fnmadd_ps(xi0, hi0, _mm256_fmadd_ps(xr0, hr0, sr0));
        si0 = _mm256_fmadd_ps(xi0, hrForIm0, _mm256_fmadd_ps(xr0, hi0, si0));
        sr1 = _mm256_fnmadd_ps(xi1, hi1, _mm256_fmadd_ps(xr1, hr1, sr1));
        si1 = _mm256_fmadd_ps(xi1, hr1, _mm256_fmadd_ps(xr1, hi1, si1));
    }
    _mm256_storeu_ps(yr + b, sr0);
    _mm256_storeu_ps(yi + b, si0);
    _mm256_storeu_ps(yr + b + 8, sr1);
    _mm256_storeu_ps(yi + b + 8, si1);
}

/** Bins 0 .. stride - 1 (a multiple of sixteen) of the sum gather the products of count
    partitions: per bin, re += xr hr - xi hi and im += xr hi + xi hr, partition by partition, each
    product fused into its sum. The spectra are packed (RealFft::forwardPacked): lane 0 of the
    first vector holds the real DC bin and, in the imaginary place, the real Nyquist bin. That lane
    takes re += xr hr and im += xi hi through the same two multiply-adds, its weights rearranged
    (the other product's weight 0), so each sum rounds as a bin of its own would. */
__attribute__((target("avx2,fma"))) void multiplyAddFused(float* yr, float* yi, const float* const* xs,
                                                          const float* const* hs, int count, int stride) noexcept
{
    multiplyAddSixteenFused<true>(yr, yi, xs, hs, count, stride, 0);
    for (int b = 16; b < stride; b += 16)
        multiplyAddSixteenFused<false>(yr, yi, xs, hs, count, stride, b);
}

bool convolutionCanUseEightLanes() noexcept
{
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}
#endif

/** The response without its silent ends: the first and last sample reaching -80 dB in any
    channel bound it; an all-silent response becomes a single zero. */
juce::AudioBuffer<float> trimmed(const juce::AudioBuffer<float>& response)
{
    const float threshold = juce::Decibels::decibelsToGain(-80.0f);
    const int channels = std::clamp(response.getNumChannels(), 1, PartitionedConvolution::maxChannels);
    const int length = response.getNumChannels() > 0 ? response.getNumSamples() : 0;
    int first = length, last = -1;
    for (int ch = 0; ch < std::min(channels, response.getNumChannels()); ++ch)
    {
        const float* x = response.getReadPointer(ch);
        for (int i = 0; i < length; ++i)
            if (std::abs(x[i]) >= threshold)
            {
                first = std::min(first, i);
                last = std::max(last, i);
            }
    }
    if (last < first)
    {
        juce::AudioBuffer<float> silent(1, 1);
        silent.clear();
        return silent;
    }
    juce::AudioBuffer<float> result(channels, last - first + 1);
    for (int ch = 0; ch < channels; ++ch)
        result.copyFrom(ch, 0, response, ch, first, result.getNumSamples());
    return result;
}
} // namespace

/** One response, transformed, with the history of both channels. Built off the audio thread. */
class PartitionedConvolution::Engine
{
public:
    explicit Engine(const juce::AudioBuffer<float>& response)
        : length(response.getNumSamples()),
          numResponseChannels(std::clamp(response.getNumChannels(), 1, maxChannels))
    {
        planLevels();
        for (int rc = 0; rc < numResponseChannels; ++rc)
            setHead(rc, response.getReadPointer(rc));
        for (auto& level : levels)
            transformPartitions(level, response);

        for (auto& s : state)
        {
            s.line.assign(static_cast<size_t>(2 * span), 0.0f);
            s.tail.assign(static_cast<size_t>(span), 0.0f);
            s.levels.resize(levels.size());
            for (size_t l = 0; l < levels.size(); ++l)
            {
                s.levels[l].history.assign(static_cast<size_t>(levels[l].numPartitions * 2 * levels[l].stride), 0.0f);
                s.levels[l].sum.assign(static_cast<size_t>(2 * levels[l].stride), 0.0f);
            }
        }
        time.assign(static_cast<size_t>(2 * span), 0.0f);
        sharedResponse = numResponseChannels == 1
                         || std::equal(response.getReadPointer(0), response.getReadPointer(0) + length,
                                       response.getReadPointer(1),
                                       [](float a, float b) { return sameBits(a, b); });
        clear();
    }

    void clear() noexcept
    {
        for (auto& s : state)
        {
            std::fill(s.line.begin(), s.line.end(), 0.0f);
            std::fill(s.tail.begin(), s.tail.end(), 0.0f);
            for (auto& ls : s.levels)
            {
                std::fill(ls.history.begin(), ls.history.end(), 0.0f);
                std::fill(ls.sum.begin(), ls.sum.end(), 0.0f);
                ls.newest = 0;
                ls.nextPartition = 1;
            }
            s.pos = span;
        }
        channelsInStep = true;
        rightFollowsLeft = false;
    }

    /** Both channels. While both have had the same input since the last clear and meet the same
        response, the right one's history equals the left one's: only the left is convolved and
        copied (the same samples, bit for bit), and the right's history is brought up from the
        left's when the inputs first part. A cabinet fed a mono amplifier sees this on every block. */
    void processPair(float* left, float* right, int n) noexcept
    {
        if (channelsInStep && sharedResponse && sameSampleBits(left, right, n))
        {
            process(0, left, n);
            for (int i = 0; i < n; ++i)
                right[i] = left[i];
            rightFollowsLeft = true;
            return;
        }
        catchUpRight();
        channelsInStep = false;
        process(0, left, n);
        process(1, right, n);
    }

    /** The left channel alone; the right one's history stays where it stands. */
    void processLeft(float* x, int n) noexcept
    {
        catchUpRight();
        channelsInStep = false;
        process(0, x, n);
    }

    /** processLeft for one sample. */
    void processOneLeft(float* x) noexcept
    {
        catchUpRight();
        channelsInStep = false;
#if VARN_CONVOLUTION_AVX
        if (eightLanes)
        {
            processOneLeftEightLanes(x);
            return;
        }
#endif
        processOne(state[0], 0, x);
    }

    int length;

private:
    void catchUpRight() noexcept
    {
        if (rightFollowsLeft)
            copyLeftHistoryToRight();
    }

    /** The right channel's history as the left one's, where it only followed it so far. Sizes are
        equal, so nothing allocates. Once per parting of the channels: kept out of the blocks' way. */
    [[gnu::noinline, gnu::cold]] void copyLeftHistoryToRight() noexcept
    {
        rightFollowsLeft = false;
        const auto& from = state[0];
        auto& to = state[1];
        std::copy(from.line.begin(), from.line.end(), to.line.begin());
        std::copy(from.tail.begin(), from.tail.end(), to.tail.begin());
        for (size_t l = 0; l < from.levels.size(); ++l)
        {
            const auto& a = from.levels[l];
            auto& b = to.levels[l];
            std::copy(a.history.begin(), a.history.end(), b.history.begin());
            std::copy(a.sum.begin(), a.sum.end(), b.sum.begin());
            b.newest = a.newest;
            b.nextPartition = a.nextPartition;
        }
        to.pos = from.pos;
    }

    void process(int channel, float* x, int n) noexcept
    {
        auto& s = state[static_cast<size_t>(channel)];
        const int rc = std::min(channel, numResponseChannels - 1);
        if (n == 1)
        {
            processOne(s, rc, x);
            return;
        }
        for (int i = 0; i < n;)
        {
            // Runs end where a head-sized block of input completes.
            const int phase = s.pos - span;
            const int run = std::min(n - i, headSize - (phase & (headSize - 1)));
            float* in = s.line.data() + s.pos;
            // A host splitting its blocks hands over a few samples: a library copy's call costs more.
            if (run < 16)
                for (int k = 0; k < run; ++k)
                    in[k] = x[i + k];
            else
                std::copy(x + i, x + i + run, in);
            convolveHead(rc, in, x + i, run);
            float* tail = s.tail.data() + phase;
            for (int k = 0; k < run; ++k)
            {
                x[i + k] += tail[k];
                tail[k] = 0.0f;
            }
            s.pos += run;
            i += run;
            if (((s.pos - span) & (headSize - 1)) == 0)
                blockComplete(s, rc);
        }
    }

    struct Level
    {
        int block = 0;
        int numPartitions = 0;
        int stride = 0;            // floats per half of a packed spectrum (RealFft::forwardPacked)
        int partitionsPerSlice = 0; // products done at each head-sized block between transforms
        const RealFft* fft = nullptr;
        std::vector<float> spectra; // [response channel][partition][re | im], partition p from tap (p + 1) * block
    };

    struct LevelState
    {
        std::vector<float> history; // the input spectra of the latest numPartitions blocks, a ring
        std::vector<float> sum;     // the coming output's products gathered so far [re | im]
        int newest = 0;
        int nextPartition = 1;      // the first partition not yet in sum
    };

    struct ChannelState
    {
        // Input, oldest first; the newest sample goes to line[pos]. Once pos reaches 2 * span the
        // latest span samples move to the front, so every level finds its frame in one piece.
        std::vector<float> line;
        std::vector<float> tail; // the levels' output for the next span samples, a ring
        std::vector<LevelState> levels;
        int pos = 0;
    };

    void planLevels()
    {
        span = headSize;
        size_t numLevels = 0;
        while (numLevels < levelBlocks.size() && length > std::max(levelBlocks[numLevels], levelUsedAbove[numLevels]))
            ++numLevels;
        for (size_t l = 0; l < numLevels; ++l)
        {
            const int block = levelBlocks[l];
            const int end = l + 1 < numLevels ? levelBlocks[l + 1] : length;
            Level level;
            level.block = block;
            level.numPartitions = (end - 1) / block; // taps block .. end - 1, whole partitions
            level.stride = block; // bins 0 .. block - 1, the Nyquist bin packed beside the DC bin
            const int slices = block / headSize;
            level.partitionsPerSlice = (level.numPartitions - 1 + slices - 1) / slices;
            level.fft = &frameTransform(block);
            levels.push_back(std::move(level));
            span = block;
        }
    }

    void setHead(int rc, const float* h)
    {
        auto& head = heads[static_cast<size_t>(rc)];
        head.first = length > 0 ? h[0] : 0.0f;
        // older[j] meets the input 64 - j samples back: taps 64 .. 1 (tap 64 is not the head's).
        head.older[0] = 0.0f;
        for (int j = 1; j < headSize; ++j)
            head.older[static_cast<size_t>(j)] = headSize - j < length ? h[headSize - j] : 0.0f;
        for (int k = 0; k < headSize; ++k)
            for (int lane = 0; lane < 4; ++lane)
                head.spread[static_cast<size_t>(4 * k + lane)] = k < length ? h[k] : 0.0f;
    }

    void transformPartitions(Level& level, const juce::AudioBuffer<float>& response)
    {
        const int frame = 2 * level.block;
        level.spectra.assign(static_cast<size_t>(numResponseChannels * level.numPartitions * 2 * level.stride), 0.0f);
        std::vector<float> taps(static_cast<size_t>(frame));
        // The inverse transform is not scaled; the taps carry its 1 / N instead.
        const float scale = 1.0f / static_cast<float>(frame);
        for (int rc = 0; rc < numResponseChannels; ++rc)
        {
            const float* h = response.getReadPointer(rc);
            for (int p = 0; p < level.numPartitions; ++p)
            {
                std::fill(taps.begin(), taps.end(), 0.0f);
                const int from = (p + 1) * level.block;
                for (int k = 0; k < level.block && from + k < length; ++k)
                    taps[static_cast<size_t>(k)] = h[from + k] * scale;
                float* spectrum = partitionSpectrum(level, rc, p);
                level.fft->forwardPacked(taps.data(), spectrum);
            }
        }
    }

    static float* partitionSpectrum(Level& level, int rc, int p) noexcept
    {
        return level.spectra.data() + static_cast<size_t>((rc * level.numPartitions + p) * 2 * level.stride);
    }

    /** The head's output for run new samples, which are in place at in[0 .. run - 1]. */
    void convolveHead(int rc, const float* in, float* out, int run) const noexcept
    {
        const auto& head = heads[static_cast<size_t>(rc)];
        int i = 0;
#if VARN_CONVOLUTION_AVX
        if (eightLanes)
            i = convolveHeadFused(head.spread.data(), in, out, run);
#endif
#if defined(__SSE2__)
        // Eight outputs at once, one tap at a time: no horizontal sums, and two partial sums per
        // output keep the additions from waiting on each other.
        for (; i + 8 <= run; i += 8)
        {
            const float* at = in + i;
            __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps(), b0 = _mm_setzero_ps(), b1 = _mm_setzero_ps();
            for (int k = 0; k < headSize; k += 2)
            {
                const __m128 g = _mm_loadu_ps(head.spread.data() + 4 * k);
                a0 = _mm_add_ps(a0, _mm_mul_ps(g, _mm_loadu_ps(at - k)));
                a1 = _mm_add_ps(a1, _mm_mul_ps(g, _mm_loadu_ps(at - k + 4)));
                const __m128 h = _mm_loadu_ps(head.spread.data() + 4 * k + 4);
                b0 = _mm_add_ps(b0, _mm_mul_ps(h, _mm_loadu_ps(at - k - 1)));
                b1 = _mm_add_ps(b1, _mm_mul_ps(h, _mm_loadu_ps(at - k + 3)));
            }
            _mm_storeu_ps(out + i, _mm_add_ps(a0, b0));
            _mm_storeu_ps(out + i + 4, _mm_add_ps(a1, b1));
        }
#endif
        for (; i < run; ++i)
            out[i] = headOutput(rc, in + i);
    }

    /** The head's output for the one new sample at in[0]. The sample just written is taken apart
        from the older ones, so the dot product never reads a store still on its way to memory. */
    float headOutput(int rc, const float* in) const noexcept
    {
        const auto& head = heads[static_cast<size_t>(rc)];
#if VARN_CONVOLUTION_AVX
        if (eightLanes)
            return headOutputEightLanes(head.first, in[0], in - headSize, head.older.data());
#endif
        return head.first * in[0] + dot(in - headSize, head.older.data(), headSize);
    }

    /** A 1-sample host block: the steps of process for a run of one, without the runs' set-up. */
    void processOne(ChannelState& s, int rc, float* x) noexcept
    {
        const int phase = s.pos - span;
        float* in = s.line.data() + s.pos;
        in[0] = x[0];
        float& tail = s.tail[static_cast<size_t>(phase)];
        x[0] = headOutput(rc, in) + tail;
        tail = 0.0f;
        if (((++s.pos - span) & (headSize - 1)) == 0)
            blockComplete(s, rc);
    }

#if VARN_CONVOLUTION_AVX
    /** processOne for the left channel in eight lanes, with the head's dot product built in: for
        a host splitting at every sample the call into it cost about as much as its loads. */
    __attribute__((target("avx"))) void processOneLeftEightLanes(float* x) noexcept
    {
        auto& s = state[0];
        const auto& head = heads[0];
        const int phase = s.pos - span;
        float* in = s.line.data() + s.pos;
        const float sample = x[0];
        in[0] = sample;
        float& tail = s.tail[static_cast<size_t>(phase)];
        x[0] = headOutputEightLanesInline(head.first, sample, in - headSize, head.older.data()) + tail;
        tail = 0.0f;
        if (((++s.pos - span) & (headSize - 1)) == 0)
            blockComplete(s, 0);
    }
#endif

    /** A head-sized block of input is complete: each level whose block completes here adds its
        share of the output of its next block; the long ones also gather a slice of the
        products for their next output. */
    void blockComplete(ChannelState& s, int rc) noexcept
    {
        const int done = s.pos - span;
        for (size_t l = 0; l < levels.size(); ++l)
        {
            auto& level = levels[l];
            auto& ls = s.levels[l];
            if ((done & (level.block - 1)) == 0)
                completeLevel(level, ls, s, rc, done & (span - 1));
            gatherProducts(level, ls, rc, std::min(level.numPartitions, ls.nextPartition + level.partitionsPerSlice));
        }
        if (s.pos == 2 * span)
        {
            std::copy(s.line.begin() + span, s.line.end(), s.line.begin());
            s.pos = span;
        }
    }

    /** Adds partitions nextPartition .. upTo - 1 to the sum for the level's next output. Partition
        p meets the input spectrum p blocks older than the one the next output ends with, which is
        not in yet. */
    void gatherProducts(Level& level, LevelState& ls, int rc, int upTo) noexcept
    {
        if (ls.nextPartition >= upTo)
            return;
        multiplyAdd(level, ls, rc, ls.newest + 1, ls.nextPartition, upTo);
        ls.nextPartition = upTo;
    }

    void completeLevel(Level& level, LevelState& ls, ChannelState& s, int rc, int tailIndex) noexcept
    {
        gatherProducts(level, ls, rc, level.numPartitions);
        ls.newest = ls.newest + 1 < level.numPartitions ? ls.newest + 1 : 0;
        float* newest = ls.history.data() + static_cast<size_t>(ls.newest * 2 * level.stride);
        level.fft->forwardPacked(s.line.data() + s.pos - 2 * level.block, newest);
        multiplyAdd(level, ls, rc, ls.newest, 0, 1);

        // Overlap-save: the frame's second half is the linear convolution.
        level.fft->inversePacked(ls.sum.data(), time.data());
        float* tail = s.tail.data() + tailIndex;
        const float* result = time.data() + level.block;
        for (int k = 0; k < level.block; ++k)
            tail[k] += result[k];
        std::fill(ls.sum.begin(), ls.sum.end(), 0.0f);
        ls.nextPartition = 1;
    }

    /** Adds the products of partitions from .. to - 1 with their input spectra to the sum, where
        partition p meets the spectrum p blocks before the one in slot ending (which may be one past
        the ring's newest). Partitions go in groups whose sums stay in registers across the group,
        so the sum is read and written once per group rather than once per partition. */
    void multiplyAdd(Level& level, LevelState& ls, int rc, int ending, int from, int to) noexcept
    {
        constexpr int groupSize = 8;
        const int stride = level.stride;
        float* __restrict yr = ls.sum.data();
        float* __restrict yi = yr + stride;
        for (int first = from; first < to; first += groupSize)
        {
            const int count = std::min(groupSize, to - first);
            std::array<const float*, groupSize> xs {}, hs {};
            for (int j = 0; j < count; ++j)
            {
                // ending is at most numPartitions and first + j at least 0 (at least 1 when
                // ending is numPartitions): the slot is less than one turn below 0.
                int slot = ending - first - j;
                if (slot < 0)
                    slot += level.numPartitions;
                xs[static_cast<size_t>(j)] = ls.history.data() + static_cast<size_t>(slot * 2 * stride);
                hs[static_cast<size_t>(j)] = partitionSpectrum(level, rc, first + j);
            }
#if VARN_CONVOLUTION_AVX
            if (eightLanes)
            {
                multiplyAddFused(yr, yi, xs.data(), hs.data(), count, stride);
                continue;
            }
#endif
#if defined(__SSE2__)
            // As multiplyAddFused, unfused: lane 0 of the first vector takes the DC and Nyquist
            // bins' products through weights rearranged the same way.
            for (int b = 0; b < stride; b += 4)
            {
                __m128 sr = _mm_loadu_ps(yr + b), si = _mm_loadu_ps(yi + b);
                for (int j = 0; j < count; ++j)
                {
                    const float* x = xs[static_cast<size_t>(j)] + b;
                    const float* h = hs[static_cast<size_t>(j)] + b;
                    const __m128 xr = _mm_loadu_ps(x), xi = _mm_loadu_ps(x + stride);
                    const __m128 hr = _mm_loadu_ps(h);
                    __m128 hi = _mm_loadu_ps(h + stride), hrForIm = hr;
                    if (b == 0)
                    {
                        hrForIm = _mm_move_ss(hr, hi);
                        hi = _mm_move_ss(hi, _mm_setzero_ps());
                    }
                    sr = _mm_add_ps(sr, _mm_sub_ps(_mm_mul_ps(xr, hr), _mm_mul_ps(xi, hi)));
                    si = _mm_add_ps(si, _mm_add_ps(_mm_mul_ps(xr, hi), _mm_mul_ps(xi, hrForIm)));
                }
                _mm_storeu_ps(yr + b, sr);
                _mm_storeu_ps(yi + b, si);
            }
#else
            for (int j = 0; j < count; ++j)
            {
                const float* xr = xs[static_cast<size_t>(j)];
                const float* xi = xr + stride;
                const float* hr = hs[static_cast<size_t>(j)];
                const float* hi = hr + stride;
                // The DC bin's real product, and the Nyquist bin's in the imaginary place.
                yr[0] += xr[0] * hr[0];
                yi[0] += xi[0] * hi[0];
                for (int b = 1; b < stride; ++b)
                {
                    yr[b] += xr[b] * hr[b] - xi[b] * hi[b];
                    yi[b] += xr[b] * hi[b] + xi[b] * hr[b];
                }
            }
#endif
        }
    }

    struct Head
    {
        float first = 0.0f;                              // tap 0
        std::array<float, headSize> older {};            // taps 64 .. 1, oldest input first
        alignas(16) std::array<float, 4 * headSize> spread {}; // each tap four times, for SIMD
    };

    int numResponseChannels;
    int span = headSize; // the largest level block, at least the head
    std::vector<Level> levels;
    std::array<Head, maxChannels> heads {};
#if VARN_CONVOLUTION_AVX
    bool eightLanes = convolutionCanUseEightLanes();
#endif
    std::array<ChannelState, maxChannels> state;
    std::vector<float> time;
    bool sharedResponse = false;   // both channels meet the same taps
    bool channelsInStep = true;    // both channels had the same input since the last clear
    bool rightFollowsLeft = false; // the right history is stale: it is the left one's
};

PartitionedConvolution::PartitionedConvolution()
{
    juce::AudioBuffer<float> impulse(1, 1);
    impulse.setSample(0, 0, 1.0f);
    current = new Engine(impulse);
}

PartitionedConvolution::~PartitionedConvolution()
{
    delete current;
    delete previous;
    delete pending.exchange(nullptr);
    freeRetired();
}

void PartitionedConvolution::prepare(double sampleRate)
{
    fadeLength = std::max(1, static_cast<int>(std::lround(0.05 * sampleRate)));
    if (auto* waiting = pending.exchange(nullptr))
    {
        delete current;
        current = waiting;
    }
    delete previous;
    previous = nullptr;
    fadeRemaining = 0;
    current->clear();
    freeRetired();
}

void PartitionedConvolution::loadImpulseResponse(const juce::AudioBuffer<float>& response, SilentEnds ends)
{
    // A response with nothing in it goes through the trim too, which makes it a single zero.
    const bool keep = ends == SilentEnds::keep && response.getNumChannels() > 0 && response.getNumSamples() > 0;
    auto* engine = keep ? new Engine(response) : new Engine(trimmed(response));
    newestLength.store(engine->length, std::memory_order_release);
    delete pending.exchange(engine);
    freeRetired();
}

void PartitionedConvolution::freeRetired() noexcept
{
    for (auto& slot : retired)
        delete slot.exchange(nullptr);
}

int PartitionedConvolution::getResponseLength() const noexcept
{
    return current->length;
}

bool PartitionedConvolution::takePendingEngine() noexcept
{
    // A plain load first: the exchange is a locked instruction, and nearly every block has
    // nothing waiting.
    if (pending.load(std::memory_order_relaxed) == nullptr)
        return false;
    auto* waiting = pending.exchange(nullptr);
    if (waiting == nullptr)
        return false;
    previous = current;
    current = waiting;
    return true;
}

void PartitionedConvolution::retirePrevious() noexcept
{
    for (auto& slot : retired)
    {
        Engine* empty = nullptr;
        if (slot.compare_exchange_strong(empty, previous))
        {
            previous = nullptr;
            return;
        }
    }
    // Every slot is taken (no load has freed them yet): keep it and try again next block.
}

void PartitionedConvolution::reset() noexcept
{
    if (previous != nullptr)
        retirePrevious();
    if (previous == nullptr && takePendingEngine())
        retirePrevious();
    fadeRemaining = 0;
    current->clear();
}

void PartitionedConvolution::process(juce::AudioBuffer<float>& buffer, int numChannels, int n) noexcept
{
    // A 1-sample block of a mono cabinet with no fade under way and nothing waiting: straight to
    // its sample, without the general path's clamps.
    if (n == 1 && numChannels == 1 && previous == nullptr && pending.load(std::memory_order_relaxed) == nullptr
        && buffer.getNumChannels() > 0 && buffer.getNumSamples() > 0)
    {
        current->processOneLeft(buffer.getWritePointer(0));
        return;
    }
    numChannels = std::min({ numChannels, maxChannels, buffer.getNumChannels() });
    n = std::min(n, buffer.getNumSamples());
    if (numChannels <= 0 || n <= 0)
        return;

    // Nearly every block: no fade under way and no response waiting (a plain load first, as in
    // takePendingEngine). The rest stays out of line, so this path sets up no more than it uses.
    if (previous == nullptr && pending.load(std::memory_order_relaxed) == nullptr)
        processChannels(*current, buffer, numChannels, 0, n);
    else
        processThroughChanges(buffer, numChannels, n);
}

void PartitionedConvolution::processThroughChanges(juce::AudioBuffer<float>& buffer, int numChannels, int n) noexcept
{
    if (previous != nullptr && fadeRemaining == 0)
        retirePrevious();
    if (previous == nullptr && takePendingEngine())
        fadeRemaining = fadeLength;

    int done = 0;
    while (fadeRemaining > 0 && done < n)
    {
        const int piece = std::min({ n - done, fadePiece, fadeRemaining });
        processCrossfade(buffer, numChannels, done, piece);
        done += piece;
    }
    if (previous != nullptr && fadeRemaining == 0)
        retirePrevious();

    if (done < n)
        processChannels(*current, buffer, numChannels, done, n - done);
}

void PartitionedConvolution::processChannels(Engine& engine, juce::AudioBuffer<float>& buffer, int numChannels,
                                             int start, int n) noexcept
{
    if (numChannels == 2)
        engine.processPair(buffer.getWritePointer(0) + start, buffer.getWritePointer(1) + start, n);
    else
        engine.processLeft(buffer.getWritePointer(0) + start, n);
}

void PartitionedConvolution::processCrossfade(juce::AudioBuffer<float>& buffer, int numChannels, int start, int n) noexcept
{
    // The old response's share falls linearly from 1 to 0 over the fade.
    const float step = 1.0f / static_cast<float>(fadeLength);
    for (int i = 0; i < n; ++i)
        fadeGains[static_cast<size_t>(i)] = static_cast<float>(fadeRemaining - 1 - i) * step;
    fadeRemaining -= n;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* x = buffer.getReadPointer(ch) + start;
        std::copy(x, x + n, fadeScratch[static_cast<size_t>(ch)].data());
    }
    float* old[maxChannels] = { fadeScratch[0].data(), fadeScratch[1].data() };
    if (numChannels == 2)
        previous->processPair(old[0], old[1], n);
    else
        previous->processLeft(old[0], n);
    processChannels(*current, buffer, numChannels, start, n);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* x = buffer.getWritePointer(ch) + start;
        const float* faded = old[ch];
        for (int i = 0; i < n; ++i)
        {
            const float g = fadeGains[static_cast<size_t>(i)];
            x[i] = x[i] * (1.0f - g) + faded[i] * g;
        }
    }
}
} // namespace Kordo::Engine
