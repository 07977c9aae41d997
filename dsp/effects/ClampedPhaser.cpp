#include "dsp/effects/ClampedPhaser.h"

#include "dsp/effects/ClampedChorusPhaser.h"

#include <algorithm>
#include <cmath>

namespace Kordo::DSP
{
ClampedPhaser::ClampedPhaser()
{
    osc.initialise([](float x) { return std::sin(x); });
    dryWet.setMixingRule(juce::dsp::DryWetMixingRule::linear);
    stageCoefficient = allPassCoefficient(cutoff);
}

void ClampedPhaser::setRate(float hz)
{
    rate = juce::jlimit(0.0f, ClampedChorus::maxRateHz, hz);
    update();
}

void ClampedPhaser::setDepth(float newDepth)
{
    depth = juce::jlimit(0.0f, 1.0f, newDepth);
    update();
}

void ClampedPhaser::setFeedback(float newFeedback)
{
    feedback = juce::jlimit(-1.0f, 1.0f, newFeedback);
    update();
}

float ClampedPhaser::allPassCoefficient(float cutoffHz) const noexcept
{
    // The first-order all-pass's warped gain in the framework's arithmetic: tangent in double.
    const auto g = static_cast<float>(std::tan(juce::MathConstants<double>::pi * cutoffHz / sampleRate));
    return g / (1.0f + g);
}

void ClampedPhaser::prepare(const juce::dsp::ProcessSpec& spec)
{
    jassert(spec.numChannels > 0 && spec.numChannels <= static_cast<juce::uint32>(maxChannels));
    sampleRate = spec.sampleRate;
    numChannels = std::clamp(static_cast<int>(spec.numChannels), 1, maxChannels);
    stageCoefficient = allPassCoefficient(cutoff);

    dryWet.prepare(spec);

    auto specDown = spec;
    specDown.sampleRate /= static_cast<double>(maxUpdateCounter);
    specDown.maximumBlockSize = specDown.maximumBlockSize / static_cast<juce::uint32>(maxUpdateCounter) + 1;
    osc.prepare(specDown);
    bufferFrequency.setSize(1, static_cast<int>(specDown.maximumBlockSize), false, false, true);
    coefficients.assign(specDown.maximumBlockSize, 0.0f);

    logMin = std::log10(20.0f);
    logMax = std::log10(static_cast<float>(juce::jmin(20000.0, 0.49 * sampleRate)));

    update();
    reset();
}

void ClampedPhaser::reset()
{
    lastOutput.fill(0.0f);
    for (auto& states : stageStates)
        states.fill(0.0f);

    osc.reset();
    dryWet.reset();
    oscVolume.reset(sampleRate / static_cast<double>(maxUpdateCounter), 0.05);
    for (auto& volume : feedbackVolume)
        volume.reset(sampleRate, 0.05);
    updateCounter = 0;
}

void ClampedPhaser::update()
{
    osc.setFrequency(rate);
    oscVolume.setTargetValue(depth * 0.5f);
    dryWet.setWetMixProportion(mix);
    for (auto& volume : feedbackVolume)
        volume.setTargetValue(feedback);
}

template <int channels>
void ClampedPhaser::runStages(const juce::dsp::AudioBlock<float>& block, int numSamples) noexcept
{
    float* samples[channels];
    float last[channels];
    float states[channels][numStages];
    for (int ch = 0; ch < channels; ++ch)
    {
        samples[ch] = block.getChannelPointer(static_cast<size_t>(ch));
        last[ch] = lastOutput[static_cast<size_t>(ch)];
        for (int n = 0; n < numStages; ++n)
            states[ch][n] = stageStates[static_cast<size_t>(ch)][static_cast<size_t>(n)];
    }

    // Each stage is v = g (out - s), y = v + s, s = y + v, out = 2y - out: out becomes
    // (2g - 1) out + (2 - 2g) s and s becomes s + 2g (out - s). Written that way, the chain from
    // one stage's output to the next is a multiply and an add instead of four operations, and the
    // six stages and the feedback are one chain through the whole sample. Only the rounding
    // differs from the stage's own form.
    bool gliding = false;
    float resting[channels];
    for (int ch = 0; ch < channels; ++ch)
    {
        gliding = gliding || feedbackVolume[static_cast<size_t>(ch)].isSmoothing();
        resting[ch] = feedbackVolume[static_cast<size_t>(ch)].getTargetValue();
    }

    float twoG = 2.0f * stageCoefficient;
    float fromOut = twoG - 1.0f, fromState = 2.0f - twoG;
    int counter = updateCounter;
    int k = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        if (counter == 0)
        {
            twoG = 2.0f * coefficients[static_cast<size_t>(k++)];
            fromOut = twoG - 1.0f;
            fromState = 2.0f - twoG;
        }

        for (int ch = 0; ch < channels; ++ch)
        {
            float output = samples[ch][i] - last[ch];
            for (float& s : states[ch])
            {
                const float next = fromOut * output + fromState * s;
                s += twoG * (output - s);
                output = next;
            }
            samples[ch][i] = output;
            // A feedback at rest is its target on every sample: read it once, not per sample.
            last[ch] = output * (gliding ? feedbackVolume[static_cast<size_t>(ch)].getNextValue() : resting[ch]);
        }

        if (++counter == maxUpdateCounter)
            counter = 0;
    }

    for (int ch = 0; ch < channels; ++ch)
    {
        lastOutput[static_cast<size_t>(ch)] = last[ch];
        for (int n = 0; n < numStages; ++n)
            stageStates[static_cast<size_t>(ch)][static_cast<size_t>(n)] = states[ch][n];
    }
}

void ClampedPhaser::process(const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    const int channels = std::min(static_cast<int>(block.getNumChannels()), numChannels);
    const int numSamples = static_cast<int>(block.getNumSamples());
    if (context.isBypassed || numSamples <= 0)
        return;

    // The LFO runs at a quarter rate: one value for each sample where the counter passes 0.
    const int firstUpdate = (maxUpdateCounter - updateCounter) % maxUpdateCounter;
    const int numSamplesDown = std::max(0, numSamples - firstUpdate + maxUpdateCounter - 1) / maxUpdateCounter;
    jassert(numSamplesDown <= bufferFrequency.getNumSamples());
    float* freqSamples = bufferFrequency.getWritePointer(0);
    if (numSamplesDown > 0)
    {
        auto freqBlock = juce::dsp::AudioBlock<float>(bufferFrequency).getSubBlock(0, static_cast<size_t>(numSamplesDown));
        freqBlock.clear();
        osc.process(juce::dsp::ProcessContextReplacing<float>(freqBlock));
        freqBlock.multiplyBy(oscVolume);
    }
    for (int i = 0; i < numSamplesDown; ++i)
    {
        const float lfo = juce::jlimit(0.0f, 1.0f, freqSamples[i] + normCentreFrequency);
        freqSamples[i] = std::pow(10.0f, lfo * (logMax - logMin) + logMin);
        coefficients[static_cast<size_t>(i)] = allPassCoefficient(freqSamples[i]);
    }

    dryWet.pushDrySamples(block);

    // Each channel's six stages are one long chain of dependent steps per sample; running both
    // channels in the same pass lets the two chains overlap, and local copies of the states keep
    // them in registers (the output pointers could alias members). Both channels see the same
    // coefficients.
    if (channels == 2)
        runStages<2>(block, numSamples);
    else if (channels == 1)
        runStages<1>(block, numSamples);

    if (numSamplesDown > 0)
    {
        cutoff = freqSamples[numSamplesDown - 1];
        stageCoefficient = coefficients[static_cast<size_t>(numSamplesDown - 1)];
    }
    dryWet.mixWetSamples(block);
    updateCounter = (updateCounter + numSamples) % maxUpdateCounter;
}
} // namespace Kordo::DSP
