#pragma once

#include "dsp/amp/CabinetConvolution.h"
#include "engine/InputClearing.h"
#include "engine/MultiModeSvf.h"
#include "engine/SignalNode.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>

namespace Kordo::Engine
{
/** A cabinet recorded by two microphones ("dual_cab"): slot A (0) and slot B (1) each convolve
    the stereo input with their own impulse response, colour it with a microphone model shaped by
    tilt and distance, may invert polarity, and have their own level and equal-power pan; a linear
    blend crossfades the two slots. The input is halved first, also while bypassed.

    The slot settings are public: the engine's node settings write them on the message thread and
    on the audio thread (always under the engine's configuration lock), so they are atomics. After
    writing type, tilt or distance call updateMicFilters; set levels through setMicLevel and pans
    through setMicPan so that their ramps follow. The node starts bypassed. */
class DualCabinetNode : public SignalNode
{
public:
    enum MicModel
    {
        sm57 = 0,
        md421 = 1,
        r121 = 2,
        royerR10 = 3,
        c414 = 4,
        flat = 5
    };

    static constexpr int numSlots = 2;

    DualCabinetNode();
    ~DualCabinetNode() override;

    void prepare(double sampleRate, int blockSize) override;
    /** Clears both convolutions' history and every filter state; responses and settings stay. */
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
    juce::String getId() const override { return "dual_cab"; }

    /** Any thread: the length in samples of the longest response a slot plays (0 with none). */
    int getResponseLength() const noexcept
    {
        int longest = 0;
        for (int slot = 0; slot < numSlots; ++slot)
            if (_irLoaded[static_cast<size_t>(slot)].load(std::memory_order_acquire))
                longest = std::max(longest, _conv[static_cast<size_t>(slot)].getResponseLength());
        return longest;
    }

    /** Sets up the slot's eight filters from _micType, _micTilt and _micDistance. Does nothing
        below 8 kHz (or before the first prepare), keeping the previous setup. */
    void updateMicFilters(int slot) noexcept;

    /** Pan -1 (left) .. 1 (right), equal power; ramps over 20 ms. Other slots are ignored. */
    void setMicPan(int slot, float pan) noexcept;

    /** Stores the slot level (at least 0) and makes it the target of the slot's level ramp. */
    void setMicLevel(int slot, float level) noexcept;

    /** Runs a slot's microphone filters over its buffer; skipped for "Flat" at distance 0. */
    void processSlotFilters(int slot, juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    /** A user file into slot 0 or 1. Before the first prepare the path is remembered per slot. */
    void loadSlotIR(int slot, const juce::File& file);

    /** An impulse response in memory (a factory resource), which must stay valid and unchanged
        while the node lives. Dropped while no sample rate is known. */
    void loadSlotIR(int slot, const void* data, std::size_t numBytes);

    static constexpr float inputPad = 0.5f;

    // Slot settings, indexed by slot (0 = A, 1 = B).
    std::array<std::atomic<bool>, numSlots> _irLoaded;
    std::array<std::atomic<int>, numSlots> _micType;
    std::array<std::atomic<float>, numSlots> _micTilt;
    std::array<std::atomic<float>, numSlots> _micDistance;
    std::array<std::atomic<float>, numSlots> _micLevel;
    std::array<std::atomic<float>, numSlots> _micPan;
    std::array<std::atomic<bool>, numSlots> _micPhase;
    float _blendTarget = 0.4f; // 0 = slot A only, 1 = slot B only

private:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    static bool isValidSlot(int slot) noexcept { return slot == 0 || slot == 1; }

    /** The switched-off node's pass for a 1-sample block, when its input is finite and its padded
        copy is zero or normal; false, having written nothing, otherwise. */
    [[gnu::always_inline]] inline bool passOneSampleSwitchedOff() noexcept;

    /** process for every block the short pass above leaves. */
    [[gnu::noinline]] void processAnyBlock(int n) noexcept;

    /** process for a node that is switched on: out of line, so that a switched-off node's short
        pass sets up no more than it uses. */
    [[gnu::noinline]] void processSlots(int n) noexcept;

    /** The switched-off node's pass for blocks the one-sample form does not cover. */
    [[gnu::noinline]] void processBypassed(int n) noexcept;

    std::array<CabinetConvolution, numSlots> _conv { { { "DualCabinetNode", "_conv[0]", "_conv[slot]" },
                                                       { "DualCabinetNode", "_conv[1]", "_conv[slot]" } } };
    // One filter per slot and channel: A left, A right, B left, B right.
    std::array<MultiModeSvf, 4> _modelShelf;
    std::array<MultiModeSvf, 4> _modelPresence;
    std::array<MultiModeSvf, 4> _tiltShelf;
    std::array<MultiModeSvf, 4> _distanceShelf;
    Ramp _blend;
    std::array<Ramp, numSlots> _level;
    std::array<Ramp, numSlots> _panLeftGain;
    std::array<Ramp, numSlots> _panRightGain;
    juce::AudioBuffer<float> _outputBuffer;
    juce::AudioBuffer<float> _inputBuffer;
    InputClearing _inputClearing;
    std::array<juce::AudioBuffer<float>, numSlots> _slotBuffer;
    std::atomic<float> _peakLevel { 0.0f };
    std::atomic<bool> _bypassed { true };
    double _sampleRate = 0.0;
    int _blockSize = 0;
    std::array<juce::String, numSlots> _pendingIRPath;
};
} // namespace Kordo::Engine
