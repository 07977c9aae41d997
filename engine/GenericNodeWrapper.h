#pragma once

#include "engine/InputClearing.h"
#include "engine/NodeMeter.h"
#include "engine/NodeModuleTraits.h"
#include "engine/SignalNode.h"

#include <atomic>

namespace Kordo::Engine
{
/** Makes a DSP module a graph node at the host rate, on one or two channels. The module is owned
    by the engine and outlives the node; the node adds the buffers, the bypass switch, the removal
    of non-finite samples and the meters. */
template <typename X>
class GenericNodeWrapper final : public SignalNode
{
public:
    GenericNodeWrapper(X* moduleToWrap, const ParameterSnapshot* engineSnapshot, juce::String nodeId, int numChannels)
        : module(moduleToWrap),
          snapshot(engineSnapshot),
          id(std::move(nodeId)),
          channels(juce::jlimit(1, 2, numChannels))
    {
    }

    void reset() override
    {
        outputBuffer.clear();
        inputBuffer.clear();
        module->reset();
    }

    void prepare(double sampleRate, int maximumBlockSize) override
    {
        const int blockSize = juce::jmax(0, maximumBlockSize);
        outputBuffer.setSize(channels, blockSize, false, false, true);
        inputBuffer.setSize(channels, blockSize, false, false, true);
        // setSize may leave old samples behind a clear flag; force real zeros.
        outputBuffer.setNotClear();
        outputBuffer.clear();
        inputBuffer.setNotClear();
        inputBuffer.clear();
        meter.prepare(sampleRate);
        prepareModuleForNode(*module, sampleRate, blockSize, channels);
    }

    void process(int numSamples, juce::MidiBuffer&, float bpm, double ppqPosition) override
    {
        inputClearing.noteBlock(numSamples);
        if (numSamples <= 0 || outputBuffer.getNumSamples() < numSamples || inputBuffer.getNumSamples() < numSamples)
            return;

        // A host splitting at every sample gets the copy and the scan built for one sample, and
        // the longer block's path, kept apart, leaves it none of its loop set-up.
        if (numSamples == 1)
            processOneSample(bpm, ppqPosition);
        else
            processLongerBlock(numSamples, bpm, ppqPosition);
    }

    juce::AudioBuffer<float>* getOutputBuffer() override { return &outputBuffer; }
    int getNumInputs() const override { return 1; }
    juce::AudioBuffer<float>* getInputBuffer(int) override { return &inputBuffer; }
    void clearInputs() override { inputClearing.clear(inputBuffer); }
    void applySettings(const juce::var&) override {}

    std::vector<NodePort> getPorts() const override
    {
        const bool mono = channels == 1;
        return { NodePort { 0, 0, 0, mono ? "In (Mono)" : "In (Stereo)" },
                 NodePort { 0, 1, 0, mono ? "Out (Mono)" : "Out (Stereo)" } };
    }

    float getPeakLevel(int) const override { return meter.getPeakLevel(); }
    float getGainReduction() const override { return gainReduction.load(std::memory_order_relaxed); }
    void setBypassed(bool shouldBeBypassed) override { bypassed.store(shouldBeBypassed); }
    bool isBypassed() const override { return bypassed.load(); }
    juce::String getId() const override { return id; }

    // A bypassed wrapper's output is a scrubbed copy of its input: only the meters move.
    bool passesInputOnUnchanged() const noexcept override { return bypassed.load(std::memory_order_relaxed); }
    void notePassedOn(float peak) noexcept override
    {
        meter.pushBlockPeak(peak);
        if constexpr (ModuleTraits<X>::reportsGateGain)
            gainReduction.store(readGateGain(*module), std::memory_order_relaxed);
    }

    const std::atomic<bool>* getPassOnSwitch() const noexcept override { return &bypassed; }
    NodePeakMeter* getPassOnMeter() noexcept override
    {
        return ModuleTraits<X>::reportsGateGain ? nullptr : &meter;
    }

    int getNumChannels() const noexcept { return channels; }
    double getReleaseCoefficient() const noexcept { return meter.getReleaseCoefficient(); }

private:
#if defined(__GNUC__)
    __attribute__((noinline))
#endif
    void processLongerBlock(int numSamples, float bpm, double ppqPosition) noexcept
    {
        processBlock(numSamples, bpm, ppqPosition);
    }

    void processBlock(int numSamples, float bpm, double ppqPosition) noexcept
    {
        // Scrubbed before the module as well: a module whose state takes in a NaN (the framework's
        // chorus and phaser keep it in their delay lines and filters) would otherwise stay silent
        // until the next reset, since everything it outputs afterwards is scrubbed away.
        float peak = copyScrubbed(outputBuffer, inputBuffer, channels, numSamples);
        if (! bypassed.load(std::memory_order_relaxed))
        {
            runModule(numSamples, bpm, ppqPosition);
            peak = scrubAndPeak(outputBuffer, numSamples);
        }
        meter.pushBlockPeak(peak);

        if constexpr (ModuleTraits<X>::reportsGateGain)
            gainReduction.store(readGateGain(*module), std::memory_order_relaxed);
    }

    /** processBlock for one sample of a signal (an input not flagged clear): the copy, the scrub and
        the scan of each channel as one load, test and store. */
    void processOneSample(float bpm, double ppqPosition) noexcept
    {
        if (inputBuffer.hasBeenCleared())
        {
            processBlock(1, bpm, ppqPosition);
            return;
        }
        // The channel count written in: the scrubs then hold no loop.
        if (channels == 2)
            processOneSampleOf<2>(bpm, ppqPosition);
        else
            processOneSampleOf<1>(bpm, ppqPosition);
    }

    template <int numChannels>
    void processOneSampleOf(float bpm, double ppqPosition) noexcept
    {
        float* const* out = outputBuffer.getArrayOfWritePointers(); // flags it not clear, as the copy does
        float peak = scrubOneSample(out, inputBuffer.getArrayOfReadPointers(), numChannels);
        if (! bypassed.load(std::memory_order_relaxed))
        {
            runModule(1, bpm, ppqPosition);
            peak = scrubOneSample(out, out, numChannels); // the module leaves the output flagged not clear
        }
        meter.pushBlockPeak(peak);

        if constexpr (ModuleTraits<X>::reportsGateGain)
            gainReduction.store(readGateGain(*module), std::memory_order_relaxed);
    }

    void runModule(int numSamples, float bpm, double ppqPosition)
    {
        constexpr auto form = ModuleTraits<X>::callForm;
        static_assert(form != ModuleCallForm::none, "A wrapped module needs a block process the wrapper can call");

        if constexpr (form == ModuleCallForm::mono)
        {
            module->process(outputBuffer.getWritePointer(0), numSamples);
            // One sample (a host splitting at every sample) as a plain store: the framework's copy
            // costs more in its call than in the sample.
            if (channels > 1 && numSamples == 1)
                outputBuffer.getWritePointer(1)[0] = outputBuffer.getReadPointer(0)[0];
            else if (channels > 1)
                outputBuffer.copyFrom(1, 0, outputBuffer, 0, 0, numSamples);
        }
        else if constexpr (form == ModuleCallForm::stereo)
        {
            module->process(outputBuffer.getWritePointer(0), channels > 1 ? outputBuffer.getWritePointer(1) : nullptr,
                            numSamples);
        }
        else if constexpr (form == ModuleCallForm::stereoTimed)
        {
            module->process(outputBuffer.getWritePointer(0), channels > 1 ? outputBuffer.getWritePointer(1) : nullptr,
                            numSamples, snapshot, bpm, ppqPosition);
        }
        else if constexpr (form == ModuleCallForm::context)
        {
            auto block = juce::dsp::AudioBlock<float>(outputBuffer).getSubBlock(0, static_cast<size_t>(numSamples));
            juce::dsp::ProcessContextReplacing<float> context(block);
            module->process(context);
        }
        juce::ignoreUnused(bpm, ppqPosition);
    }

    X* module;
    const ParameterSnapshot* snapshot;
    juce::String id;
    int channels;
    juce::AudioBuffer<float> outputBuffer;
    juce::AudioBuffer<float> inputBuffer;
    InputClearing inputClearing;
    NodePeakMeter meter;
    std::atomic<float> gainReduction { 1.0f };
    std::atomic<bool> bypassed { false };
};
} // namespace Kordo::Engine
