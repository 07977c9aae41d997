/*
 * Delays the signal by a time that a sine sweeps around a centre, then blends the result with the
 * untouched input. The setters store limited values and pass most of them to update() as targets
 * of smoothed values, which glide while audio runs. For each block, process() renders the sweep,
 * turns it into delays in samples, keeps a dry copy, runs the delay line in place and mixes.
 * prepare() must come first, as it sizes the buffers and sets the sample rate these steps use.
 */
#include "dsp/effects/ClampedChorusPhaser.h"

#include <algorithm>
#include <cmath>

namespace Kordo::DSP
{
ClampedChorus::ClampedChorus() = default;

void ClampedChorus::setRate(float hz)
{
    rate = juce::jlimit(0.0f, maxRateHz, hz);
    update();
}

void ClampedChorus::setDepth(float newDepth)
{
    depth = juce::jlimit(0.0f, 1.0f, newDepth);
    update();
}

// Unlike the other settings this one does not glide: process() reads centreDelay directly, so a
// change takes hold at once in the next block. A setting of 0 is stored as 0 but sounds as 1 ms.
void ClampedChorus::setCentreDelay(float ms)
{
    centreDelayMs = juce::jlimit(0.0f, maxCentreDelayMs, ms);
    centreDelay = juce::jlimit(1.0f, 100.0f, centreDelayMs);
}

void ClampedChorus::setMix(float newMix)
{
    mix = juce::jlimit(0.0f, 1.0f, newMix);
    update();
}

void ClampedChorus::prepare(const juce::dsp::ProcessSpec& spec)
{
    jassert(spec.numChannels > 0 && spec.numChannels <= static_cast<juce::uint32>(maxChannels));
    sampleRate = spec.sampleRate;
    numChannels = std::clamp(static_cast<int>(spec.numChannels), 1, maxChannels);

    // Room for the deepest sweep around the longest centre, as the framework sizes it.
    const auto maxPossibleDelay = std::ceil((maximumDelayModulation * 1.0f * oscVolumeMultiplier + 100.0f) * sampleRate / 1000.0);
    // The extra slot lets the interpolation read one sample past the longest delay.
    totalSize = std::max(4, static_cast<int>(maxPossibleDelay) + 1);
    delayBuffer.setSize(numChannels, totalSize, false, false, true);

    dryCopy.setSize(numChannels, static_cast<int>(spec.maximumBlockSize), false, false, true);
    bufferDelayTimes.setSize(1, static_cast<int>(spec.maximumBlockSize), false, false, true);

    // The order matters: update() sets the targets from the current settings, and reset() then
    // snaps each smoothed value to its target, so playback starts without a glide.
    update();
    reset();
}

// Silences the delay line and restarts the sweep. Each smoothed value also gets its 50 ms ramp
// length here, 2400 steps at 48 kHz.
void ClampedChorus::reset()
{
    lastOutput.fill(0.0f);
    delayBuffer.clear();
    position = 0;
    lfoPhase = 0.0f;
    lfoFrequency.reset(static_cast<double>(static_cast<float>(sampleRate)), 0.05);
    dryVolume.reset(sampleRate, 0.05);
    wetVolume.reset(sampleRate, 0.05);
    oscVolume.reset(sampleRate, 0.05);
    for (auto& volume : feedbackVolume)
        volume.reset(sampleRate, 0.05);
}

// Dry and wet add up to 1: a mix of 0.25 aims at 0.75 dry and 0.25 wet. The feedback target is 0
// whatever the settings.
void ClampedChorus::update()
{
    lfoFrequency.setTargetValue(rate);
    oscVolume.setTargetValue(depth * oscVolumeMultiplier);
    dryVolume.setTargetValue(1.0f - mix);
    wetVolume.setTargetValue(mix);
    for (auto& volume : feedbackVolume)
        volume.setTargetValue(0.0f);
}

void ClampedChorus::renderLfo(float* out, int numSamples) noexcept
{
    // The phase runs over [0, 2 pi) and the sine is read half a turn on, as the framework's does.
    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    constexpr float pi = juce::MathConstants<float>::pi;
    const float baseIncrement = twoPi / static_cast<float>(sampleRate);
    // Read before the first getNextValue(), which may end the glide. Sample 0 uses the increment
    // fetched below, and the i > 0 test in the loop keeps the glide at one step per sample.
    const bool smoothing = lfoFrequency.isSmoothing();
    float increment = baseIncrement * lfoFrequency.getNextValue();
    float phase = lfoPhase;
    for (int i = 0; i < numSamples; ++i)
    {
        if (smoothing && i > 0)
            increment = baseIncrement * lfoFrequency.getNextValue();
        const float last = phase;
        float next = last + increment;
        while (next >= twoPi)
            next -= twoPi;
        phase = next;
        // Half a turn back flips the sign, so from phase 0 the sweep starts at zero and first
        // shortens the delay.
        out[i] = std::sin(last - pi);
    }
    // Kept for the next block, so the sweep runs on without a jump at the boundary.
    lfoPhase = phase;
}

// Replaces the block with its delayed version, using one delay per sample for all channels. The
// write position moves down through the line, so the sample written k steps ago lies at pos + k.
// Position and last outputs are worked on as locals and stored back at the end.
template <int channels>
void ClampedChorus::runDelay(const juce::dsp::AudioBlock<float>& block, const float* delaySamples, int numSamples) noexcept
{
    float* samples[channels];
    float* lines[channels];
    float last[channels];
    for (int ch = 0; ch < channels; ++ch)
    {
        samples[ch] = block.getChannelPointer(static_cast<size_t>(ch));
        lines[ch] = delayBuffer.getWritePointer(ch);
        last[ch] = lastOutput[static_cast<size_t>(ch)];
    }

    bool gliding = false;
    float resting[channels];
    for (int ch = 0; ch < channels; ++ch)
    {
        gliding = gliding || feedbackVolume[static_cast<size_t>(ch)].isSmoothing();
        resting[ch] = feedbackVolume[static_cast<size_t>(ch)].getTargetValue();
    }

    const int size = totalSize;
    const float upperLimit = static_cast<float>(size - 1);
    int pos = position;
    for (int i = 0; i < numSamples; ++i)
    {
        // The limit keeps delayInt at size - 1 or less, so one remainder is enough to bring both
        // indices back into the line. At the limit itself the fraction is 0, and the second sample
        // has no weight.
        const float delay = juce::jlimit(0.0f, upperLimit, delaySamples[i]);
        const int delayInt = static_cast<int>(std::floor(delay));
        const float delayFrac = delay - static_cast<float>(delayInt);
        int index1 = pos + delayInt;
        int index2 = index1 + 1;
        // With size 100, pos 90 and a delay of 9.5, index1 is 99 and index2 is 100, which wraps to
        // 0. Testing index2 covers both, as it is the larger.
        if (index2 >= size)
        {
            index1 %= size;
            index2 %= size;
        }
        for (int ch = 0; ch < channels; ++ch)
        {
            // Written before the read, so a delay of 0 would return the current input. With the
            // feedback at rest on 0, last is 0 and the line takes the plain input.
            lines[ch][pos] = samples[ch][i] - last[ch];
            const float value1 = lines[ch][index1];
            const float value2 = lines[ch][index2];
            const float output = value1 + delayFrac * (value2 - value1);
            samples[ch][i] = output;
            // A feedback at rest is its target on every sample: read it once, not per sample.
            last[ch] = output * (gliding ? feedbackVolume[static_cast<size_t>(ch)].getNextValue() : resting[ch]);
        }
        // The write position walks down and wraps to the top: a compare rather than a division,
        // which would sit on the loop's chain from one sample to the next.
        pos = pos == 0 ? size - 1 : pos - 1;
    }

    position = pos;
    for (int ch = 0; ch < channels; ++ch)
        lastOutput[static_cast<size_t>(ch)] = last[ch];
}

// The block must be no longer than the maximum given to prepare(), which sized the scratch
// buffers. Channels beyond the prepared count pass through unchanged. When bypassed, the block is
// left as it is, and the delay line and sweep stand still.
void ClampedChorus::process(const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    const int channels = std::min(static_cast<int>(block.getNumChannels()), numChannels);
    const int numSamples = static_cast<int>(block.getNumSamples());
    if (context.isBypassed || numSamples <= 0)
        return;

    jassert(numSamples <= bufferDelayTimes.getNumSamples());
    // One buffer serves three stages in turn: the raw sine, the sine scaled by the gliding depth,
    // and the delay in samples.
    float* delaySamples = bufferDelayTimes.getWritePointer(0);
    renderLfo(delaySamples, numSamples);
    juce::dsp::AudioBlock<float>(bufferDelayTimes).getSubBlock(0, static_cast<size_t>(numSamples)).multiplyBy(oscVolume);
    for (int i = 0; i < numSamples; ++i)
    {
        // The sweep is cut off flat at 1 ms when it would go lower. With the sine at 0, a centre
        // of 7 ms at 48 kHz gives 7 * 48000 / 1000 = 336 samples.
        const float lfo = std::max(1.0f, maximumDelayModulation * delaySamples[i] + centreDelay);
        delaySamples[i] = static_cast<float>(lfo * sampleRate / 1000.0);
    }

    // Must happen before runDelay(), which overwrites the block.
    for (int ch = 0; ch < channels; ++ch)
        dryCopy.copyFrom(ch, 0, block.getChannelPointer(static_cast<size_t>(ch)), numSamples);
    if (channels == 2)
        runDelay<2>(block, delaySamples, numSamples);
    else if (channels == 1)
        runDelay<1>(block, delaySamples, numSamples);
    mixDryAndWet(block, numSamples);
}

void ClampedChorus::mixDryAndWet(const juce::dsp::AudioBlock<float>& block, int numSamples) noexcept
{
    // wet x wet volume + dry x dry volume, each product rounded before the sum, as the framework's
    // mixer does it in its three passes; a volume at rest is its target on every sample.
    const int channels = std::min(static_cast<int>(block.getNumChannels()), dryCopy.getNumChannels());
    float* wet[maxChannels] {};
    const float* dry[maxChannels] {};
    for (int ch = 0; ch < channels; ++ch)
    {
        wet[ch] = block.getChannelPointer(static_cast<size_t>(ch));
        dry[ch] = dryCopy.getReadPointer(ch);
    }
    if (! wetVolume.isSmoothing() && ! dryVolume.isSmoothing())
    {
        const float w = wetVolume.getTargetValue(), d = dryVolume.getTargetValue();
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                wet[ch][i] = wet[ch][i] * w + dry[ch][i] * d;
        return;
    }
    // Gliding: both channels take the same volumes, stepped once a piece at a time.
    constexpr int pieceLength = 64;
    // The volumes are stored first because getNextValue() advances the glide: calling it per
    // channel would run the ramp twice as fast in stereo and give the channels different gains. A
    // block of 100 samples takes pieces of 64 and 36.
    float w[pieceLength], d[pieceLength];
    for (int start = 0; start < numSamples; start += pieceLength)
    {
        const int n = std::min(pieceLength, numSamples - start);
        for (int i = 0; i < n; ++i)
        {
            w[i] = wetVolume.getNextValue();
            d[i] = dryVolume.getNextValue();
        }
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                wet[ch][start + i] = wet[ch][start + i] * w[i] + dry[ch][start + i] * d[i];
    }
}
} // namespace Kordo::DSP
