#pragma once

#include "dsp/amp/CabinetConvolution.h"
#include "engine/InputClearing.h"
#include "engine/MultiModeSvf.h"
#include "engine/SignalNode.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <limits>
#include <vector>

struct ParameterSnapshot;

namespace Kordo::Engine
{
/** The speaker cabinet ("cab"): stereo convolution with a factory or user impulse response,
    then per channel a level-dependent low "thump" shelf, a two-shelf tilt, a fixed 20 kHz
    low-pass, the low and high cuts and a soft clipper; finally dual mono from the left chain, or
    with "Binaural Studio" the right chain delayed by 0.4 ms and the channels offset by about 3 dB.

    The input is halved first (a fixed -6 dB pad), also while bypassed. Impulse responses are read
    and transformed on the loading thread; loading never blocks audio. */
class CabinetNode : public SignalNode
{
public:
    CabinetNode();
    ~CabinetNode() override;

    void prepare(double sampleRate, int blockSize) override;
    /** Clears the convolution's history and every filter and delay state; the response stays. */
    void reset() override;
    void process(int numSamples, juce::MidiBuffer& midi, float bpm, double ppqPosition) override;
    juce::AudioBuffer<float>* getOutputBuffer() override { return &_outputBuffer; }
    int getNumInputs() const override { return 1; }
    juce::AudioBuffer<float>* getInputBuffer(int) override { return &_inputBuffer; }
    void clearInputs() override;
    void applySettings(const juce::var&) override {}
    int getLatencySamples() const override;
    std::vector<NodePort> getPorts() const override;
    float getPeakLevel(int) const override { return _peakLevel.load(std::memory_order_relaxed); }
    void setBypassed(bool shouldBeBypassed) override { _bypassed.store(shouldBeBypassed); }
    bool isBypassed() const override { return _bypassed.load(); }
    juce::String getId() const override { return "cab"; }

    /** Reads cabLowCut, cabHighCut, cabTilt, cabThump and binauralEnabled. Does nothing until a
        sample rate is known. */
    void updateParameters(const ParameterSnapshot& snapshot);

    /** A user file. Before the first prepare the path is remembered and loaded by prepare. */
    void loadStereoIR(const juce::File& file);

    /** An impulse response in memory (a factory resource). The framework reads the bytes again
        later on its loader thread: they must stay valid and unchanged while the node lives.
        Dropped while no sample rate is known. */
    void loadStereoIR(const void* data, std::size_t numBytes);

    /** Any thread: the length in samples of the response loaded last; the cabinet rings no
        longer than that after its input stops. */
    int getResponseLength() const noexcept { return _conv.getResponseLength(); }

    static constexpr float inputPad = 0.5f;
    static constexpr float binauralLeftGain = 1.189f;
    static constexpr float binauralRightGain = 0.841f;
    static constexpr int binauralRingSize = 1024;

private:
    void setUpThumpShelves(float gainDb) noexcept;
    void rampThumpGains(int numSamples, float thumpStep) noexcept;
    bool thumpRestsAtZero() const noexcept;
    // Moves the thump's gain ramp on by one block; true when it moves within the block.
    bool stepThumpRamp(int numSamples) noexcept;
    // process's steps; a Fixed length above 0 stands for count (a 1-sample host block).
    template <int Fixed>
    void processOf(int count) noexcept;
    template <int Fixed>
    void runChannelChain(int channel, float* samples, int count, bool thumpMoves) noexcept;
    // A 1-sample block without the binaural image, bypass or a moving thump.
    void processOneMonoSample() noexcept;
    // Every other block; out of line, so the 1-sample path sets up nothing of it.
    [[gnu::noinline]] void processAnyBlock(int n) noexcept;
    template <int Fixed>
    void applyStereoImage(int count) noexcept;
    void startRightChannel() noexcept;
    // After anything that may set up a filter of the chains or move its states.
    void forgetRestingShelves() noexcept;

    CabinetConvolution _conv { "CabinetNode", "_conv", "_conv" };
    std::array<MultiModeSvf, 2> _lowCut;
    std::array<MultiModeSvf, 2> _highCut;
    std::array<MultiModeSvf, 2> _fixedLowPass;
    std::array<MultiModeSvf, 2> _tiltLowShelf;
    std::array<MultiModeSvf, 2> _tiltHighShelf;
    std::array<MultiModeSvf, 2> _thumpShelf;
    // Each channel's chain in its order, thump first; built once (the filters are members).
    static constexpr int chainLength = 6;
    std::array<std::array<MultiModeSvf*, chainLength>, 2> _chains {};
    juce::AudioBuffer<float> _outputBuffer;
    juce::AudioBuffer<float> _inputBuffer;
    InputClearing _inputClearing;
    std::atomic<float> _peakLevel { 0.0f };
    std::atomic<bool> _bypassed { false };
    bool _binauralEnabled = false;
    bool _rightChannelRunning = false; // the right channel was convolved and filtered last block
    float _thumpDb = 0.0f;
    float _thumpGainDb = 0.0f;
    // The gain and rate the thump shelves were last designed for; NaN while their gain is the
    // ramp's rather than a design's. A steady thump (mostly 0 dB) then costs no tangent or power.
    float _thumpDesignedDb = std::numeric_limits<float>::quiet_NaN();
    double _thumpDesignedRate = 0.0;
    std::array<float, binauralRingSize> _binauralDelayLine {};
    int _binauralWriteIndex = 0;
    int _binauralDelaySamples = 18;
    double _sampleRate = 0.0;
    int _blockSize = 0;
    juce::String _pendingIRPath;
    // Per channel, how many shelves at the head of the chain rest at 0 dB and are left out; -1
    // while that is to be worked out (and their states cleared) again.
    std::array<int, 2> _leadingRestingShelves { -1, -1 };
    std::vector<float> _thumpGains; // per-sample linear thump gain of the current block, shared by both channels
};
} // namespace Kordo::Engine
