#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

namespace Kordo::Engine
{
/** Zero-latency convolution of up to two channels with an impulse response, at a cost per sample
    that does not depend on how the host cuts its blocks.

    The first headSize taps run in the time domain. The rest runs in the frequency domain in
    partitions of 64 samples; a long response moves its later taps to partitions of 512 and, longer
    still, 4096 samples (transforms twice that size), each such level starting at a tap equal to
    its block size and reaching to where the next one starts. Because a level starts one block in,
    its share of the coming block's output is known the moment the current block of input is
    complete, so no latency is added. The larger levels do most of their partition products in
    slices between their transforms, so the block that completes one of their input blocks costs
    little more than the others.

    A new response is trimmed (silence below -80 dB at both ends, unless the loader keeps them) and
    transformed on the loading thread; the audio thread picks it up at its next block without
    locking and crossfades to it over 50 ms. Replaced responses are freed by the next load or by the destructor, never on the
    audio thread. Before any response is loaded the convolution passes its input unchanged. */
class PartitionedConvolution
{
public:
    static constexpr int headSize = 64;
    static constexpr int maxChannels = 2;

    PartitionedConvolution();
    ~PartitionedConvolution();

    PartitionedConvolution(const PartitionedConvolution&) = delete;
    PartitionedConvolution& operator=(const PartitionedConvolution&) = delete;

    /** Audio stopped: sets the crossfade length for the rate and takes a waiting response in at
        once, with cleared history. */
    void prepare(double sampleRate);

    /** What a load does with samples below -80 dB at the response's ends. */
    enum class SilentEnds
    {
        trim, // cut them: they cost work and add nothing a listener hears
        keep  // the caller has already cut the response where it must end, and every sample counts
    };

    /** Any thread but the audio thread (it allocates). A mono response serves both channels; a
        stereo one gives channel 0 to the left and channel 1 to the right; further channels are
        ignored. Replaces a response that is still waiting. */
    void loadImpulseResponse(const juce::AudioBuffer<float>& response, SilentEnds ends = SilentEnds::trim);

    /** Audio thread: convolves channels 0 .. numChannels - 1 (at most two) of samples 0 .. n - 1
        in place. */
    void process(juce::AudioBuffer<float>& buffer, int numChannels, int n) noexcept;

    /** Audio thread or stopped: clears the history, ends a crossfade and takes a waiting response
        in, so the next block starts from silence on the newest response. */
    void reset() noexcept;

    /** The length of the response in use, after trimming (1 for the initial pass-through). */
    int getResponseLength() const noexcept;

    /** Any thread: the length of the response loaded last, after trimming, in use or waiting to
        be (1 before any): after its input stops, the output rings no longer than that. */
    int getNewestResponseLength() const noexcept { return newestLength.load(std::memory_order_acquire); }

private:
    class Engine;

    bool takePendingEngine() noexcept;
    void retirePrevious() noexcept;
    void freeRetired() noexcept;
    [[gnu::noinline]] void processThroughChanges(juce::AudioBuffer<float>& buffer, int numChannels, int n) noexcept;
    void processCrossfade(juce::AudioBuffer<float>& buffer, int numChannels, int start, int n) noexcept;
    static void processChannels(Engine& engine, juce::AudioBuffer<float>& buffer, int numChannels, int start,
                                int n) noexcept;

    static constexpr int numRetiredSlots = 4;
    static constexpr int fadePiece = 256;

    Engine* current = nullptr;
    Engine* previous = nullptr; // the response being faded out, while fadeRemaining > 0
    std::atomic<Engine*> pending { nullptr };
    std::atomic<int> newestLength { 1 };
    std::array<std::atomic<Engine*>, numRetiredSlots> retired {};
    int fadeLength = 2205;
    int fadeRemaining = 0;
    std::array<std::array<float, fadePiece>, maxChannels> fadeScratch {};
    std::array<float, fadePiece> fadeGains {};
};
} // namespace Kordo::Engine
