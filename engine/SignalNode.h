#pragma once

#include "engine/NodePort.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

namespace Kordo::Engine
{
class NodePeakMeter;

/** A processing unit of the signal graph. The graph sums the outputs of the nodes wired to an
    input into that input's buffer, calls process once per block, and downstream nodes read the
    output buffer. The order of the virtual operations is part of the contract. */
class SignalNode
{
public:
    virtual ~SignalNode() = default;

    virtual void reset() {}
    virtual void prepare(double sampleRate, int maximumBlockSize) = 0;
    virtual void process(int numSamples, juce::MidiBuffer& midi, float bpm, double ppqPosition) = 0;
    // The buffers are the same objects for the node's life (their sizes change only in
    // prepare): the graph asks for them once, when it builds its processing order.
    virtual juce::AudioBuffer<float>* getOutputBuffer() = 0;
    virtual int getNumInputs() const = 0;
    virtual juce::AudioBuffer<float>* getInputBuffer(int inputIndex) = 0;
    virtual void clearInputs() = 0;
    virtual void applySettings(const juce::var& settings) = 0;
    virtual int getLatencySamples() const { return 0; }
    virtual std::vector<NodePort> getPorts() const = 0;
    virtual float getPeakLevel(int outputPort) const = 0;
    virtual float getGainReduction() const { return 1.0f; }
    virtual void setBypassed(bool shouldBeBypassed) = 0;
    virtual bool isBypassed() const = 0;
    virtual juce::String getId() const = 0;

    /** True while this node would only hand its one input on unchanged (bypassed, finite input,
        output channels as its input's): the graph then lets its readers read its source directly
        and tells it the block's peak through notePassedOn instead of calling process. Small host
        blocks pay a clear, a sum and a copy per node otherwise, most of them for switched-off
        pedals and effects. */
    virtual bool passesInputOnUnchanged() const noexcept { return false; }
    virtual void notePassedOn(float) noexcept {}

    /** A node whose passesInputOnUnchanged is exactly this switch being on, and whose notePassedOn
        is exactly getPassOnMeter's push of the peak, names them here (the same objects for the
        node's life): the graph then reads and feeds them directly, without two calls per node and
        block for every switched-off pedal. Null: the graph asks the node. */
    virtual const std::atomic<bool>* getPassOnSwitch() const noexcept { return neverPassesOn(); }
    virtual NodePeakMeter* getPassOnMeter() noexcept { return nullptr; }

    /** The switch of a node that never hands its input on: what getPassOnSwitch gives unless a
        node overrides it, so the graph leaves such nodes out of every pass-on decision instead
        of asking them on every block. A node that overrides passesInputOnUnchanged overrides
        getPassOnSwitch too (its switch, or null to be asked). */
    static const std::atomic<bool>* neverPassesOn() noexcept
    {
        static const std::atomic<bool> neverOn { false };
        return &neverOn;
    }
};
} // namespace Kordo::Engine
