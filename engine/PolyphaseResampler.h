#pragma once

#include <cstring>
#include <vector>

namespace Kordo::Engine
{
/** Integer up- or down-sampler of one channel (factor 1, 2, 4 or 8), used in pairs by every
    oversampled node: the up-sampler feeds the module at factor x the host rate, the down-sampler
    brings its output back.

    Both directions share one Kaiser-windowed sinc (32 taps per polyphase branch, cut-off at 0.45
    of the host rate), normalised so that every branch has the same DC gain: an up/down pair has
    unity pass-band gain whatever the factor, so the rig does not change level or tone with the
    quality setting. The down-sampler filters at the high rate before it keeps every factor-th
    sample, which is what removes the aliases a non-linear module creates above the host band.

    The filter is designed in setFactor, which allocates; running and reset never allocate. */
class PolyphaseResampler
{
public:
    static constexpr int tapsPerBranch = 32;

    /** Throws std::invalid_argument("Factor must be 1, 2, 4, or 8.") for any other factor and then
        leaves the resampler as it was. Clears the history. Message thread only. */
    void setFactor(int newFactor);

    int getFactor() const noexcept { return factor; }

    /** Reads n samples, writes factor x n samples. */
    void upsample(const float* input, int n, float* output) noexcept;

    /** Reads numInput samples at the high rate and writes one output for the first sample of each
        group of factor samples: ceil(numInput / factor) samples, n when numInput = factor x n. */
    int downsample(const float* input, int numInput, float* output) noexcept;

    /** upsample of one sample (1-sample host blocks), built into the caller: the branches' kernel
        is chosen once with the factor, so the call costs little beside its arithmetic. The same
        output as upsample. */
    void upsampleOne(float x, float* output) noexcept
    {
        if (factor == 1)
        {
            output[0] = x;
            return;
        }
        constexpr int kept = tapsPerBranch - 1;
        if (lineStart + kept + 1 > static_cast<int>(line.size()))
            rewindLine();
        float* samples = line.data() + lineStart;
        samples[kept] = x;
        ++lineStart;
        oneInputBranches(*this, samples, x, output);
    }

    /** downsample of exactly factor samples (one host sample's group), built into the caller;
        returns the one output. The same output as downsample. */
    float downsampleOne(const float* input) noexcept
    {
        if (factor == 1)
            return input[0];
        const int kept = tapsPerBranch * factor - 1;
        if (highRateLineStart + kept + factor > static_cast<int>(highRateLine.size()))
            rewindHighRateLine();
        float* samples = highRateLine.data() + highRateLineStart + kept;
        // The group as one copy of a size known here: a copy of factor floats would be a call.
        if (factor == 4)
            std::memcpy(samples, input, 4 * sizeof(float));
        else if (factor == 8)
            std::memcpy(samples, input, 8 * sizeof(float));
        else
            std::memcpy(samples, input, 2 * sizeof(float));
        highRateLineStart += factor;
        return oneGroupOutput(*this, samples - kept, input);
    }

    /** Returns the histories to silence; the filter stays. */
    void reset() noexcept;

    /** The delay this resampler adds, in host samples: the filter is centred 16 x factor taps in,
        that is 16 host samples for factors 2, 4 and 8, 0 for factor 1. An up/down pair delays by
        exactly twice that. */
    int getLatencySamples() const noexcept { return factor > 1 ? tapsPerBranch / 2 : 0; }

    /** The polyphase branches (tap j of branch p is prototype tap p + j x factor). */
    const std::vector<std::vector<float>>& getPhases() const noexcept { return phases; }

private:
    void designFilter();
    void branchOutputs(const float* newest, float* output) const noexcept;
    float filterAt(const float* oldest, const float* taps, int numTaps) const noexcept;
    void rewindLine() noexcept;
    void rewindHighRateLine() noexcept;

    // The one-sample kernels for the factor and the processor, chosen in setFactor: one input's
    // branches (from the 32 newest samples, oldest first, the newest of them also given as x),
    // and one output from the whole prototype's samples, oldest first (the newest of them also
    // given, as the first of group). The newest sample's copy in the line was stored the moment
    // before: a wide load across it would wait until the store had gone to the cache, so the
    // kernels that load wide take it from the caller instead.
    using BranchesKernel = void (*)(const PolyphaseResampler&, const float* newest, float x, float* output) noexcept;
    using GroupKernel = float (*)(const PolyphaseResampler&, const float* oldest, const float* group) noexcept;
    friend struct OneSampleKernels;
    BranchesKernel oneInputBranches = nullptr;
    GroupKernel oneGroupOutput = nullptr;

    int factor = 1;
    std::vector<std::vector<float>> phases { std::vector<float> { 1.0f } };

    // Input pieces at most this long (host samples, and high-rate samples for the down-sampler,
    // a whole number of groups for every factor) are filtered from one straight line each.
    static constexpr int lineChunk = 64;
    static constexpr int highRateChunk = 256;

    // The last 31 host samples, oldest first, from lineStart on, followed by room for at least
    // one piece of input. The history moves back to the front only when the room runs out, not
    // after every call: small host blocks would otherwise move it more than they filter.
    static constexpr int linePieces = 8;
    std::vector<float> line = std::vector<float>(tapsPerBranch - 1 + linePieces * lineChunk, 0.0f);
    int lineStart = 0;
    // The down-sampler's: the last 32 x factor - 1 high-rate samples, then the room, likewise.
    std::vector<float> highRateLine;
    int highRateLineStart = 0;

    // Branches and whole prototype stored reversed (oldest sample meets the first entry), the
    // form the contiguous history runs need.
    std::vector<std::vector<float>> reversedPhases;
    std::vector<float> reversedPrototype;

    // The up-sampler's taps by history position, already times the factor: entry j * factor + p
    // is branch p's tap for the j-th oldest sample. All branches' outputs for one input then
    // build up side by side in vector lanes, with no sum across lanes.
    std::vector<float> tapsByPosition;
    // The same, the taps of positions 2k and 2k + 1 interleaved branch by branch (entry
    // 2 * factor * k + 2 * p + j % 2), for the sixteen-lane up-sampler at factor 8.
    std::vector<float> tapsInPairs;
    // The same, branch after branch (entry p * 32 + j): one input's branches as dot products.
    std::vector<float> tapsByBranch;

    bool eightLanes = false; // the processor runs eight-lane fused multiply-adds
    bool sixteenLanes = false; // and sixteen-lane ones
};
} // namespace Kordo::Engine

using Kordo::Engine::PolyphaseResampler;
