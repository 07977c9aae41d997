#include "engine/PartitionedConvolution.h"

#include "engine/DotProduct.h"
#include "engine/SplitFft.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Kordo::Engine
{
namespace
{
constexpr int blockSize = PartitionedConvolution::partitionSize;
constexpr int frameSize = 2 * blockSize; // overlap-save frame: the previous block, then the current one
constexpr int numBins = blockSize + 1;   // bins 0 .. N/2 of a real frame
constexpr int binStride = 72;            // numBins rounded up to whole SIMD vectors

const RealFft& frameFft()
{
    static const RealFft fft(7);
    static_assert(frameSize == 1 << 7);
    return fft;
}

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
          numResponseChannels(std::clamp(response.getNumChannels(), 1, maxChannels)),
          numPartitions(std::max(0, (length - 1) / blockSize)) // taps beyond the head
    {
        // The shared transform's tables are built here, off the audio thread, at the latest.
        const auto& fft = frameFft();
        tailSpectra.assign(static_cast<size_t>(numResponseChannels * numPartitions * 2 * binStride), 0.0f);
        std::array<float, frameSize> taps {};
        std::array<float, numBins> re {}, im {};
        // The inverse transform is not scaled; the tail's taps carry its 1 / N instead.
        const float scale = 1.0f / static_cast<float>(frameSize);
        for (int rc = 0; rc < numResponseChannels; ++rc)
        {
            const float* h = response.getReadPointer(rc);
            for (int k = 0; k < blockSize; ++k)
                head[static_cast<size_t>(rc)][static_cast<size_t>(blockSize - 1 - k)] = k < length ? h[k] : 0.0f;

            for (int p = 0; p < numPartitions; ++p)
            {
                taps.fill(0.0f);
                const int from = blockSize * (p + 1);
                for (int k = 0; k < blockSize && from + k < length; ++k)
                    taps[static_cast<size_t>(k)] = h[from + k] * scale;
                fft.forward(taps.data(), re.data(), im.data());
                float* spectrum = tailSpectrum(rc, p);
                std::copy(re.begin(), re.end(), spectrum);
                std::copy(im.begin(), im.end(), spectrum + binStride);
            }
        }
        for (auto& s : state)
            s.history.assign(static_cast<size_t>(numPartitions * 2 * binStride), 0.0f);
    }

    void clear() noexcept
    {
        for (auto& s : state)
        {
            s.frame.fill(0.0f);
            s.tailOut.fill(0.0f);
            std::fill(s.history.begin(), s.history.end(), 0.0f);
            s.fill = 0;
            s.newest = 0;
        }
    }

    void process(int channel, float* x, int n) noexcept
    {
        auto& s = state[static_cast<size_t>(channel)];
        const int rc = std::min(channel, numResponseChannels - 1);
        const float* taps = head[static_cast<size_t>(rc)].data();
        for (int i = 0; i < n;)
        {
            const int run = std::min(n - i, blockSize - s.fill);
            for (int k = 0; k < run; ++k, ++i)
            {
                // The newest sample sits at frame[blockSize + fill]; the head meets the 64 newest.
                const int at = blockSize + s.fill;
                s.frame[static_cast<size_t>(at)] = x[i];
                x[i] = dot(s.frame.data() + at - blockSize + 1, taps, blockSize) + s.tailOut[static_cast<size_t>(s.fill)];
                ++s.fill;
            }
            if (s.fill == blockSize)
            {
                advance(s, rc);
                s.fill = 0;
            }
        }
    }

    int length;

private:
    struct ChannelState
    {
        std::array<float, frameSize> frame {};
        std::array<float, blockSize> tailOut {}; // the tail's share of the block being written
        std::vector<float> history;              // one spectrum per partition, a ring
        int fill = 0;
        int newest = 0;
    };

    float* tailSpectrum(int rc, int p) noexcept
    {
        return tailSpectra.data() + static_cast<size_t>((rc * numPartitions + p) * 2 * binStride);
    }

    /** A block is complete: the tail's output for the next block from the latest numPartitions
        input spectra. */
    void advance(ChannelState& s, int rc) noexcept
    {
        if (numPartitions > 0)
        {
            const auto& fft = frameFft();
            s.newest = s.newest + 1 < numPartitions ? s.newest + 1 : 0;
            float* newest = s.history.data() + static_cast<size_t>(s.newest * 2 * binStride);
            fft.forward(s.frame.data(), newest, newest + binStride);

            std::fill(sumRe.begin(), sumRe.end(), 0.0f);
            std::fill(sumIm.begin(), sumIm.end(), 0.0f);
            int slot = s.newest;
            for (int p = 0; p < numPartitions; ++p)
            {
                multiplyAdd(s.history.data() + static_cast<size_t>(slot * 2 * binStride), tailSpectrum(rc, p));
                slot = slot > 0 ? slot - 1 : numPartitions - 1;
            }

            // Overlap-save: the frame's second half is the linear convolution.
            fft.inverse(sumRe.data(), sumIm.data(), time.data());
            std::copy(time.begin() + blockSize, time.end(), s.tailOut.begin());
        }
        std::copy(s.frame.begin() + blockSize, s.frame.end(), s.frame.begin());
    }

    void multiplyAdd(const float* __restrict x, const float* __restrict h) noexcept
    {
        const float* xr = x;
        const float* xi = x + binStride;
        const float* hr = h;
        const float* hi = h + binStride;
        float* __restrict yr = sumRe.data();
        float* __restrict yi = sumIm.data();
        for (int b = 0; b < binStride; ++b)
        {
            yr[b] += xr[b] * hr[b] - xi[b] * hi[b];
            yi[b] += xr[b] * hi[b] + xi[b] * hr[b];
        }
    }

    int numResponseChannels;
    int numPartitions;
    std::array<std::array<float, blockSize>, maxChannels> head {}; // first taps, newest-last order
    std::vector<float> tailSpectra;                                 // [channel][partition][re | im]
    std::array<ChannelState, maxChannels> state;
    std::array<float, frameSize> time {};
    std::array<float, binStride> sumRe {}, sumIm {};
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

void PartitionedConvolution::loadImpulseResponse(const juce::AudioBuffer<float>& response)
{
    auto* engine = new Engine(trimmed(response));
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
    numChannels = std::min({ numChannels, maxChannels, buffer.getNumChannels() });
    n = std::min(n, buffer.getNumSamples());
    if (numChannels <= 0 || n <= 0)
        return;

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
        for (int ch = 0; ch < numChannels; ++ch)
            current->process(ch, buffer.getWritePointer(ch) + done, n - done);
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
        float* x = buffer.getWritePointer(ch) + start;
        float* old = fadeScratch[static_cast<size_t>(ch)].data();
        std::copy(x, x + n, old);
        previous->process(ch, old, n);
        current->process(ch, x, n);
        for (int i = 0; i < n; ++i)
        {
            const float g = fadeGains[static_cast<size_t>(i)];
            x[i] = x[i] * (1.0f - g) + old[i] * g;
        }
    }
}
} // namespace Kordo::Engine
