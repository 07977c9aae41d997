#pragma once

#include "engine/InputClearing.h"
#include "engine/NodeMeter.h"
#include "engine/NodeModuleTraits.h"
#include "engine/PolyphaseResampler.h"
#include "engine/SignalNode.h"

#include <atomic>
#include <cmath>

namespace Kordo::Engine
{
/** Makes a DSP module a mono graph node that runs at factor x the host rate between an
    up-sampler and a down-sampler, so that its non-linearities alias less. The factor is fixed for
    the node's life; a different factor needs a new node. */
template <typename X>
class OversampledNodeWrapper final : public SignalNode
{
public:
    /** Throws std::invalid_argument for a factor other than 1, 2, 4 or 8. */
    OversampledNodeWrapper(X* moduleToWrap, juce::String nodeId, int oversamplingFactor)
        : module(moduleToWrap), id(std::move(nodeId)), factor(oversamplingFactor)
    {
        upsampler.setFactor(factor);
        downsampler.setFactor(factor);
    }

    void reset() override
    {
        outputBuffer.clear();
        inputBuffer.clear();
        oversampledBuffer.clear();
        upsampler.reset();
        downsampler.reset();
        module->reset();
    }

    void prepare(double sampleRate, int maximumBlockSize) override
    {
        const int blockSize = juce::jmax(0, maximumBlockSize);
        oversampledRate = factor * sampleRate;
        oversampledBlockSize = factor * blockSize;

        inputBuffer.setSize(1, blockSize, false, false, true);
        outputBuffer.setSize(1, blockSize, false, false, true);
        oversampledBuffer.setSize(1, oversampledBlockSize, false, false, true);
        for (auto* buffer : { &inputBuffer, &outputBuffer, &oversampledBuffer })
        {
            buffer->setNotClear();
            buffer->clear();
        }

        // A new preparation starts from silence: history left from an earlier stream would
        // otherwise sound for the first few samples.
        upsampler.reset();
        downsampler.reset();

        meter.prepare(sampleRate);
        prepareModuleForNode(*module, oversampledRate, oversampledBlockSize, 1);
    }

    void process(int numSamples, juce::MidiBuffer&, float, double) override
    {
        inputClearing.noteBlock(numSamples);
        if (numSamples <= 0 || outputBuffer.getNumSamples() < numSamples || inputBuffer.getNumSamples() < numSamples)
            return;

        if (bypassed.load(std::memory_order_relaxed))
        {
            outputBuffer.copyFrom(0, 0, inputBuffer, 0, 0, numSamples);
            meter.pushBlockPeak(NodePeakMeter::blockPeak(outputBuffer, numSamples));
            return;
        }

        if (numSamples == 1)
        {
            processOneSample();
            return;
        }

        const int numOversampled = factor * numSamples;
        float* work = oversampledBuffer.getWritePointer(0);

        // Scrubbed at the host rate, before the up-sampler: a NaN would otherwise stay in its line
        // and in the module's state. The module's output is scrubbed after the down-sampler,
        // whose line is a plain FIR history that a bad value leaves again within its length, so
        // neither scrub needs to run at the high rate.
        const float inputPeak = scrubAndPeak(inputBuffer, numSamples);
        upsampler.upsample(inputBuffer.getReadPointer(0), numSamples, work);
        // Only an input near the top of the float range can overflow in the up-sampler's sums.
        if (! (inputPeak < overflowGuard))
            scrubNonFinite(oversampledBuffer, numOversampled);
        runModule(numOversampled);
        downsampler.downsample(work, numOversampled, outputBuffer.getWritePointer(0));

        meter.pushBlockPeak(scrubAndPeak(outputBuffer, numSamples));
    }

    juce::AudioBuffer<float>* getOutputBuffer() override { return &outputBuffer; }
    int getNumInputs() const override { return 1; }
    juce::AudioBuffer<float>* getInputBuffer(int) override { return &inputBuffer; }
    void clearInputs() override { inputClearing.clear(inputBuffer); }
    void applySettings(const juce::var&) override {}

    /** The delay of the resampler pair, which the host compensates; nothing while bypassed. */
    int getLatencySamples() const override
    {
        if (bypassed.load(std::memory_order_relaxed))
            return 0;
        return upsampler.getLatencySamples() + downsampler.getLatencySamples();
    }

    std::vector<NodePort> getPorts() const override
    {
        const juce::String rate = juce::String(factor) + "x)";
        return { NodePort { 0, 0, 0, "In (Mono @ " + rate }, NodePort { 0, 1, 0, "Out (Mono @ " + rate } };
    }

    float getPeakLevel(int) const override { return meter.getPeakLevel(); }
    void setBypassed(bool shouldBeBypassed) override { bypassed.store(shouldBeBypassed); }
    bool isBypassed() const override { return bypassed.load(); }
    juce::String getId() const override { return id; }

    int getFactor() const noexcept { return factor; }
    double getOversampledRate() const noexcept { return oversampledRate; }
    int getOversampledBlockSize() const noexcept { return oversampledBlockSize; }

private:
    /** process for a 1-sample host block, the same steps on one value: the block's scrubs, scans
        and resampler pieces would cost more in their set-up than in their work. */
    void processOneSample()
    {
        // A clear buffer holds zeros, and so reads as silence.
        float x = inputBuffer.getReadPointer(0)[0];
        if (! std::isfinite(x))
        {
            x = 0.0f;
            inputBuffer.getWritePointer(0)[0] = 0.0f;
        }
        float* work = oversampledBuffer.getWritePointer(0);
        upsampler.upsampleOne(x, work);
        if (! (std::abs(x) < overflowGuard))
            scrubNonFinite(oversampledBuffer, factor);
        runModule(factor);
        float y = downsampler.downsampleOne(work);
        if (! std::isfinite(y))
            y = 0.0f;
        outputBuffer.getWritePointer(0)[0] = y;
        meter.pushBlockPeak(std::abs(y));
    }

    void runModule(int numOversampled)
    {
        constexpr auto form = ModuleTraits<X>::callForm;
        if constexpr (form == ModuleCallForm::mono)
        {
            module->process(oversampledBuffer.getWritePointer(0), numOversampled);
        }
        else if constexpr (form == ModuleCallForm::context)
        {
            auto block = juce::dsp::AudioBlock<float>(oversampledBuffer).getSubBlock(0, static_cast<size_t>(numOversampled));
            juce::dsp::ProcessContextReplacing<float> context(block);
            module->process(context);
        }
        else
        {
            // A module with only a two-channel process is not run here: the node only resamples.
            juce::ignoreUnused(numOversampled);
        }
    }

    static constexpr float overflowGuard = 1.0e30f;

    X* module;
    juce::String id;
    int factor;
    double oversampledRate = 0.0;
    int oversampledBlockSize = 0;
    PolyphaseResampler upsampler;
    PolyphaseResampler downsampler;
    juce::AudioBuffer<float> inputBuffer;
    InputClearing inputClearing;
    juce::AudioBuffer<float> outputBuffer;
    juce::AudioBuffer<float> oversampledBuffer;
    NodePeakMeter meter;
    std::atomic<bool> bypassed { false };
};
} // namespace Kordo::Engine
